#pragma once

// Small recorded registries written inline, in the layout "ioreg -a -l" uses.

#include "ids/DeviceNameSource.h"
#include "scan/RecordedRegistry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <plist/plist.h>

#include <memory>

namespace portsmith::test {

struct Property {
    QByteArray key;
    QByteArray xml;  // one value element
};

// The same property list in binary form, made by an independent writer
// (libplist), so XML and binary recordings can be compared; empty when the
// XML does not parse.
inline QByteArray binaryConversion(const QByteArray& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    if (!root)
        return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    QByteArray result(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    return result;
}

inline QByteArray escaped(const QByteArray& text)
{
    QByteArray out = text;
    return out.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
}

inline QByteArray text(const QByteArray& value) { return "<string>" + escaped(value) + "</string>"; }
inline QByteArray integer(qint64 value) { return "<integer>" + QByteArray::number(value) + "</integer>"; }
inline QByteArray data(const QByteArray& bytes) { return "<data>" + bytes.toBase64() + "</data>"; }
inline QByteArray hexData(const char* hex) { return data(QByteArray::fromHex(hex)); }

inline QByteArray dictionary(const QList<Property>& properties)
{
    QByteArray out = "<dict>";
    for (const Property& property : properties)
        out += "<key>" + escaped(property.key) + "</key>" + property.xml;
    return out + "</dict>";
}

// One entry: its class, its properties and its children (entries).
inline QByteArray entry(const QByteArray& className, QList<Property> properties,
                        const QList<QByteArray>& children = {})
{
    properties.prepend({"IOObjectClass", text(className)});
    if (!children.isEmpty())
        properties.append({"IORegistryEntryChildren", "<array>" + children.join() + "</array>"});
    return dictionary(properties);
}

inline QByteArray plistDocument(const QByteArray& top)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + top + "\n</plist>\n";
}

// A registry whose root (class IORegistryEntry) has the given children.
inline std::shared_ptr<const Registry> registryOf(const QList<QByteArray>& children)
{
    return recordedRegistryFromBytes(plistDocument(entry("IORegistryEntry", {}, children)),
                                     QStringLiteral("inline registry"));
}

// PCI vendor 8086, device A36D, class XHCI, at location 14, with children.
inline QByteArray xhciPCIDevice(const QList<QByteArray>& children, QList<Property> extra = {})
{
    QList<Property> properties{{"IOName", text("XHC")},
                               {"class-code", hexData("30030c00")},
                               {"vendor-id", hexData("86800000")},
                               {"device-id", hexData("6da30000")},
                               {"location", text("14")}};
    properties.append(extra);
    return entry("IOPCIDevice", properties, children);
}

inline QByteArray xhciService(const QList<QByteArray>& children, QList<Property> extra = {})
{
    return entry("AppleIntelCNLUSBXHCI", extra, children);
}

// Names known for a few ID pairs, as the ID databases would give them.
class FakeDeviceNames final : public DeviceNameSource {
public:
    QHash<QString, QString> pci;  // "vvvv:dddd" lower case
    QHash<QString, QString> usb;

    QString pciName(qint64 vendorID, qint64 deviceID) const override { return pci.value(key(vendorID, deviceID)); }
    QString usbName(qint64 vendorID, qint64 deviceID) const override { return usb.value(key(vendorID, deviceID)); }

private:
    static QString key(qint64 vendorID, qint64 deviceID)
    {
        return QStringLiteral("%1:%2").arg(vendorID, 4, 16, QLatin1Char('0')).arg(deviceID, 4, 16, QLatin1Char('0'));
    }
};

} // namespace portsmith::test
