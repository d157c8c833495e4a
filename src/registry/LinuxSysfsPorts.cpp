#include "registry/LinuxSysfsPorts.h"

#include "model/UsbTopology.h"
#include "registry/LinuxSysfsAttributes.h"
#include "registry/LinuxSysfsPortHalves.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace portsmith {

namespace {

// USB allows five hubs between a root port and a device.
constexpr int deviceDepthLimit = 8;
constexpr qint64 internalConnector = 255;
constexpr qint64 typeCConnector = 10;

struct RootHub {
    int bus = 0;
    bool superSpeed = false;
    QString folder;
};

struct PortPlace {
    const RootHub* hub = nullptr;
    int number = 0; // M of usbN-portM
    QString folder;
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
std::vector<std::pair<int, QString>> numberedFolders(const QString& folder, const QRegularExpression& pattern)
{
    std::vector<std::pair<int, QString>> found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            found.emplace_back(match.captured(1).toInt(), dir.filePath(name));
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool isSuperSpeed(const QString& hubFolder)
{
    if (const auto speed = readSysfsDecimal(hubFolder + QLatin1String("/speed")))
        return *speed >= 5000;
    const auto version = readSysfsText(hubFolder + QLatin1String("/version"));
    return version && version->trimmed().startsWith(QLatin1Char('3'));
}

// USB 2 hubs before USB 3 hubs, each kind by bus number: the order in which
// xHCI numbers their ports.
std::vector<RootHub> rootHubs(const QString& controllerFolder)
{
    static const QRegularExpression pattern(QStringLiteral("^usb(\\d+)$"));
    std::vector<RootHub> hubs;
    for (const auto& [bus, folder] : numberedFolders(controllerFolder, pattern))
        hubs.push_back({bus, isSuperSpeed(folder), folder});
    std::stable_sort(hubs.begin(), hubs.end(),
                     [](const RootHub& a, const RootHub& b) { return !a.superSpeed && b.superSpeed; });
    return hubs;
}

std::vector<PortPlace> portsOf(const RootHub& hub)
{
    const QRegularExpression pattern(QStringLiteral("^usb%1-port(\\d+)$").arg(hub.bus));
    const QString interface = hub.folder + QStringLiteral("/%1-0:1.0").arg(hub.bus);
    std::vector<PortPlace> ports;
    for (const auto& [number, folder] : numberedFolders(interface, pattern))
        ports.push_back({&hub, number, folder});
    return ports;
}

// The names the scan takes for ports; a firmware name it would pass over is
// treated as no name, so the port is not lost.
bool isScannablePortName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^(HS|SS|USR|PRT|HSP|SSP)[A-Z0-9]{1,5}$"));
    return pattern.match(name).hasMatch();
}

std::optional<QString> firmwarePortName(const QString& portFolder)
{
    const auto name = readSysfsFirmwareName(portFolder);
    if (!name || !isScannablePortName(name->toUpper()))
        return std::nullopt;
    return name->toUpper();
}

std::optional<quint32> firmwarePortNumber(const QString& portFolder)
{
    const auto address = readSysfsHex(portFolder + QLatin1String("/firmware_node/adr"));
    if (!address || *address <= 0 || *address > 0xFFFFFFFF)
        return std::nullopt;
    return quint32(*address);
}

std::optional<qint64> connectorOf(const QString& portFolder)
{
    const auto connectType = readSysfsText(portFolder + QLatin1String("/connect_type"));
    if (connectType && connectType->trimmed() == QLatin1String("hardwired"))
        return internalConnector;
    if (resolvedSysfsLink(portFolder + QLatin1String("/connector")))
        return typeCConnector;
    return std::nullopt;
}

std::optional<RegistryTreeEntry> deviceEntry(const QString& folder, int depth);

std::vector<RegistryTreeEntry> devicesBehind(const QString& deviceFolder, int depth)
{
    std::vector<RegistryTreeEntry> children;
    if (depth >= deviceDepthLimit)
        return children;
    const QString name = QFileInfo(deviceFolder).fileName();
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1String("\\.(\\d+)$"));
    for (const auto& place : numberedFolders(deviceFolder, pattern)) {
        if (auto child = deviceEntry(place.second, depth + 1))
            children.push_back(std::move(*child));
    }
    return children;
}

// None for a device without its IDs: one unplugged while it is read.
std::optional<RegistryTreeEntry> deviceEntry(const QString& folder, int depth)
{
    const auto vendor = readSysfsHex(folder + QLatin1String("/idVendor"));
    const auto product = readSysfsHex(folder + QLatin1String("/idProduct"));
    if (!vendor || !product)
        return std::nullopt;
    PropertyList properties;
    // The registry name the scan falls back to when nothing names the device.
    properties.add(
        "IOName",
        PropertyValue::text(
            QStringLiteral("USB Device %1:%2").arg(hexField(*vendor, 4, true), hexField(*product, 4, true))));
    properties.add("idVendor", PropertyValue::integer(*vendor));
    properties.add("idProduct", PropertyValue::integer(*product));
    properties.addInteger("bcdDevice", readSysfsHex(folder + QLatin1String("/bcdDevice")));
    properties.addInteger("bDeviceClass", readSysfsHex(folder + QLatin1String("/bDeviceClass")));
    properties.addInteger("USB Address", readSysfsDecimal(folder + QLatin1String("/devnum")));
    properties.addText("USB Product Name", readSysfsText(folder + QLatin1String("/product")));
    properties.addText("USB Vendor Name", readSysfsText(folder + QLatin1String("/manufacturer")));
    properties.addText("USB Serial Number", readSysfsText(folder + QLatin1String("/serial")));
    properties.addInteger("Device Speed", sysfsDeviceSpeedCode(folder));
    RegistryTreeEntry entry;
    entry.className = QStringLiteral("IOUSBHostDevice");
    entry.properties = properties.dictionary();
    entry.children = devicesBehind(folder, depth);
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
    const auto firmwareName = firmwarePortName(place.folder);
    const auto firmwareNumber = firmwarePortNumber(place.folder);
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

RegistryTreeEntry portEntry(const PortPlace& place, const PortIdentity& identity)
{
    PropertyList properties;
    properties.add("IOName", PropertyValue::text(identity.name));
    QString location = QStringLiteral("%1-%2").arg(place.hub->bus).arg(place.number);
    if (identity.guessed)
        location += guessedPortLocationMark();
    properties.add("location", PropertyValue::text(location));
    properties.add("port", PropertyValue::bytes(littleEndianPortData(identity.number)));
    properties.add("usb-port-number", PropertyValue::bytes(littleEndianPortData(identity.number)));
    properties.addInteger("UsbConnector", connectorOf(place.folder));
    RegistryTreeEntry entry;
    entry.className =
        place.hub->superSpeed ? QStringLiteral("AppleUSB30XHCIPort") : QStringLiteral("AppleUSB20XHCIPort");
    entry.properties = properties.dictionary();
    const QString deviceFolder = place.hub->folder + QStringLiteral("/%1-%2").arg(place.hub->bus).arg(place.number);
    if (auto device = deviceEntry(deviceFolder, 1))
        entry.children.push_back(std::move(*device));
    return entry;
}

} // namespace

std::vector<RegistryTreeEntry> linuxRootHubPortEntries(const QString& controllerFolder)
{
    const std::vector<RootHub> hubs = rootHubs(controllerFolder);
    std::vector<std::vector<PortPlace>> portsPerHub;
    QSet<QString> firmwareNames;
    for (const RootHub& hub : hubs) {
        portsPerHub.push_back(portsOf(hub));
        for (const PortPlace& place : portsPerHub.back()) {
            if (const auto name = firmwarePortName(place.folder))
                firmwareNames.insert(*name);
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
            entries.push_back(portEntry(place, identity));
        }
        const auto declared = readSysfsDecimal(hub.folder + QLatin1String("/maxchild"));
        sequenceStart += quint32(std::max<qint64>(hubSize, declared.value_or(0)));
    }
    pairCompanionPorts(entries, folders);
    return entries;
}

} // namespace portsmith
