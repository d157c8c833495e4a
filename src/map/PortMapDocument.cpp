#include "map/PortMapDocument.h"

#include "model/UsbTopology.h"

#include <QFileInfo>
#include <QSysInfo>

namespace portsmith {

PortMapSource thisMachineSource()
{
    PortMapSource source;
    source.kind = QStringLiteral("machine");
    source.name = QSysInfo::machineHostName();
    return source;
}

PortMapSource recordingSource(const QString& path)
{
    const QFileInfo file(path);
    PortMapSource source;
    source.kind = QStringLiteral("recording");
    source.name = file.fileName();
    source.path = file.absoluteFilePath();
    return source;
}

PortMapSource sysfsSource(const QString& root)
{
    const QFileInfo folder(root);
    const QString canonical = folder.canonicalFilePath();
    if (canonical == QLatin1String("/sys"))
        return thisMachineSource();
    PortMapSource source;
    source.kind = QStringLiteral("sysfs");
    source.name = folder.fileName();
    source.path = canonical.isEmpty() ? folder.absoluteFilePath() : canonical;
    return source;
}

bool sameDecisions(const PortMapDocument& a, const PortMapDocument& b)
{
    PortMapDocument left = a;
    PortMapDocument right = b;
    left.savedAt = right.savedAt = QDateTime();
    left.source.path = right.source.path = QString();
    return left == right;
}

QString controllerLabel(qint64 vendorID, qint64 deviceID, const QString& name)
{
    return (name.isEmpty() ? QStringLiteral("USB Controller") : name) + QStringLiteral(" (")
        + hexField(vendorID, 4, true) + QLatin1Char(':') + hexField(deviceID, 4, true) + QLatin1Char(')');
}

} // namespace portsmith
