// Load and scan times of recorded registries shaped like real ones.
//
//   portsmith_bench_registry                      10,000 and 100,000 entries
//   portsmith_bench_registry --entries N ...      the given sizes
//   portsmith_bench_registry --write FILE --entries N   only writes the XML file
//   portsmith_bench_registry --load FILE          best load time of FILE, in ms
//   portsmith_bench_registry --scan FILE          best scan time of FILE, in ms (for profiling)
//
// Figures go to standard output; nothing here judges them.

#include "BenchTiming.h"
#include "Builders.h"
#include "registry/RecordedRegistry.h"
#include "scan/RegistrySnapshot.h"
#include "scan/USBTreeScanner.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace portsmith;
using namespace portsmith::bench;

namespace {

// Emits entries in the layout ioreg -a -l writes: tab-indented XML, one dict
// per entry with the recorder's own keys and the entry's properties.
class RegistryWriter {
public:
    explicit RegistryWriter(QByteArray& out) : m_out(out) { }

    int entries() const { return m_entries; }

    void entry(const char* className, const QByteArray& properties, const std::function<void()>& children = {})
    {
        ++m_entries;
        line("<dict>");
        ++m_depth;
        keyValue("IOObjectClass", "<string>" + QByteArray(className) + "</string>");
        keyValue("IOObjectRetainCount", "<integer>" + QByteArray::number(7 + m_entries % 5) + "</integer>");
        keyValue("IORegistryEntryID", "<integer>" + QByteArray::number(4294967296LL + m_entries) + "</integer>");
        keyValue("IOServiceBusyState", "<integer>0</integer>");
        keyValue("IOServiceBusyTime", "<integer>" + QByteArray::number(10000 + m_entries * 7) + "</integer>");
        keyValue("IOServiceState", "<integer>30</integer>");
        m_out.append(properties);
        if (children) {
            line("<key>IORegistryEntryChildren</key>");
            line("<array>");
            ++m_depth;
            children();
            --m_depth;
            line("</array>");
        }
        --m_depth;
        line("</dict>");
    }

    // One property line at the current depth (used while building `properties`).
    QByteArray property(const char* key, const QByteArray& value) const
    {
        const QByteArray indent(m_depth + 1, '\t');
        return indent + "<key>" + key + "</key>\n" + indent + value + "\n";
    }

private:
    void line(const QByteArray& text) { m_out.append(QByteArray(m_depth, '\t')).append(text).append('\n'); }
    void keyValue(const char* key, const QByteArray& value)
    {
        line("<key>" + QByteArray(key) + "</key>");
        line(value);
    }

