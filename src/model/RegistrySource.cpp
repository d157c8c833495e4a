#include "model/RegistrySource.h"

#include <QFileInfo>

namespace portsmith {

bool RegistrySource::isThisMachine() const
{
    switch (kind) {
    case Kind::Recording:
        return false;
    case Kind::LinuxSysfs:
        return QFileInfo(location).canonicalFilePath() == QLatin1String("/sys");
    case Kind::None:
    case Kind::LiveMacRegistry:
        break;
    }
    return true;
}

QString RegistrySource::description() const
{
    switch (kind) {
    case Kind::LiveMacRegistry:
        return QStringLiteral("this Mac's live registry");
    case Kind::Recording:
        if (location.isEmpty())
            return QStringLiteral("the registry recording read from standard input");
        return QStringLiteral("the registry recording ") + QFileInfo(location).fileName();
    case Kind::LinuxSysfs:
        return QStringLiteral("Linux sysfs below ") + location;
    case Kind::None:
        break;
    }
    return QStringLiteral("no registry");
}

QString RegistrySource::key() const
{
    if (isThisMachine())
        return QStringLiteral("machine");
    if (location.isEmpty())
        return {};
    const QFileInfo where(location);
    // A pipe or a device (`--registry <(...)`) is read once, as standard
    // input is, and has nothing to be known again by either.
    if (kind == Kind::Recording && where.exists() && !where.isFile())
        return {};
    const QString resolved = where.exists() ? where.canonicalFilePath() : where.absoluteFilePath();
    return (kind == Kind::Recording ? QStringLiteral("recording:") : QStringLiteral("sysfs:")) + resolved;
}

} // namespace portsmith
