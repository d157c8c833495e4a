#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace portsmith {

// A device that appeared on a port, and the speed it ran at there, as
// people read it: "USB 1" (low and full speed), "USB 2" (high speed),
// "USB 3" (5 Gbit/s), "USB 3.1" (10 Gbit/s), "USB 3.2" (20 Gbit/s); empty
// when the registry does not say. The speed is kept as text, so one a later
// build names is carried on as it was written.
struct SeenDevice {
    QString name;
    QString speed;

    bool operator==(const SeenDevice&) const = default;
};

// The speed of the registry's "Device Speed" code of a USB device: 0 low,
// 1 full, 2 high, 3 SuperSpeed, 4 SuperSpeed+ at 10 Gbit/s, 5 at 20 Gbit/s.
// Other codes give no speed.
QString deviceSpeedFromRegistryCode(qint64 code);

// USB 3 or faster: a device running at it shows its port is a USB 3 port.
bool isUSB3Speed(const QString& speed);

// A device was seen at USB 3 speed or faster.
bool hasSeenUSB3Device(const QList<SeenDevice>& seen);

// "Keyboard (USB 2)", "Keyboard" without a speed; a list joined with ", ".
QString seenDeviceText(const SeenDevice& device);
QString seenDevicesText(const QList<SeenDevice>& seen);

} // namespace portsmith
