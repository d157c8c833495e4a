#pragma once

#include "model/UsbTopology.h"

#include <QList>

namespace portsmith {

// Throws CollectorError::operationFailed, naming the controller, the number
// and the ports, when a controller's port map would hold two ports of
// different names under one port number (the first four bytes of their
// portData; ports without a number are not written, and one name twice is
// one port). A controller without ports of its own is checked with its
// template's. Controllers without a PCI ID get no port map and pass.
void checkPortNumbersApart(const QList<USBControllerMap>& controllers);

} // namespace portsmith
