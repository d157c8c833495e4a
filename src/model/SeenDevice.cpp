#include "model/SeenDevice.h"

#include <QStringList>

#include <algorithm>

namespace portsmith {

namespace {

const QStringList& usb3Speeds()
{
    static const QStringList speeds{QStringLiteral("USB 3"), QStringLiteral("USB 3.1"), QStringLiteral("USB 3.2")};
    return speeds;
}

} // namespace

QString deviceSpeedFromRegistryCode(qint64 code)
{
    switch (code) {
    case 0:
    case 1:
        return QStringLiteral("USB 1");
    case 2:
        return QStringLiteral("USB 2");
    case 3:
    case 4:
    case 5:
        return usb3Speeds().at(int(code - 3));
    default:
        return {};
    }
}

bool isUSB3Speed(const QString& speed)
{
    return usb3Speeds().contains(speed);
}

bool hasSeenUSB3Device(const QList<SeenDevice>& seen)
{
    return std::any_of(seen.cbegin(), seen.cend(), [](const SeenDevice& device) { return isUSB3Speed(device.speed); });
}

QString seenDeviceText(const SeenDevice& device)
{
    return device.speed.isEmpty() ? device.name : QStringLiteral("%1 (%2)").arg(device.name, device.speed);
}

QString seenDevicesText(const QList<SeenDevice>& seen)
{
    QStringList texts;
    for (const SeenDevice& device : seen)
        texts.append(seenDeviceText(device));
    return texts.join(QStringLiteral(", "));
}

} // namespace portsmith
