#pragma once

#include "scan/NativeUSBNode.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace portsmith {

class DeviceNameSource;

// A name worth showing for a device: not empty once trimmed, not one of the
// generic words, not a driver class prefix.
bool isUsableAttachedDeviceName(const QString& name);

// The name a node would show as an attached device: "Bluetooth" for anything
// naming Bluetooth, else its first usable product, vendor or serial string,
// else the USB ID database name, else its registry name; none for ports,
// controllers, interfaces and driver nodes without identifiers.
std::optional<QString> usbAttachedDeviceDisplayName(const NativeUSBNode& node, const DeviceNameSource& names);

// Every value of a serial-number key ("USB Serial Number" and its kin, text
// or NUL-terminated data) among the nodes, trimmed, each once, in node order.
QStringList serialNumbersOf(const std::vector<const NativeUSBNode*>& nodes);

// The first node below `node` (pre-order, the node itself excluded) that has a
// display name, that name; empty when nothing is attached.
QString firstAttachedDeviceName(const NativeUSBNode& node, const DeviceNameSource& names);

// The same device with the speed it runs at: the "Device Speed" of the named
// node or, failing that, of the nearest node above it below `node`
// (SeenDevice.h); the speed is empty when none says it.
struct AttachedDevice {
    QString name;
    QString speed;
};
AttachedDevice firstAttachedDevice(const NativeUSBNode& node, const DeviceNameSource& names);

// The connector code to assume for a port whose registry entry states none:
// internal (255) when the node or its first device mentions Bluetooth or
// "internal", or the port is a USR port; USB 3 (3) otherwise.
qint64 inferredConnector(const QString& portName, const NativeUSBNode& node, const DeviceNameSource& names);

// The two halves of that inference: what the node and its first device say
// (a walk over the node's subtree, the same answer for every port named
// after it), and the code that follows with the port's name.
bool suggestsInternalConnector(const NativeUSBNode& node, const DeviceNameSource& names);
qint64 inferredConnector(const QString& portName, bool nodeSuggestsInternal);

} // namespace portsmith