    QByteArray& m_out;
    int m_depth = 0;
    int m_entries = 0;
};

QByteArray text(const QByteArray& value)
{
    return "<string>" + value + "</string>";
}
QByteArray number(qint64 value)
{
    return "<integer>" + QByteArray::number(value) + "</integer>";
}
QByteArray data(const QByteArray& bytes)
{
    return "<data>" + bytes.toBase64() + "</data>";
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

class MachineBuilder {
public:
    explicit MachineBuilder(RegistryWriter& writer) : w(writer) { }

    void machine(int wanted)
    {
        w.entry("IORegistryEntry", w.property("IOKitBuildVersion", text("Darwin Kernel Version 21.6.0")), [&] {
            w.entry("IOPlatformExpertDevice", platformProperties(), [&] {
                w.entry("AppleACPIPlatformExpert", w.property("IOName", text("ACPI")), [&] {
                    int group = 0;
                    while (w.entries() + 100 <= wanted)
                        pciGroup(group++);
                    while (w.entries() < wanted)
                        misc(w.entries());
                });
            });
        });
    }

private:
    QByteArray platformProperties()
    {
        return w.property("IOName", text("MacBookPro15,1")) + w.property("model", data("MacBookPro15,1\0"))
            + w.property("IOPlatformSerialNumber", text("C02XXXXXXXXX"))
            + w.property("IOPlatformUUID", text("01234567-89AB-CDEF-0123-456789ABCDEF"));
    }

    QByteArray serviceProperties(const QByteArray& name, const QByteArray& cls)
    {
        return w.property("IOName", text(name)) + w.property("IOClass", text(cls))
            + w.property("CFBundleIdentifier", text("com.apple.driver." + cls))
            + w.property("IOProviderClass", text("IOService")) + w.property("IOProbeScore", number(1000))
            + w.property("IOMatchCategory", text("IODefaultMatchCategory"))
            + w.property("IOGeneralInterest", text("IOCommand is not serializable"))
            + w.property("IOPowerManagement",
                         "<dict><key>CurrentPowerState</key><integer>2</integer>"
                         "<key>CapabilityFlags</key><integer>32768</integer></dict>");
    }

    void misc(int n)
    {
        const QByteArray name = "DEV" + QByteArray::number(n);
        w.entry("IOACPIPlatformDevice",
                w.property("IOName", text(name)) + w.property("name", data(name + '\0'))
                    + w.property("compatible", data("PNP0C02\0")) + w.property("_UID", text(QByteArray::number(n % 17)))
                    + w.property("acpi-path", text("IOACPIPlane:/_SB/PCI0@0/" + name))
                    + w.property("IOPowerManagement", "<dict><key>CurrentPowerState</key><integer>1</integer></dict>"));
    }

    void device(int port, const QByteArray& product, int vendor, int productID)
    {
        const QByteArray props = w.property("USB Product Name", text(product))
            + w.property("USB Vendor Name", text("Vendor " + QByteArray::number(vendor)))
            + w.property("idVendor", number(vendor)) + w.property("idProduct", number(productID))
            + w.property("locationID", number(0x14100000 + port * 0x10000))
            + w.property("USB Address", number(port + 1)) + w.property("bcdUSB", number(512))
            + w.property("kUSBSerialNumberString", text("SN" + QByteArray::number(port * 97)))
            + w.property("sessionID", number(1234567890123LL + port));
        w.entry("IOUSBHostDevice", props, [&] {
            w.entry("IOUSBHostInterface",
                    w.property("bInterfaceClass", number(3)) + w.property("idVendor", number(vendor))
                        + w.property("locationID", number(0x14100000 + port * 0x10000)),
                    [&] {
                        w.entry("AppleUserUSBHostHIDDevice",
                                serviceProperties("AppleUserUSBHostHIDDevice", "AppleUserUSBHostHIDDevice"), [&] {
                                    w.entry("AppleUserHIDEventDriver",
                                            serviceProperties("AppleUserHIDEventDriver", "AppleUserHIDEventDriver"));
                                });
                    });
        });
    }

    void port(const char* cls, const QByteArray& name, int number, const std::function<void()>& attached)
    {
        const QByteArray props = w.property("IOName", text(name)) + w.property("port", data(le32(quint32(number))))
            + w.property("UsbConnector", portNumberValue(number % 3 == 0 ? 3 : 0))
            + w.property("usb-port-type", portNumberValue(0)) + w.property("comment", text("port " + name))
            + w.property("IOPowerManagement", "<dict><key>CurrentPowerState</key><integer>3</integer></dict>");
        w.entry(cls, props, attached);
    }

    static QByteArray portNumberValue(int v) { return number(v); }

    void pciGroup(int group)
    {
        const QByteArray location = QByteArray::number(group + 1, 16) + ",0";
        w.entry(
            "IOPCIDevice",
            w.property("IOName", text("pci-bridge")) + w.property("class-code", data(le32(0x060400)))
                + w.property("vendor-id", data(le32(0x8086))) + w.property("device-id", data(le32(0xA334)))
                + w.property("location", text(location)),
            [&] {
                w.entry(
                    "IOPCIDevice",
                    w.property("IOName", text("XHC")) + w.property("name", data("XHC\0"))
                        + w.property("compatible", data(QByteArray("pci8086,a36d\0pciclass,0c0330\0", 29)))
                        + w.property("class-code", data(le32(0x0C0330))) + w.property("vendor-id", data(le32(0x8086)))
                        + w.property("device-id", data(le32(0xA36D)))
                        + w.property("location", text(QByteArray::number(0x14 + group, 16)))
                        + w.property("reg", data(QByteArray(20, '\x01'))),
                    [&] {
                        w.entry("AppleIntelCNLUSBXHCI", serviceProperties("XHC", "AppleIntelCNLUSBXHCI"), [&] {
                            for (int i = 1; i <= 16; ++i) {
                                const QByteArray name = "HS" + QByteArray::number(i).rightJustified(2, '0');
                                port("AppleUSB20XHCIPort", name, i,
                                     i == 1 ? std::function<void()>([&] { device(i, "USB Receiver", 0x046D, 0xC52B); })
                                            : std::function<void()>());
                            }
                            for (int i = 1; i <= 10; ++i) {
                                const QByteArray name = "SS" + QByteArray::number(i).rightJustified(2, '0');
                                port("AppleUSB30XHCIPort", name, 16 + i,
                                     i == 2 ? std::function<void()>([&] { device(16 + i, "Keyboard", 0x05AC, 0x0250); })
                                            : std::function<void()>());
                            }
                            port("AppleUSB20XHCIPort", "USR1", 27,
                                 [&] { device(27, "Bluetooth USB Host Controller", 0x8087, 0x0AAA); });
                            port("AppleUSB20XHCIPort", "USR2", 28, {});
                        });
                    });
            });
        // Pad the group to 100 entries with other devices.
        for (int i = 0; i < 54; ++i)
            misc(group * 100 + i);
    }

    RegistryWriter& w;
};

QByteArray recordedRegistryXml(int entries)
{
    QByteArray out;
    out.reserve(qsizetype(entries) * 2600);
    out.append(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n");
    RegistryWriter writer(out);
    MachineBuilder(writer).machine(entries);
    out.append("</plist>\n");
    return out;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int benchmark(int entries, const QTemporaryDir& dir)
{
    const QByteArray xml = recordedRegistryXml(entries);
    const QString xmlPath = dir.filePath(QStringLiteral("registry-%1.xml").arg(entries));
    const QString binPath = dir.filePath(QStringLiteral("registry-%1.bin").arg(entries));
    const QByteArray binary = test::binaryConversion(xml);
    if (!writeBytes(xmlPath, xml) || binary.isEmpty() || !writeBytes(binPath, binary)) {
        std::fprintf(stderr, "cannot write the benchmark files in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const double loadXml = bestOf(3, [&] { return loadRecordedRegistry(xmlPath); });
    const double loadBinary = bestOf(3, [&] { return loadRecordedRegistry(binPath); });
    const std::shared_ptr<const Registry> registry = loadRecordedRegistry(xmlPath);
    const USBTreeScanner scanner(registry);
    const double scan = bestOf(5, [&] { return scanner.scan(); });
    const USBScanResult result = scanner.scan();
    qsizetype ports = 0;
    for (const USBControllerMap& controller : result)
        ports += controller.ports.size();
    const RegistrySnapshot snapshot = RegistrySnapshot::take(*registry);
    const double snapshotOnly = bestOf(5, [&] { return RegistrySnapshot::take(*registry); });
    std::printf("%7d entries (%zu in snapshot): XML %.1f MB load %.1f ms | binary %.1f MB load %.1f ms | "
                "snapshot %.1f ms, full scan %.1f ms -> %lld controllers, %lld ports\n",
                entries, flatten(*snapshot.root()).size(), double(xml.size()) / 1e6, loadXml,
                double(binary.size()) / 1e6, loadBinary, snapshotOnly, scan, qlonglong(result.size()),
                qlonglong(ports));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    std::vector<int> sizes;
    QString writePath;
    QString loadPath;
    QString scanPath;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--entries") && i + 1 < args.size())
            sizes.push_back(args.at(++i).toInt());
        else if (arg == QLatin1String("--write") && i + 1 < args.size())
            writePath = args.at(++i);
        else if (arg == QLatin1String("--load") && i + 1 < args.size())
            loadPath = args.at(++i);
        else if (arg == QLatin1String("--scan") && i + 1 < args.size())
            scanPath = args.at(++i);
        else {
            std::fprintf(stderr, "usage: %s [--entries N]... | --write FILE --entries N | --load FILE | --scan FILE\n",
                         argv[0]);
            return 2;
        }
    }
    try {
        if (!loadPath.isEmpty()) {
            std::printf("%.3f\n", bestOf(3, [&] { return loadRecordedRegistry(loadPath); }));
            return 0;
        }
        if (!scanPath.isEmpty()) {
            const USBTreeScanner scanner(loadRecordedRegistry(scanPath));
            std::printf("%.3f\n", bestOf(20, [&] { return scanner.scan(); }));
            return 0;
        }
        if (!writePath.isEmpty()) {
            const QByteArray xml = recordedRegistryXml(sizes.empty() ? 100000 : sizes.front());
            const QByteArray bytes = writePath.endsWith(QLatin1String(".bin")) ? test::binaryConversion(xml) : xml;
            return writeBytes(writePath, bytes) ? 0 : 1;
        }
        if (sizes.empty())
            sizes = {10000, 100000};
        QTemporaryDir dir;
        if (!dir.isValid())
            return 1;
        for (int entries : sizes) {
            if (const int status = benchmark(entries, dir))
                return status;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
