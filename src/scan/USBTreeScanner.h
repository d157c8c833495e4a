#pragma once

#include "ids/DeviceNameSource.h"
#include "model/UsbTopology.h"

#include <QStringList>

#include <memory>

namespace portsmith {

class Registry;

// A scan's controllers with the serial numbers it read on the way: values
// that identify the machine and must not leave it unmasked; and what kept
// the names from being read, for the log.
struct USBScanOutput {
    USBScanResult controllers;
    QStringList serialNumbers;
    QStringList nameProblems;
};

// The scan over a registry: a fresh snapshot each call, controllers through
// their driver services or as bare PCI devices, their ports and attached
// devices. No registry, or one without a root, gives an empty result; the
// only failure is the registry's own RegistryUnavailable, passed on. Safe to copy and to call from a background thread.
class USBTreeScanner {
public:
    explicit USBTreeScanner(std::shared_ptr<const Registry> registry,
                            std::shared_ptr<const DeviceNameSource> names = noDeviceNames());

    USBScanResult scan() const;
    USBScanOutput scanWithSerialNumbers() const;

private:
    std::shared_ptr<const Registry> m_registry;
    std::shared_ptr<const DeviceNameSource> m_names;
};

} // namespace portsmith
