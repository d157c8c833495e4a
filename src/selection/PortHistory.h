#pragma once

#include "model/UsbTopology.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace portsmith {

// What was seen on each port, by port identifier: every device that was
// attached at a scan, each once, oldest first. The model keeps it for the
// life of a source, so it outlives unplugging; maps carry it between
// sittings. A scan's records carry it in each port's `seen`.
using PortHistory = QHash<QString, QList<SeenDevice>>;

// How many devices a port remembers; beyond it the oldest go.
inline constexpr qsizetype seenDevicesPerPort = 16;

// `seen` followed by the devices of `more` it does not hold (the same name
// and speed), the oldest dropped beyond the limit.
QList<SeenDevice> withSeenDevices(QList<SeenDevice> seen, const QList<SeenDevice>& more);

// The history with the device attached to each listed port added.
// `portIDs`: usbPortStableID of every port, by controller and port.
PortHistory withAttachedDevices(PortHistory history, const QList<USBControllerMap>& controllers,
                                const QList<QStringList>& portIDs);

// The controllers with every port's `seen` taken from the history.
QList<USBControllerMap> withPortHistory(QList<USBControllerMap> controllers, const PortHistory& history,
                                        const QList<QStringList>& portIDs);

} // namespace portsmith
