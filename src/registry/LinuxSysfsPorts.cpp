#include "registry/LinuxSysfsPorts.h"

#include "model/UsbTopology.h"
#include "registry/LinuxSysfsAttributes.h"
#include "registry/LinuxSysfsPortHalves.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace portsmith {

namespace {

// USB allows five hubs between a root port and a device.
constexpr int deviceDepthLimit = 8;
// xHCI numbers a controller's ports in one byte.
constexpr int xhciPortLimit = 255;
constexpr qint64 internalConnector = 255;
constexpr qint64 typeCConnector = 10;

struct RootHub {
    int bus = 0;
    bool superSpeed = false;
    QString folder;
    int declaredPorts = 0; // its maxchild, at most what xHCI numbers
};

struct PortPlace {
    const RootHub* hub = nullptr;
    int number = 0; // M of usbN-portM
    QString folder;
    // What the firmware says of the port, read once.
    std::optional<QString> firmwareName;
    std::optional<quint32> firmwareNumber;
};

class PropertyList {
public:
    void add(const char* key, PropertyValue value)
    {
        m_entries.push_back({QString::fromLatin1(key), std::move(value)});
    }
    void addText(const char* key, const std::optional<QString>& text)
    {
        if (text)
            add(key, PropertyValue::text(*text));
    }
    void addInteger(const char* key, const std::optional<qint64>& number)
    {
        if (number)
            add(key, PropertyValue::integer(*number));
    }
    PropertyDictionary dictionary() { return PropertyDictionary(std::move(m_entries)); }

private:
    std::vector<PropertyDictionaryEntry> m_entries;
};

// The subfolders whose whole name matches `pattern`, with the number its
// first group captures, in numeric order.
std::vector<std::pair<int, QString>> numberedFolders(const LinuxSysfsRoot& sysfs, const QString& folder,
                                                     const QRegularExpression& pattern)
{
    std::vector<std::pair<int, QString>> found;
    for (const LinuxSysfsRoot::Entry& entry : sysfs.entries(folder)) {
        if (!entry.isFolder)
            continue;
        const QRegularExpressionMatch match = pattern.match(entry.name);
        if (match.hasMatch())
            found.emplace_back(match.captured(1).toInt(), folder + QLatin1Char('/') + entry.name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool isSuperSpeed(const LinuxSysfsRoot& sysfs, const QString& hubFolder)
{
    if (const auto speed = readSysfsDecimal(sysfs, hubFolder + QLatin1String("/speed")))
        return *speed >= 5000;
    const auto version = readSysfsText(sysfs, hubFolder + QLatin1String("/version"));
    return version && version->trimmed().startsWith(QLatin1Char('3'));
}

// A count beyond what xHCI numbers is counted as that many.
int declaredPortCount(const LinuxSysfsRoot& sysfs, const QString& hubFolder)
{
    const qint64 declared = readSysfsDecimal(sysfs, hubFolder + QLatin1String("/maxchild")).value_or(0);
    return int(std::clamp<qint64>(declared, 0, xhciPortLimit));
}

// USB 2 hubs before USB 3 hubs, each kind by bus number: the order in which
// xHCI numbers their ports.
std::vector<RootHub> rootHubs(const LinuxSysfsRoot& sysfs, const QString& controllerFolder)
{
    static const QRegularExpression pattern(QStringLiteral("^usb(\\d+)$"));
    std::vector<RootHub> hubs;
    for (const auto& [bus, folder] : numberedFolders(sysfs, controllerFolder, pattern))
        hubs.push_back({bus, isSuperSpeed(sysfs, folder), folder, declaredPortCount(sysfs, folder)});
    std::stable_sort(hubs.begin(), hubs.end(),
                     [](const RootHub& a, const RootHub& b) { return !a.superSpeed && b.superSpeed; });
    return hubs;
}

// The names the scan takes for ports; a firmware name it would pass over is
// treated as no name, so the port is not lost.
bool isScannablePortName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^(HS|SS|USR|PRT|HSP|SSP)[A-Z0-9]{1,5}$"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> firmwarePortName(const LinuxSysfsRoot& sysfs, const QString& portFolder)
{
    const auto name = readSysfsFirmwareName(sysfs, portFolder);
    if (!name || !isScannablePortName(name->toUpper()))
        return std::nullopt;
    return name->toUpper();
}

std::optional<quint32> firmwarePortNumber(const LinuxSysfsRoot& sysfs, const QString& portFolder)
{
    const auto address = readSysfsHex(sysfs, portFolder + QLatin1String("/firmware_node/adr"));
    if (!address || *address <= 0 || *address > 0xFFFFFFFF)
        return std::nullopt;
    return quint32(*address);
}

// Places beyond what xHCI can number are no ports of a root hub. A tree of
// udev's devices only (as umockdev records a machine) has no port folders;
// the hub's count stands for them then.
std::vector<PortPlace> portsOf(const LinuxSysfsRoot& sysfs, const RootHub& hub)
{
    const QRegularExpression pattern(QStringLiteral("^usb%1-port(\\d+)$").arg(hub.bus));
    const QString interface = hub.folder + QStringLiteral("/%1-0:1.0").arg(hub.bus);
    std::vector<PortPlace> ports;
    for (const auto& [number, folder] : numberedFolders(sysfs, interface, pattern)) {
        if (number >= 1 && number <= xhciPortLimit)
            ports.push_back({&hub, number, folder, firmwarePortName(sysfs, folder), firmwarePortNumber(sysfs, folder)});
    }
    if (ports.empty()) {
        for (int number = 1; number <= hub.declaredPorts; ++number)
            ports.push_back({&hub, number, interface + QStringLiteral("/usb%1-port%2").arg(hub.bus).arg(number),
                             std::nullopt, std::nullopt});
    }
    return ports;
}

std::optional<qint64> connectorOf(const LinuxSysfsRoot& sysfs, const QString& portFolder,
                                  const std::optional<QString>& connectType)
{
    if (connectType && connectType->trimmed() == QLatin1String("hardwired"))
        return internalConnector;
    if (sysfs.leadsSomewhere(portFolder + QLatin1String("/connector")))
        return typeCConnector;
    return std::nullopt;
}

std::optional<RegistryTreeEntry> deviceEntry(const LinuxSysfsRoot& sysfs, const QString& folder, int depth);

std::vector<RegistryTreeEntry> devicesBehind(const LinuxSysfsRoot& sysfs, const QString& deviceFolder, int depth)
{
    std::vector<RegistryTreeEntry> children;
    if (depth >= deviceDepthLimit)
        return children;
    const QString name = deviceFolder.section(QLatin1Char('/'), -1);
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1String("\\.(\\d+)$"));
    for (const auto& place : numberedFolders(sysfs, deviceFolder, pattern)) {
        if (auto child = deviceEntry(sysfs, place.second, depth + 1))
            children.push_back(std::move(*child));
    }
    return children;
}

// None for a device without its IDs: one unplugged while it is read, or no
// device at all (an empty port), which the first read already tells.
std::optional<RegistryTreeEntry> deviceEntry(const LinuxSysfsRoot& sysfs, const QString& folder, int depth)
{
    const auto vendor = readSysfsHex(sysfs, folder + QLatin1String("/idVendor"));
    if (!vendor)
        return std::nullopt;
    const auto product = readSysfsHex(sysfs, folder + QLatin1String("/idProduct"));
    if (!product)
        return std::nullopt;
    const auto attribute = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    PropertyList properties;
    // The registry name the scan falls back to when nothing names the device.
    properties.add(
        "IOName",
        PropertyValue::text(
            QStringLiteral("USB Device %1:%2").arg(hexField(*vendor, 4, true), hexField(*product, 4, true))));
    properties.add("idVendor", PropertyValue::integer(*vendor));
    properties.add("idProduct", PropertyValue::integer(*product));
    properties.addInteger("bcdDevice", readSysfsHex(sysfs, attribute("bcdDevice")));
    properties.addInteger("bDeviceClass", readSysfsHex(sysfs, attribute("bDeviceClass")));
    properties.addInteger("USB Address", readSysfsDecimal(sysfs, attribute("devnum")));
    properties.addText("USB Product Name", readSysfsText(sysfs, attribute("product")));
    properties.addText("USB Vendor Name", readSysfsText(sysfs, attribute("manufacturer")));
    properties.addText("USB Serial Number", readSysfsText(sysfs, attribute("serial")));
    properties.addInteger("Device Speed", sysfsDeviceSpeedCode(sysfs, folder));
    RegistryTreeEntry entry;
    entry.className = QStringLiteral("IOUSBHostDevice");
    entry.properties = properties.dictionary();
    entry.children = devicesBehind(sysfs, folder, depth);
    return entry;
}

struct PortIdentity {
    QString name;
    quint32 number = 0;
    bool guessed = false;
};

PortIdentity identify(const PortPlace& place, quint32 sequenceNumber, const QSet<QString>& firmwareNames,
                      QSet<QString>& takenNames)
{
    PortIdentity identity;
    const std::optional<QString>& firmwareName = place.firmwareName;
    const std::optional<quint32>& firmwareNumber = place.firmwareNumber;
    identity.guessed = !firmwareName || !firmwareNumber;
    identity.number = firmwareNumber.value_or(sequenceNumber);
    identity.name = firmwareName.value_or(QStringLiteral("%1%2")
                                              .arg(place.hub->superSpeed ? QLatin1String("SS") : QLatin1String("HS"))
                                              .arg(place.number, 2, 10, QLatin1Char('0')));
    // Two ports of one name would merge into one in the scan; the firmware's
    // names take precedence over ours.
    const bool clashes = takenNames.contains(identity.name) || (!firmwareName && firmwareNames.contains(identity.name));
    if (clashes) {
        identity.name = QStringLiteral("PRT%1").arg(identity.number);
        identity.guessed = true;
    }
    takenNames.insert(identity.name);
    return identity;
}

RegistryTreeEntry portEntry(const LinuxSysfsRoot& sysfs, const PortPlace& place, const PortIdentity& identity)
{
    PropertyList properties;
    properties.add("IOName", PropertyValue::text(identity.name));
    QString location = QStringLiteral("%1-%2").arg(place.hub->bus).arg(place.number);
    if (identity.guessed)
        location += guessedPortLocationMark();
    properties.add("location", PropertyValue::text(location));
    properties.add("port", PropertyValue::bytes(littleEndianPortData(identity.number)));
    properties.add("usb-port-number", PropertyValue::bytes(littleEndianPortData(identity.number)));
    const auto connectType = readSysfsText(sysfs, place.folder + QLatin1String("/connect_type"));
    properties.addInteger("UsbConnector", connectorOf(sysfs, place.folder, connectType));
    // ACPI's _UPC says the port cannot be used: nothing is wired to it.
    if (connectType && connectType->trimmed() == QLatin1String("not used"))
        properties.add("UsbConnectable", PropertyValue::integer(0));
    RegistryTreeEntry entry;
    entry.className =
        place.hub->superSpeed ? QStringLiteral("AppleUSB30XHCIPort") : QStringLiteral("AppleUSB20XHCIPort");
    entry.properties = properties.dictionary();
    const QString deviceFolder = place.hub->folder + QStringLiteral("/%1-%2").arg(place.hub->bus).arg(place.number);
    if (auto device = deviceEntry(sysfs, deviceFolder, 1))
        entry.children.push_back(std::move(*device));
    return entry;
}

} // namespace

std::vector<RegistryTreeEntry> linuxRootHubPortEntries(const LinuxSysfsRoot& sysfs, const QString& controllerFolder)
{
    const std::vector<RootHub> hubs = rootHubs(sysfs, controllerFolder);
    std::vector<std::vector<PortPlace>> portsPerHub;
    QSet<QString> firmwareNames;
    for (const RootHub& hub : hubs) {
        portsPerHub.push_back(portsOf(sysfs, hub));
        for (const PortPlace& place : portsPerHub.back()) {
            if (place.firmwareName)
                firmwareNames.insert(*place.firmwareName);
        }
    }
    std::vector<RegistryTreeEntry> entries;
    QSet<QString> takenNames;
    std::vector<QString> folders; // of the entries, for the pairing
    quint32 sequenceStart = 0;
    for (size_t i = 0; i < hubs.size(); ++i) {
        const RootHub& hub = hubs[i];
        int hubSize = 0;
        for (const PortPlace& place : portsPerHub[i]) {
            folders.push_back(place.folder);
            hubSize = std::max(hubSize, place.number);
            const PortIdentity identity =
                identify(place, sequenceStart + quint32(place.number), firmwareNames, takenNames);
            entries.push_back(portEntry(sysfs, place, identity));
        }
        sequenceStart += quint32(std::max(hubSize, hub.declaredPorts));
    }
    pairCompanionPorts(sysfs, entries, folders);
    return entries;
}

} // namespace portsmith
