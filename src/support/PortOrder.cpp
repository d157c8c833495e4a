#include "support/PortOrder.h"

#include "support/LocalizedCompare.h"

#include <algorithm>

namespace portsmith {

QList<USBPortMap> inPortOrder(QList<USBPortMap> ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const USBPortMap& left, const USBPortMap& right) {
        const quint32 leftNumber = usbPortNumber(left.portData);
        const quint32 rightNumber = usbPortNumber(right.portData);
        if (leftNumber != rightNumber)
            return leftNumber < rightNumber;
        return localizedStandardLess(left.name, right.name);
    });
    return ports;
}

QList<USBPortMap> inPortNumberOrder(QList<USBPortMap> ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const USBPortMap& left, const USBPortMap& right) {
        return usbPortNumber(left.portData) < usbPortNumber(right.portData);
    });
    return ports;
}

} // namespace portsmith
