#pragma once

#include "registry/Registry.h"

#include <QString>

#include <memory>

namespace portsmith {

// This machine's xHCI controllers (PCI class 0x0C0330), their root-hub ports
// and the USB devices on them, as Linux's sysfs below `root` shows them,
// presented as the registry entries the scan knows: an IOPCIDevice per
// controller, below it the driver's service with the port entries, below each
// port its device. docs/linux-sysfs-registry.md has the whole mapping. Every
// scan reads sysfs afresh, never outside `root` (LinuxSysfsRoot.h); whatever
// cannot be read (a device unplugged mid-scan, a dangling link, a FIFO where
// an attribute belongs) is left out.
std::shared_ptr<const Registry> linuxSysfsRegistry(const QString& root = QStringLiteral("/sys"));

// Why a folder someone named is no sysfs tree to read, as "ROOT: what is
// wrong; what to give instead", or empty when it may be one. Every sysfs tree
// has a bus folder, that of a machine without PCI too; so a folder without
// one was named by mistake (its bus/pci, say), and reading it would only say
// that no controllers were found.
QString sysfsTreeProblem(const QString& root);

} // namespace portsmith
