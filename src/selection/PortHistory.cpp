#include "selection/PortHistory.h"

namespace portsmith {

QList<SeenDevice> withSeenDevices(QList<SeenDevice> seen, const QList<SeenDevice>& more)
{
    for (const SeenDevice& device : more) {
        if (!device.name.trimmed().isEmpty() && !seen.contains(device))
            seen.append(device);
    }
    if (seen.size() > seenDevicesPerPort)
        seen.remove(0, seen.size() - seenDevicesPerPort);
    return seen;
}

PortHistory withAttachedDevices(PortHistory history, const QList<USBControllerMap>& controllers,
                                const QList<QStringList>& portIDs)
{
    for (qsizetype c = 0; c < controllers.size() && c < portIDs.size(); ++c) {
        const QList<USBPortMap>& ports = controllers.at(c).ports;
        for (qsizetype p = 0; p < ports.size() && p < portIDs.at(c).size(); ++p) {
            const USBPortMap& port = ports.at(p);
            const QString name = port.activeDevice.trimmed();
            if (name.isEmpty())
                continue;
            QList<SeenDevice>& seen = history[portIDs.at(c).at(p)];
            seen = withSeenDevices(seen, {{name, port.activeDeviceSpeed}});
        }
    }
    return history;
}

QList<USBControllerMap> withPortHistory(QList<USBControllerMap> controllers, const PortHistory& history,
                                        const QList<QStringList>& portIDs)
{
    for (qsizetype c = 0; c < controllers.size() && c < portIDs.size(); ++c) {
        QList<USBPortMap>& ports = controllers[c].ports;
        for (qsizetype p = 0; p < ports.size() && p < portIDs.at(c).size(); ++p)
            ports[p].seen = history.value(portIDs.at(c).at(p));
    }
    return controllers;
}

} // namespace portsmith
