#include "CliRunner.h"
#include "SysfsTree.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

namespace {

QJsonArray listedControllers(const CliOutcome& outcome)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(outcome.out + outcome.err));
    return document[QStringLiteral("controllers")].toArray();
}

QJsonObject portNamed(const QJsonObject& controller, const QString& name)
{
    for (const QJsonValue& port : controller[QStringLiteral("ports")].toArray()) {
        if (port[QStringLiteral("name")].toString() == name)
            return port.toObject();
    }
    return {};
}

QJsonObject controllerNamed(const QJsonArray& controllers, const QString& name)
{
    for (const QJsonValue& controller : controllers) {
        if (controller[QStringLiteral("name")].toString() == name)
            return controller.toObject();
    }
    return {};
}

// Whether /sys shows an xHCI controller, so the test knows what to expect.
bool machineHasXHCIController()
{
    const QDir devices(QStringLiteral("/sys/bus/pci/devices"));
    for (const QString& address : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (readFile(devices.filePath(address) + QStringLiteral("/class")).trimmed() == "0x0c0330")
            return true;
    }
    return false;
}

} // namespace

// `portsmith list` and `record` over sysfs trees built the way the kernel
// lays them out.
class TestSysfsListing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(QStringLiteral(PORTSMITH_CLI)).isExecutable(), PORTSMITH_CLI);
        buildTwoControllerMachine(m_tree);
        m_pairedUSB1 = buildCompanionMachine(m_pairedTree);
        const CliOutcome outcome = runPortsmithIn(m_home, {"list", "--json", "--sysfs", m_folder.path()});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
        m_controllers = listedControllers(outcome);
    }

    void controllersOnlyTheXHCIFunctions()
    {
        QCOMPARE(m_controllers.size(), 2);
        // Ordered by vendor: ASMedia before Intel.
        QCOMPARE(m_controllers.at(0)[QStringLiteral("vendorID")].toInteger(), 0x1B21);
        QCOMPARE(m_controllers.at(1)[QStringLiteral("vendorID")].toInteger(), 0x8086);
    }

    void controllerFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<qint64>("vendorID");
        QTest::addColumn<qint64>("deviceID");
        QTest::addColumn<QString>("ioNameMatch");
        QTest::addColumn<QString>("stableID");
        QTest::addColumn<int>("portCount");
        QTest::newRow("chipset, named by the firmware") << "XHC"
                                                        << "14" << qint64(0x8086) << qint64(0xA36D) << "pci8086,a36d"
                                                        << "8086:a36d|XHC|14|pci8086,a36d" << 6;
        QTest::newRow("add-in card without firmware nodes") << "pci1b21,2142"
                                                            << "0" << qint64(0x1B21) << qint64(0x2142) << "pci1b21,2142"
                                                            << "1b21:2142|pci1b21,2142|0|pci1b21,2142" << 4;
    }
    void controllerFields()
    {
        QFETCH(QString, name);
        const QJsonObject controller = controllerNamed(m_controllers, name);
        QVERIFY2(!controller.isEmpty(), qPrintable(name));
        QTEST(controller["location"].toString(), "location");
        QTEST(controller["vendorID"].toInteger(), "vendorID");
        QTEST(controller["deviceID"].toInteger(), "deviceID");
        QTEST(controller["ioNameMatch"].toString(), "ioNameMatch");
        QCOMPARE(controller["providerClass"].toString(), QStringLiteral("xhci_hcd"));
        QCOMPARE(controller["usbDeviceName"].toString(), QString());
        QTEST(controller["stableID"].toString(), "stableID");
        QTEST(int(controller["ports"].toArray().size()), "portCount");
    }

    void portFields_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("portData");
        QTest::addColumn<int>("connector");
        QTest::addColumn<QString>("activeDevice");

        const QString xhc = QStringLiteral("XHC");
        QTest::newRow("HS01: hub first, keyboard behind it") << xhc << 0 << "HS01"
                                                             << "1-1"
                                                             << "01000000" << 3 << "USB2.0 Hub";
        QTest::newRow("HS02: device half gone") << xhc << 1 << "HS02"
                                                << "1-2"
                                                << "02000000" << 3 << "";
        QTest::newRow("HS03: hardwired, nameless device") << xhc << 2 << "HS03"
                                                          << "1-3"
                                                          << "03000000" << 255 << "USB Device 8087:0026";
        QTest::newRow("HS04: Type-C connector link") << xhc << 3 << "HS04"
                                                     << "1-4"
                                                     << "04000000" << 10 << "";
        QTest::newRow("SS01: firmware address 0x11") << xhc << 4 << "SS01"
                                                     << "2-1"
                                                     << "11000000" << 3 << "Portable SSD";
        QTest::newRow("SS02") << xhc << 5 << "SS02"
                              << "2-2"
                              << "12000000" << 3 << "";

        const QString asmedia = QStringLiteral("pci1b21,2142");
        QTest::newRow("no firmware: USB 2 hub first, dangling firmware link") << asmedia << 0 << "HS01"
                                                                              << "3-1 (GUESSED)"
                                                                              << "01000000" << 3 << "";
        QTest::newRow("no firmware: dangling connector link is no Type-C") << asmedia << 1 << "HS02"
                                                                           << "3-2 (GUESSED)"
                                                                           << "02000000" << 3 << "";
        QTest::newRow("no firmware: USB 3 hub numbered after the USB 2 hub") << asmedia << 2 << "SS01"
                                                                             << "4-1 (GUESSED)"
                                                                             << "03000000" << 3 << "";
        QTest::newRow("no firmware: device on the USB 3 hub") << asmedia << 3 << "SS02"
                                                              << "4-2 (GUESSED)"
                                                              << "04000000" << 3 << "DataTraveler 3.0";
    }
    void portFields()
    {
        QFETCH(QString, controller);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, portData);
        QFETCH(QString, activeDevice);
        const QJsonObject owner = controllerNamed(m_controllers, controller);
        const QJsonObject port = owner["ports"].toArray().at(index).toObject();
        QTEST(port["name"].toString(), "name");
        QTEST(port["location"].toString(), "location");
        QCOMPARE(port["portData"].toString(), portData);
        QTEST(int(port["connector"].toInteger()), "connector");
        QTEST(int(port["scannedConnector"].toInteger()), "connector");
        QCOMPARE(port["activeDevice"].toString(), activeDevice);
        // The scan ticks exactly the ports with a device.
        QCOMPARE(port["selected"].toBool(), !activeDevice.isEmpty());
        const QString expectedID = QStringLiteral("%1|%2|%3|%4|%5")
                                       .arg(owner["stableID"].toString().section(QLatin1Char('|'), 0, 0),
                                            owner["name"].toString(), owner["location"].toString(), name, portData);
        QCOMPARE(port["portID"].toString(), expectedID);
    }

    void recordScansAsTheSourceDoes_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::newRow("sysfs tree") << QStringList{"--sysfs", m_folder.path()};
        QTest::newRow("sysfs tree with companion pairs") << QStringList{"--sysfs", m_pairedFolder.path()};
        QTest::newRow("recording") << QStringList{"--registry",
                                                  fixture(QStringLiteral("app/fixtures/two_controllers.xml"))};
        QTest::newRow("recording of ports dictionaries")
            << QStringList{"--registry", fixture(QStringLiteral("scan/fixtures/ports-dictionary.xml"))};
    }
    void recordScansAsTheSourceDoes()
    {
        QFETCH(QStringList, source);
        ScopedTempDir out;
        const QString recording = out.filePath(QStringLiteral("machine.xml"));
        const CliOutcome recorded = runPortsmithIn(m_home, QStringList{"record", recording} + source);
        QCOMPARE(recorded.exitCode, 0);
        QCOMPARE(recorded.out.trimmed(), recording);
        const CliOutcome direct = runPortsmithIn(m_home, QStringList{"list", "--json"} + source);
        const CliOutcome readBack = runPortsmithIn(m_home, {"list", "--json", "--registry", recording});
        QCOMPARE(readBack.exitCode, 0);
        QVERIFY(!listedControllers(direct).isEmpty());
        QCOMPARE(listedControllers(readBack), listedControllers(direct));
    }

    void recordKeepsSerialNumbers()
    {
        ScopedTempDir out;
        const QString recording = out.filePath(QStringLiteral("machine.xml"));
        QCOMPARE(runPortsmithIn(m_home, {"record", recording, "--sysfs", m_folder.path()}).exitCode, 0);
        const QByteArray xml = readFile(recording);
        QVERIFY(xml.contains("4C530001230101111111"));
        QVERIFY(xml.contains("<string>Magic Keyboard</string>"));
    }

    void recordReplacesAnEarlierRecordingWhole()
    {
        ScopedTempDir out;
        const QString recording = out.filePath(QStringLiteral("machine.xml"));
        QVERIFY(writeFile(recording, "an earlier recording"));
        QCOMPARE(runPortsmithIn(m_home, {"record", recording, "--sysfs", m_folder.path()}).exitCode, 0);
        QVERIFY(readFile(recording).startsWith("<?xml"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"machine.xml"});
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing sysfs folder")
            << QStringList{"list", "--sysfs", "/nonexistent/sys"} << 2 << "--sysfs /nonexistent/sys: no such folder";
        QTest::newRow("two sources") << QStringList{"list", "--sysfs", "/sys", "--registry", "x.xml"} << 2
                                     << "Give --registry or --sysfs, not both.";
        QTest::newRow("record without a file") << QStringList{"record"} << 2 << "record takes one FILE";
        QTest::newRow("record with two files") << QStringList{"record", "a", "b"} << 2 << "record takes one FILE";
        QTest::newRow("list option given to record")
            << QStringList{"record", "a.xml", "--json"} << 2 << "--json does not apply to 'record'";
        QTest::newRow("record onto a folder")
            << QStringList{"record", QDir::tempPath()} << 1 << "ERROR: Could not write";
        QTest::newRow("record where nothing can be written")
            << QStringList{"record", "/nonexistent/folder/machine.xml"} << 1 << "ERROR: Could not write";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const CliOutcome outcome = runPortsmithIn(m_home, arguments);
        QTEST(outcome.exitCode, "exitCode");
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    }

    void textListingNamesTheGuessedPorts()
    {
        const CliOutcome outcome = runPortsmithIn(m_home, {"list", "--sysfs", m_folder.path()});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.contains(
                     QStringLiteral("      id: 1b21:2142|pci1b21,2142|0|HS01|01000000\n"
                                    "      guessed: the firmware does not fully describe this port; its name "
                                    "or number is a guess (3-1 (GUESSED))\n")),
                 qPrintable(outcome.out));
        QCOMPARE(outcome.out.count(QStringLiteral("guessed:")), 4);
    }

    // The kernel's pairing and what is attached, as `list` shows them.
    void pairedPortsAreListedWithWhatWasSeen_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("companion");
        QTest::addColumn<QString>("seen"); // name (speed), ...
        QTest::addColumn<bool>("seenUSB3");
        QTest::newRow("USB 2 half with a keyboard") << "HS01"
                                                    << "SS01"
                                                    << "Magic Keyboard (USB 1)" << false;
        QTest::newRow("its USB 3 half") << "SS01"
                                        << "HS01"
                                        << "" << false;
        QTest::newRow("USB 3 half with a stick") << "SS02"
                                                 << "HS02"
                                                 << "Ultra (USB 3)" << true;
        QTest::newRow("no pair in sysfs") << "HS05"
                                          << ""
                                          << "" << false;
        QTest::newRow("hardwired, no pair") << "HS06"
                                            << ""
                                            << "Bluetooth (USB 1)" << false;
    }
    void pairedPortsAreListedWithWhatWasSeen()
    {
        QFETCH(QString, port);
        QFETCH(QString, seen);
        const CliOutcome json = runPortsmithIn(m_home, {"list", "--json", "--sysfs", m_pairedFolder.path()});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject listed = portNamed(controllerNamed(listedControllers(json), QStringLiteral("XHC")), port);
        QTEST(listed["companion"].toString(), "companion");
        QStringList devices;
        for (const QJsonValue& device : listed["seenDevices"].toArray())
            devices.append(QStringLiteral("%1 (%2)").arg(device["name"].toString(), device["speed"].toString()));
        QCOMPARE(devices.join(QStringLiteral(", ")), seen);
        QTEST(listed["seenUSB3"].toBool(), "seenUSB3");

        const CliOutcome text = runPortsmithIn(m_home, {"list", "--sysfs", m_pairedFolder.path()});
        const QString block = text.out.section(QStringLiteral("] ") + port + QStringLiteral("  "), 1, 1)
                                  .section(QStringLiteral("\n  ["), 0, 0)
            + QLatin1Char('\n');
        QFETCH(QString, companion);
        QCOMPARE(block.contains(QStringLiteral("\n      companion: ") + companion + QLatin1Char('\n')),
                 !companion.isEmpty());
        QCOMPARE(block.contains(QStringLiteral("\n      seen: ") + seen + QLatin1Char('\n')), !seen.isEmpty());
    }

    // The report's port line ends with the companion; what was seen follows it.
    void reportNamesCompanionsAndWhatWasSeen()
    {
        ScopedHome home;
        ScopedTempDir tools;
        const CliOutcome outcome = runPortsmith(
            home,
            QStringList{"generate", "--sysfs", m_pairedFolder.path(), "--select", "all", "--model", "Macmini8,1"}
                + toolArguments(tools));
        QCOMPARE(outcome.exitCode, 0);
        const QJsonObject archive = readZip(zipOn(home));
        const QString report = archive["texts"]["Portsmith_Work/Portwright-report.txt"].toString();
        QVERIFY2(report.contains(QStringLiteral("\n  HS01@1-1  port=01000000  UsbConnector=3 active=Magic Keyboard  "
                                                "companion=SS01\n    Seen: Magic Keyboard (USB 1)\n")),
                 qPrintable(report));
        QVERIFY2(
            report.contains(QStringLiteral("\n  SS03@2-3  port=13000000  UsbConnector=3  companion=HS03\n  SS04@")),
            qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("\n  HS05@1-5  port=05000000  UsbConnector=3\n")), qPrintable(report));
    }

    // A map saved while a device was plugged in still knows it once it is gone.
    void mapKeepsWhatWasSeenAfterUnplugging()
    {
        ScopedTempDir out;
        const QString map = out.filePath(QStringLiteral("desk.portsmith-map.json"));
        QCOMPARE(runPortsmithIn(m_home, {"save-map", map, "--sysfs", m_pairedFolder.path()}).exitCode, 0);
        const QByteArray saved = readFile(map);
        QVERIFY2(saved.contains("\"seenDevices\""), saved.constData());

        ScopedTempDir later;
        SysfsTree tree(later.path());
        const QString usb1 = buildCompanionMachine(tree);
        QVERIFY(QDir(usb1 + QStringLiteral("/1-1")).removeRecursively());
        const CliOutcome listed = runPortsmithIn(m_home, {"list", "--json", "--sysfs", later.path(), "--map", map});
        QCOMPARE(listed.exitCode, 0);
        const QJsonObject hs01 =
            portNamed(controllerNamed(listedControllers(listed), QStringLiteral("XHC")), QStringLiteral("HS01"));
        QCOMPARE(hs01["activeDevice"].toString(), QString());
        QCOMPARE(hs01["seenDevices"].toArray().at(0)["name"].toString(), QStringLiteral("Magic Keyboard"));
    }

    void emptyTreeFindsNothing()
    {
        ScopedTempDir empty;
        const CliOutcome outcome = runPortsmithIn(m_home, {"list", "--sysfs", empty.path()});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QStringLiteral("No USB controllers found.\n"));
    }

    // The machine's own /sys is the default source; on a machine without
    // xHCI controllers (this sandbox) the list says so and nothing fails.
    void defaultSourceIsThisMachine()
    {
        const CliOutcome outcome = runPortsmithIn(m_home, {"list"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
        if (machineHasXHCIController())
            QVERIFY2(!outcome.out.contains(QStringLiteral("No USB controllers found.")), qPrintable(outcome.out));
        else
            QCOMPARE(outcome.out, QStringLiteral("No USB controllers found.\n"));
        ScopedTempDir out;
        QCOMPARE(runPortsmithIn(m_home, {"record", out.filePath(QStringLiteral("own.xml"))}).exitCode, 0);
    }

private:
    ScopedHome m_home;
    ScopedTempDir m_folder;
    SysfsTree m_tree{m_folder.path()};
    ScopedTempDir m_pairedFolder;
    SysfsTree m_pairedTree{m_pairedFolder.path()};
    QString m_pairedUSB1;
    QJsonArray m_controllers;
};

QTEST_GUILESS_MAIN(TestSysfsListing)
#include "tst_sysfslisting.moc"
