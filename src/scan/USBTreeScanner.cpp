/*
 * Runs one scan: copies the registry into a snapshot, flattens it to a list of nodes and derives
 * controllers and serial numbers from that list. scan() does the same work and keeps just the
 * controllers.
 */
#include "scan/USBTreeScanner.h"

#include "registry/Registry.h"
#include "scan/AttachedDevices.h"
#include "scan/ControllerDiscovery.h"
#include "scan/RegistrySnapshot.h"

namespace portsmith {

// A null `names` is replaced here because scans use m_names without a test; a null registry is
// kept and gives empty results.
USBTreeScanner::USBTreeScanner(std::shared_ptr<const Registry> registry, std::shared_ptr<const DeviceNameSource> names)
    : m_registry(std::move(registry)), m_names(names ? std::move(names) : noDeviceNames())
{
}

USBScanResult USBTreeScanner::scan() const
{
    return scanWithSerialNumbers().controllers;
}

USBScanOutput USBTreeScanner::scanWithSerialNumbers() const
{
    if (!m_registry)
        return {};
    const RegistrySnapshot snapshot = RegistrySnapshot::take(*m_registry);
    if (!snapshot.root())
        return {};
    // These pointers lead into `snapshot`, which must live until the last use of the list.
    const std::vector<const NativeUSBNode*> nodes = flatten(*snapshot.root());
    USBScanResult controllers = discoverControllers(nodes, *m_names);
    return {std::move(controllers), serialNumbersOf(nodes), m_names->problems()};
}

} // namespace portsmith
