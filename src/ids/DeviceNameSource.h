#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace portsmith {

// Names of PCI and USB vendor/device pairs. Safe to call from any thread.
// An empty answer means no name is known.
class DeviceNameSource {
public:
    virtual ~DeviceNameSource() = default;
    virtual QString pciName(qint64 vendorID, qint64 deviceID) const = 0;
    virtual QString usbName(qint64 vendorID, qint64 deviceID) const = 0;
    // What kept names from being read, one line each for the activity log;
    // empty when nothing did.
    virtual QStringList problems() const { return {}; }
};

// Knows no names: the answer until the ID databases are read.
std::shared_ptr<const DeviceNameSource> noDeviceNames();

} // namespace portsmith
