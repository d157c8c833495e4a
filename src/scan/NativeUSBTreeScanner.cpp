#include "scan/NativeUSBTreeScanner.h"

#include "scan/ControllerDiscovery.h"
#include "scan/NativeUSBNode.h"
#include "scan/Registry.h"

namespace portsmith {

NativeUSBTreeScanner::NativeUSBTreeScanner(std::shared_ptr<const Registry> registry,
                                           std::shared_ptr<const DeviceNameSource> names)
    : m_registry(std::move(registry)), m_names(names ? std::move(names) : noDeviceNames())
{
}

USBScanResult NativeUSBTreeScanner::scan() const
{
    if (!m_registry)
        return {};
    const RegistrySnapshot snapshot = RegistrySnapshot::take(*m_registry);
    if (!snapshot.root())
        return {};
    return discoverControllers(flatten(*snapshot.root()), *m_names);
}

} // namespace portsmith
