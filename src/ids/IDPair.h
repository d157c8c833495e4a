#pragma once

#include <QString>
#include <QtGlobal>

namespace portsmith {

// A vendor and device ID pair packed into one hash key: vendor in the high half.
using IDPair = quint32;

constexpr IDPair idPair(quint16 vendorID, quint16 deviceID)
{
    return (IDPair(vendorID) << 16) | deviceID;
}
constexpr quint16 vendorOf(IDPair pair)
{
    return quint16(pair >> 16);
}
constexpr quint16 deviceOf(IDPair pair)
{
    return quint16(pair & 0xFFFFu);
}

// "{vendor name} {device name}", or whichever of the two is not empty.
QString joinVendorAndDevice(const QString& vendorName, const QString& deviceName);

} // namespace portsmith
