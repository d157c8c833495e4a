#pragma once

#include "registry/LinuxSysfsRoot.h"
#include "registry/RegistryTree.h"

#include <QString>

#include <vector>

namespace portsmith {

// The port entries of one xHCI controller from the root hubs (usbN) in its
// sysfs folder, each with the device on it and the devices behind that.
//
// Name and number come from the firmware (firmware_node/path and adr) where
// it describes the port. Otherwise the port is named HSmm (USB 2 root hub)
// or SSmm (USB 3 root hub) after its place M on the hub, and numbered as
// xHCI numbers a controller's ports, in one sequence: the USB 2 hub's ports
// first, then the USB 3 hub's; a hub counts for at most the 255 ports xHCI
// numbers, and places beyond 255 are no ports. Such ports carry " (GUESSED)"
// after their location "N-M".
std::vector<RegistryTreeEntry> linuxRootHubPortEntries(const LinuxSysfsRoot& sysfs, const QString& controllerFolder);

// What follows the location of a port whose name or number is ours.
inline QString guessedPortLocationMark()
{
    return QStringLiteral(" (GUESSED)");
}

} // namespace portsmith
