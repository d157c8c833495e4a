#include "kext/GenerationReport.h"
#include "model/CollectorError.h"

#include "Builders.h"
#include "TestSupport.h"

#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

namespace {

const QByteArray header = "Portwright.kext generated automatically.\n"
                          "Format: native dynamic AppleUSBHostMergeProperties / IOProviderMergeProperties.\n"
                          "Includes only dynamic AppleUSBXHCIPCI support personalities for USB controller PCI IDs "
                          "detected on this machine.\n"
                          "Primary source: native IOKit IORegistry scan, the same live registry layer used by macOS "
                          "tools. No saved .ioreg is used.\n"
                          "No static controller database is injected; every support match is generated from this "
                          "machine's detected USB controller PCI IDs.\n"
                          "USB controller personalities also include IOPCIPauseCompatible and "
                          "IOPCITunnelCompatible for better wake/tunnel stability on modern Intel/TB controllers.\n"
                          "Controller discovery is USB-controller PCI class + AppleUSBXHCI* based; IONameMatch is "
                          "the discovered name, not a hardcoded TXHC/XHCI assumption.\n"
                          "The 15-port macOS limit is not enforced by this generator.\n"
                          "Each port contains exactly: UsbConnector, name, port, usb-port-number, usb-port-type.\n"
                          "\n";

// Without ports; the name match is a marker the report must not carry.
USBControllerMap makeController(const QString& name, const QString& location, qint64 vendorID, qint64 deviceID)
{
    USBControllerMap controller = testController(vendorID, deviceID, name, location);
    controller.ioNameMatch = QStringLiteral("pci-not-written");
    controller.providerClass = QStringLiteral("AppleUSBXHCISPT");
    return controller;
}

QByteArray templateLinesOfT1()
{
    QByteArray lines;
    for (int i = 1; i <= 14; ++i)
        lines += QString::asprintf("  HS%02d@template  port=%02x000000  UsbConnector=3\n", i, i).toUtf8();
    for (int i = 1; i <= 10; ++i)
        lines += QString::asprintf("  SS%02d@template  port=%02x000000  UsbConnector=3\n", i, i + 16).toUtf8();
    return lines;
}

} // namespace

