#include "map/PortMapDocument.h"

#include <QFileInfo>
#include <QSysInfo>

namespace portsmith {

PortMapSource portMapSource(const RegistrySource& source)
{
    PortMapSource named;
    if (source.isThisMachine()) {
        named.kind = QStringLiteral("machine");
        named.name = QSysInfo::machineHostName();
    } else {
        named.kind =
            source.kind == RegistrySource::Kind::Recording ? QStringLiteral("recording") : QStringLiteral("sysfs");
        named.name = QFileInfo(source.location).fileName();
    }
    return named;
}

bool sameDecisions(const PortMapDocument& a, const PortMapDocument& b)
{
    PortMapDocument left = a;
    PortMapDocument right = b;
    left.savedAt = right.savedAt = QDateTime();
    return left == right;
}

} // namespace portsmith
