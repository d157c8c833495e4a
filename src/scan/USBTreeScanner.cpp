#include "scan/USBTreeScanner.h"

#include "scan/NativeUSBTreeScanner.h"
#include "scan/Registry.h"

namespace portsmith {

USBTreeScanner::USBTreeScanner(std::shared_ptr<const Registry> registry, std::shared_ptr<const DeviceNameSource> names)
    : m_registry(std::move(registry)), m_names(names ? std::move(names) : noDeviceNames())
{
}

USBScanResult USBTreeScanner::scan() const
{
    return NativeUSBTreeScanner(m_registry, m_names).scan();
}

} // namespace portsmith
