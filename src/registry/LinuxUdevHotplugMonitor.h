#pragma once

#include "registry/HotplugMonitor.h"

#include <memory>

namespace portsmith {

// USB devices (not their interfaces) added or removed, as udev announces them
// after its rules have run, read on the event loop through a socket notifier.
// Without udev (no netlink socket, no udev daemon) it stays silent.
std::unique_ptr<HotplugMonitor> linuxUdevHotplugMonitor();

} // namespace portsmith
