#include "scan/USBTreeScanner.h"

#include "registry/Registry.h"
#include "scan/ControllerDiscovery.h"
#include "scan/RegistrySnapshot.h"

namespace portsmith {

USBTreeScanner::USBTreeScanner(std::shared_ptr<const Registry> registry, std::shared_ptr<const DeviceNameSource> names)
    : m_registry(std::move(registry)), m_names(names ? std::move(names) : noDeviceNames())
{
}

USBScanResult USBTreeScanner::scan() const
{
    if (!m_registry)
        return {};
    const RegistrySnapshot snapshot = RegistrySnapshot::take(*m_registry);
    if (!snapshot.root())
        return {};
    return discoverControllers(flatten(*snapshot.root()), *m_names);
}

} // namespace portsmith
