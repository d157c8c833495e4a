#pragma once

#include "ids/DeviceNameSource.h"
#include "model/UsbTopology.h"

#include <memory>

namespace portsmith {

class Registry;

// The scanner front end the rest of the program calls: reads the registry it
// was given and returns its controllers. Never fails; an empty result means
// nothing was found. Safe to copy and to call from a background thread.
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
