#include "ids/DeviceNameSource.h"

namespace portsmith {

namespace {

class NoDeviceNames final : public DeviceNameSource {
public:
    QString pciName(qint64, qint64) const override { return {}; }
    QString usbName(qint64, qint64) const override { return {}; }
};

} // namespace

std::shared_ptr<const DeviceNameSource> noDeviceNames()
{
    static const auto none = std::make_shared<const NoDeviceNames>();
    return none;
}

} // namespace portsmith
