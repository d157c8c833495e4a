#pragma once

#include "model/UsbTopology.h"

#include <QList>

namespace portsmith {

// The orders ports are listed and written in. Both sort by usbPortNumber
// (empty portData counts as 0) and are stable.

// Equal numbers by name, in the localized order a file browser uses: the scan's
// list and the kext's port map.
QList<USBPortMap> inPortOrder(QList<USBPortMap> ports);

// Equal numbers keep their order in the list: the report's port lines.
QList<USBPortMap> inPortNumberOrder(QList<USBPortMap> ports);

} // namespace portsmith
