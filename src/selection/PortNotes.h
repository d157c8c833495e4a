#pragma once

#include "model/UsbTopology.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace portsmith {

// The user's notes on ports ("front left, USB-C"), keyed by port identifier
// like connector choices, so they survive rescans; a scan's records carry
// them in each port's `comment`.
using PortNotes = QHash<QString, QString>;

// The controllers with every port's comment set to its note (empty without
// one). `portIDs`: usbPortStableID of every port, by controller and port.
QList<USBControllerMap> withPortNotes(QList<USBControllerMap> controllers, const PortNotes& notes,
                                      const QList<QStringList>& portIDs);

} // namespace portsmith
