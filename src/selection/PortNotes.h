#pragma once

#include "model/UsbTopology.h"

#include <QHash>
#include <QList>
#include <QString>

namespace portsmith {

// The user's notes on ports ("front left, USB-C"), keyed by port identifier
// like connector choices, so they survive rescans; a scan's records carry
// them in each port's `comment`.
using PortNotes = QHash<QString, QString>;

// The controllers with every port's comment set to its note (empty without one).
QList<USBControllerMap> withPortNotes(QList<USBControllerMap> controllers, const PortNotes& notes);

} // namespace portsmith
