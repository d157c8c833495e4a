#include "ids/IDPair.h"

namespace portsmith {

QString joinVendorAndDevice(const QString& vendorName, const QString& deviceName)
{
    if (vendorName.isEmpty())
        return deviceName;
    if (deviceName.isEmpty())
        return vendorName;
    return vendorName + QLatin1Char(' ') + deviceName;
}

} // namespace portsmith
