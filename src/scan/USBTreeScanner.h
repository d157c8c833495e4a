#pragma once

#include "ids/DeviceNameSource.h"
#include "model/UsbTopology.h"

#include <memory>

namespace portsmith {

class Registry;

// The scan over a registry: a fresh snapshot each call, controllers through
// their driver services or as bare PCI devices, their ports and attached
// devices. No registry, or one without a root, gives an empty result; the
// only failure is the registry's own RegistryUnavailable, passed on. Safe to copy and to call from a background thread.
class USBTreeScanner {
public:
    explicit USBTreeScanner(std::shared_ptr<const Registry> registry,
                            std::shared_ptr<const DeviceNameSource> names = noDeviceNames());

    USBScanResult scan() const;

private:
    std::shared_ptr<const Registry> m_registry;
    std::shared_ptr<const DeviceNameSource> m_names;
};

} // namespace portsmith
