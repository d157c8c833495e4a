/*
 * Works out from a tree of USB registry nodes which device is attached below a node and what to
 * show for it. firstAttachedDevice walks the descendants and asks usbAttachedDeviceDisplayName
 * about each until one has a name, then looks upwards for the speed. suggestsInternalConnector
 * reuses that name to judge whether a port is internal, and inferredConnector turns the judgement
 * into a connector type. serialNumbersOf works apart from this walk, on nodes the caller has
 * picked. The functions change no node and keep no results between calls.
 */
#include "scan/AttachedDevices.h"

#include "ids/DeviceNameSource.h"
#include "model/ConnectorType.h"
#include "model/SeenDevice.h"
#include "model/UsbTopology.h"
#include "scan/ControllerDiscovery.h"
#include "scan/PortDiscovery.h"
#include "scan/RegistryReaders.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace portsmith {

namespace {

bool containsAny(const QString& text, std::initializer_list<QLatin1String> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](QLatin1String part) { return text.contains(part); });
}

bool hasDeviceClassMarker(const QString& className)
{
    return containsAny(className, {QLatin1String("IOUSBHostDevice"), QLatin1String("USBDevice")});
}

// Whether the base name, the class or one of the product texts, joined by
// spaces, contains "Bluetooth" in any case. The word holds no space, so
// testing the parts one by one gives the same answer without the joining.
bool mentionsBluetooth(const NativeUSBNode& node, const QString& baseName)
{
    const QLatin1String word("Bluetooth");
    if (baseName.contains(word, Qt::CaseInsensitive) || node.className.contains(word, Qt::CaseInsensitive))
        return true;
    for (QStringView key : {u"USB Product Name", u"Product Name", u"kUSBProductString", u"BluetoothTransport"}) {
        const PropertyValue* value = node.properties.find(key);
        if (value && value->asText() && value->asText()->contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Tries the keys in list order and returns the first usable text, trimmed. A key that is present
// but unusable does not end the search: with "USB Product Name" set to "USB" and "Product Name"
// set to "Desk Lamp", the result is "Desk Lamp".
std::optional<QString> firstUsableNameKey(const PropertyDictionary& properties)
{
    static const QStringList keys{
        QStringLiteral("USB Product Name"),  QStringLiteral("USB Vendor Name"),
        QStringLiteral("Product Name"),      QStringLiteral("Product"),
        QStringLiteral("kUSBProductString"), QStringLiteral("kUSBVendorString"),
        QStringLiteral("USB Serial Number"), QStringLiteral("USB Product String"),
        QStringLiteral("USB Vendor String"), QStringLiteral("USB Serial Number String"),
        QStringLiteral("IOUserClientClass"), QStringLiteral("IOProviderClass"),
    };
    for (const QString& key : keys) {
        const PropertyValue* value = properties.find(key);
        if (!value)
            continue;
        std::optional<QString> candidate;
        if (const QString* text = value->asText())
            candidate = text->trimmed();
        else if (const QByteArray* bytes = value->asBytes())
            candidate = stringFromNullTerminatedData(*bytes).value_or(QString()).trimmed();
        if (candidate && isUsableAttachedDeviceName(*candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> textOrNullTerminatedData(const PropertyValue* value)
{
    if (!value)
        return std::nullopt;
    if (const QString* text = value->asText())
        return *text;
    if (const QByteArray* bytes = value->asBytes())
        return stringFromNullTerminatedData(*bytes);
    return std::nullopt;
}

// One of the four is enough, and its value does not matter: a zero counts as well.
bool hasIdentifier(const PropertyDictionary& properties)
{
    for (QStringView key : {u"idVendor", u"idProduct", u"USB Address", u"locationID"}) {
        if (intProperty(key, properties))
            return true;
    }
    return false;
}

// The speed of the device at `named`: its own "Device Speed", else that of
// the nearest node above it below `top` (a name can come from a node inside
// the device, such as its driver).
QString speedAbove(const NativeUSBNode& named, const NativeUSBNode& top)
{
    // Stops short of `top`, so the port's own speed is never taken for the device's. The nearest
    // code wins even if a node further up has a different one.
    for (const NativeUSBNode* node = &named; node && node != &top; node = node->parent) {
        if (const auto code = intProperty(u"Device Speed", node->properties))
            return deviceSpeedFromRegistryCode(*code);
    }
    return {};
}

} // namespace

bool isUsableAttachedDeviceName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Prefixes and generic words are compared with case. The prefixes rule out any name that
    // begins with them, such as "IOUSBHostDevice"; the generic words further down must match in
    // full, so "USB" is refused but "USB Keyboard" is usable.
    for (QLatin1String prefix : {QLatin1String("AppleUSB"), QLatin1String("IOUSB"), QLatin1String("IOService"),
                                 QLatin1String("AppleUser"), QLatin1String("IOUser"), QLatin1String("IOProvider")}) {
        if (trimmed.startsWith(prefix))
            return false;
    }
    for (QLatin1String generic : {QLatin1String("Root Hub Simulation"), QLatin1String("USB"),
                                  QLatin1String("HubDevice"), QLatin1String("Device"), QLatin1String("Interface")}) {
        if (trimmed == generic)
            return false;
    }
    return true;
}

// Goes from the most telling source to the least: Bluetooth, a name among the properties, the name
// known for the vendor and product numbers, then the node's own name. No value means that this
// node is not shown as a device; nodes below it may still be.
std::optional<QString> usbAttachedDeviceDisplayName(const NativeUSBNode& node, const DeviceNameSource& names)
{
    // Ports and controllers are ruled out first, since their properties or names could otherwise
    // pass for a device's.
    if (isUSBPortNode(node) || isAppleXHCIService(node) || isXHCIPCINode(node))
        return std::nullopt;
    const QString base = registryBaseName(node.name);
    const QString& className = node.className;
    if (containsAny(className,
                    {QLatin1String("AppleUSBHostPort"), QLatin1String("AppleUSB20XHCIPort"),
                     QLatin1String("AppleUSB30XHCIPort"), QLatin1String("IOUSBHostInterface"),
                     QLatin1String("IOUSBHostHIDDevice")}))
        return std::nullopt;
    // Comes before the product names, so such a device is always called just "Bluetooth".
    // suggestsInternalConnector looks for that word.
    if (mentionsBluetooth(node, base))
        return QStringLiteral("Bluetooth");
    if (auto named = firstUsableNameKey(node.properties))
        return named;
    const bool passesWithoutIDs =
        className.contains(QLatin1String("USB")) && !className.contains(QLatin1String("Port"));
    // A class with "USB" and without "Port" in its name is enough by itself; other nodes need an
    // identifier, which keeps unrelated registry entries from being shown by their names.
    if (!passesWithoutIDs && !hasIdentifier(node.properties))
        return std::nullopt;
    const bool isDevice = hasDeviceClassMarker(className);
    const auto vendor = intProperty(u"idVendor", node.properties);
    const auto product = intProperty(u"idProduct", node.properties);
    if (vendor && product) {
        const QString known = names.usbName(*vendor, *product);
        if (isUsableAttachedDeviceName(known))
            return known;
        // A node with a device class settles for its own name here, even one
        // isUsableAttachedDeviceName would refuse. Other nodes go on to the stricter test below.
        if (isDevice) {
            if (!base.isEmpty())
                return base;
            return QStringLiteral("USB Device %1:%2").arg(hexField(*vendor, 4, true), hexField(*product, 4, true));
        }
    }
    if (isUsableAttachedDeviceName(base))
        return base;
    // Reached by a device that lacks one of the two numbers and has no usable name. It still gets
    // a name, so a node with a device class never ends without one at this point.
    if (isDevice)
        return base.isEmpty() ? QStringLiteral("USB Device") : base;
    return std::nullopt;
}

// Collects the serial numbers in the order of the nodes and, within a node, of the keys. Texts are
// compared after trimming, so the same number under two keys, or on a device and a node inside it,
// is listed once.
QStringList serialNumbersOf(const std::vector<const NativeUSBNode*>& nodes)
{
    QStringList serials;
    QSet<QString> seen;
    for (const NativeUSBNode* node : nodes) {
        for (QStringView key : {u"USB Serial Number", u"USB Serial Number String", u"kUSBSerialNumberString",
                                u"iSerialNumber", u"Serial Number", u"SerialNumber"}) {
            const QString serial = textOrNullTerminatedData(node->properties.find(key)).value_or(QString()).trimmed();
            if (!serial.isEmpty() && !seen.contains(serial)) {
                seen.insert(serial);
                serials.append(serial);
            }
        }
    }
    return serials;
}

QString firstAttachedDeviceName(const NativeUSBNode& node, const DeviceNameSource& names)
{
    return firstAttachedDevice(node, names).name;
}

AttachedDevice firstAttachedDevice(const NativeUSBNode& node, const DeviceNameSource& names)
{
    // Pre-order over the descendants with an explicit stack.
    std::vector<const NativeUSBNode*> pending;
    // Pushed in reverse, so the first child is popped first. With children A and B, and A1 below
    // A, the nodes are tested in the order A, A1, B. The starting node itself is never tested.
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
        pending.push_back(*child);
    while (!pending.empty()) {
        const NativeUSBNode* next = pending.back();
        pending.pop_back();
        const std::optional<QString> name = usbAttachedDeviceDisplayName(*next, names);
        // The first name ends the walk, so a hub with a name hides the devices behind it.
        if (name && !name->isEmpty())
            return {*name, speedAbove(*next, node)};
        for (auto child = next->children.rbegin(); child != next->children.rend(); ++child)
            pending.push_back(*child);
    }
    return {};
}

// Searches the node's name, its class and the first device's name together, in lower case. With no
// device attached the last part is empty and the node's own texts decide.
bool suggestsInternalConnector(const NativeUSBNode& node, const DeviceNameSource& names)
{
    const QString text =
        (node.name + QLatin1Char(' ') + node.className + QLatin1Char(' ') + firstAttachedDeviceName(node, names))
            .toLower();
    return text.contains(QLatin1String("bluetooth")) || text.contains(QLatin1String("internal"));
}

qint64 inferredConnector(const QString& portName, bool nodeSuggestsInternal)
{
    // Either sign is enough: a port called "USR1" is internal whatever is attached to it. Without
    // one the answer is usb3, which is an assumption and not read from the registry.
    if (nodeSuggestsInternal || portName.startsWith(QLatin1String("USR")))
        return connector::internal;
    return connector::usb3;
}

qint64 inferredConnector(const QString& portName, const NativeUSBNode& node, const DeviceNameSource& names)
{
    return inferredConnector(portName, suggestsInternalConnector(node, names));
}

} // namespace portsmith