class TestGenerationReport : public QObject {
    Q_OBJECT

private slots:
    void reportText_data()
    {
        QTest::addColumn<QList<USBControllerMap>>("controllers");
        QTest::addColumn<QByteArray>("body"); // everything after the header

        USBControllerMap own = makeController("XHC", "14", 0x8086, 0xA36D);
        own.ports = {testPort("HS02", "02000000"), testPort("HS01", "01000000", 0, "Keyboard"),
                     testPort("HS03", "03000000")};
        QTest::newRow("own ports by number, device suffix")
            << QList<USBControllerMap>{own}
            << QByteArray("Controller: XHC@14\n"
                          "  PCI ID: 8086:a36d\n"
                          "  Provider Class: AppleUSBXHCISPT\n"
                          "  Match: IONameMatch=XHC IOPCIPrimaryMatch=0xa36d8086\n"
                          "  Ports: 3\n"
                          "  HS01@14100000  port=01000000  UsbConnector=0 active=Keyboard\n"
                          "  HS02@14100000  port=02000000  UsbConnector=3\n"
                          "  HS03@14100000  port=03000000  UsbConnector=3\n");

        USBControllerMap equal = makeController("XHC", "14", 0x8086, 0xA36D);
        equal.ports = {testPort("SS02", "05000000ffff"), testPort("B", ""), testPort("A", "00000000"),
                       testPort("SS01", "0500")};
        QTest::newRow("equal numbers keep list order; unnumbered listed too")
            << QList<USBControllerMap>{equal}
            << QByteArray("Controller: XHC@14\n"
                          "  PCI ID: 8086:a36d\n"
                          "  Provider Class: AppleUSBXHCISPT\n"
                          "  Match: IONameMatch=XHC IOPCIPrimaryMatch=0xa36d8086\n"
                          "  Ports: 4\n"
                          "  B@14100000  port=  UsbConnector=3\n"
                          "  A@14100000  port=00000000  UsbConnector=3\n"
                          "  SS02@14100000  port=05000000ffff  UsbConnector=3\n"
                          "  SS01@14100000  port=0500  UsbConnector=3\n");

        QTest::newRow("template fallback")
            << QList<USBControllerMap>{makeController("XHC", "14", 0x8086, 0xA36D)}
            << QByteArray("Controller: XHC@14\n"
                          "  PCI ID: 8086:a36d\n"
                          "  Provider Class: AppleUSBXHCISPT\n"
                          "  Match: IONameMatch=XHC IOPCIPrimaryMatch=0xa36d8086\n"
                          "  Ports: 24 generated from internal controller template fallback.\n")
                + templateLinesOfT1();

        USBControllerMap bare = makeController("", "", 0, 0);
        bare.providerClass.clear();
        USBControllerMap noTemplate = makeController("XHC1", "0", 0x1B21, 0x2142);
        QTest::newRow("no template; no ids; order kept")
            << QList<USBControllerMap>{noTemplate, bare}
            << QByteArray("Controller: XHC1@0\n"
                          "  PCI ID: 1b21:2142\n"
                          "  Provider Class: AppleUSBXHCISPT\n"
                          "  Match: IONameMatch=XHC1 IOPCIPrimaryMatch=0x21421b21\n"
                          "  Ports: 0 - support personality only; no usable USB port tree or fallback template "
                          "was available during collection.\n"
                          "\n"
                          "Controller: @\n"
                          "  PCI ID: 0000:0000\n"
                          "  Provider Class: \n"
                          "  Match: IONameMatch= IOPCIPrimaryMatch=0x00000000\n"
                          "  Ports: 0 - support personality only; no usable USB port tree or fallback template "
                          "was available during collection.\n");

        USBControllerMap wide = makeController("XHC\xc3\xa9", "1", 0x18086, 0x1A36D);
        wide.ports = {testPort("HS\xf0\x9f\x98\x80", "01000000")};
        QTest::newRow("wide ids and non-ASCII names")
            << QList<USBControllerMap>{wide}
            << QByteArray("Controller: XHC\xc3\xa9@1\n"
                          "  PCI ID: 18086:1a36d\n"
                          "  Provider Class: AppleUSBXHCISPT\n"
                          "  Match: IONameMatch=XHC\xc3\xa9 IOPCIPrimaryMatch=0x1a36d18086\n"
                          "  Ports: 1\n"
                          "  HS\xf0\x9f\x98\x80@14100000  port=01000000  UsbConnector=3\n");
        USBControllerMap unwired = makeController("XHC", "14", 0x8086, 0xA36D);
        unwired.ports = {testPort("HS01", "01000000"), testPort("HS02", "02000000", 3, "Stick")};
        unwired.ports[0].connectable = false;
        unwired.ports[1].connectable = false;
        QTest::newRow("ports wired to nothing")
            << QList<USBControllerMap>{unwired}
            << QByteArray("Controller: XHC@14\n"
                          "  PCI ID: 8086:a36d\n"
                          "  Provider Class: AppleUSBXHCISPT\n"
                          "  Match: IONameMatch=XHC IOPCIPrimaryMatch=0xa36d8086\n"
                          "  Ports: 2\n"
                          "  HS01@14100000  port=01000000  UsbConnector=3  not connectable\n"
                          "  HS02@14100000  port=02000000  UsbConnector=3 active=Stick  not connectable\n");

        // Names are the source's: whatever in them would act on a terminal or
        // start a line of its own is shown escaped.
        USBControllerMap hostile =
            makeController(QStringLiteral("XHC\nController: FORGED"), QStringLiteral("14\r"), 0x8086, 0xA36D);
        hostile.providerClass = QStringLiteral("AppleUSBXHCI\x1b[31m");
        hostile.ports = {testPort("HS01\t", "01000000", 3,
                                  QStringLiteral("Key\x1b]0;pwned\x07") + QChar(0) + QStringLiteral("board"))};
        hostile.ports[0].location = QStringLiteral("1-1\n  HS99@1-9");
        QTest::newRow("control characters in names shown escaped")
            << QList<USBControllerMap>{hostile}
            << QByteArray("Controller: XHC\\nController: FORGED@14\\r\n"
                          "  PCI ID: 8086:a36d\n"
                          "  Provider Class: AppleUSBXHCI\\x1B[31m\n"
                          "  Match: IONameMatch=XHC\\nController: FORGED IOPCIPrimaryMatch=0xa36d8086\n"
                          "  Ports: 1\n"
                          "  HS01\\t@1-1\\n  HS99@1-9  port=01000000  UsbConnector=3 "
                          "active=Key\\x1B]0;pwned\\x07\\x00board\n");
    }

    void reportText()
    {
        QFETCH(QList<USBControllerMap>, controllers);
        QFETCH(QByteArray, body);
        const QString text = generationReportText(controllers);
        // Line by line first, so a failure shows the line that differs.
        QCOMPARE(text.split(QLatin1Char('\n')), QString::fromUtf8(header + body).split(QLatin1Char('\n')));
        QCOMPARE(text.toUtf8(), header + body);
    }

    void writtenFileIsTheText()
    {
        test::ScopedTempDir dir;
        USBControllerMap c = makeController("XHC", "14", 0x8086, 0xA36D);
        c.ports = {testPort("HS01", "01000000")};
        const QString path = dir.filePath("Portwright-report.txt");
        test::writeFile(path, "old content that is longer than nothing");
        writeGenerationReport(path, {c});
        QCOMPARE(test::readFile(path), generationReportText({c}).toUtf8());
        QVERIFY(test::readFile(path).endsWith("UsbConnector=3\n"));
    }

    void emptyResultReport()
    {
        test::ScopedTempDir dir;
        const QString path = dir.filePath("Portwright-report.txt");
        writeEmptyResultReport(path);
        QCOMPARE(test::readFile(path),
                 QByteArray("Portwright.kext was not generated.\n"
                            "Reason: no USB XHCI controllers or ports were found through the native IOKit scanner.\n"
                            "The app does not call the host /usr/sbin/ioreg command. USB generation uses live IOKit "
                            "data and does not use a saved .ioreg file.\n"
                            "The ZIP was completed without USB configuration data."));
    }

    void unwritableReportThrows()
    {
        test::ScopedTempDir dir;
        const QString path = dir.filePath("missing-folder/Portwright-report.txt");
        QVERIFY_THROWS_EXCEPTION(PlatformError, writeEmptyResultReport(path));
        QVERIFY_THROWS_EXCEPTION(PlatformError, writeGenerationReport(path, {}));
    }
};

QTEST_GUILESS_MAIN(TestGenerationReport)
#include "tst_generationreport.moc"
