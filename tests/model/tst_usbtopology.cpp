#include "Builders.h"
#include "model/CollectorError.h"
#include "model/ConnectorType.h"
#include "model/UsbTopology.h"

#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

class TestUsbTopology : public QObject {
    Q_OBJECT

private:
    static USBControllerMap intelXhc()
    {
        USBControllerMap controller = testController(0x8086, 0xA36D, QStringLiteral("XHC"), QStringLiteral("14"));
        controller.providerClass = QStringLiteral("AppleUSBXHCISPT");
        controller.usbDeviceName = QStringLiteral("Intel Cannon Lake");
        return controller;
    }

    static USBPortMap port(const QString& name, const QByteArray& data, const QString& location = QStringLiteral("L"))
    {
        USBPortMap p = testPort(name, data.toHex());
        p.location = location;
        return p;
    }

private slots:
    void identifiersOfTheExample()
    {
        const USBControllerMap controller = intelXhc();
        const USBPortMap hs01 = port(QStringLiteral("HS01"), QByteArray::fromHex("01000000"));
        QCOMPARE(controller.stableID(), QStringLiteral("8086:a36d|XHC|14|pci8086,a36d"));
        QCOMPARE(usbPortStableID(controller, hs01), QStringLiteral("8086:a36d|XHC|14|HS01|01000000"));
        QCOMPARE(hs01.stableID(), QStringLiteral("HS01|L|01000000"));
    }

    void portIdentifierIgnoresWhatChangesOnHotplug()
    {
        USBControllerMap controller = intelXhc();
        USBPortMap before = port(QStringLiteral("SS01"), QByteArray::fromHex("11000000"));
        USBPortMap after = before;
        after.activeDevice = QStringLiteral("Keyboard");
        after.connector = connector::internal;
        after.location = QStringLiteral("elsewhere");
        after.comment = QStringLiteral("note");
        const QString id = usbPortStableID(controller, before);
        controller.providerClass = QStringLiteral("Other");
        controller.usbDeviceName.clear();
        controller.ioNameMatch = QStringLiteral("changed");
        QCOMPARE(usbPortStableID(controller, after), id);
    }

    void zeroIdsAndEmptyPortData()
    {
        USBControllerMap controller;
        const USBPortMap empty = port(QStringLiteral("HS01"), {});
        QCOMPARE(controller.stableID(), QStringLiteral("0000:0000|||"));
        QVERIFY(usbPortStableID(controller, empty).startsWith(QStringLiteral("0000:0000|")));
        QVERIFY(usbPortStableID(controller, empty).endsWith(QLatin1Char('|')));
        QCOMPARE(usbPortNumber({}), 0u);
    }

    void partsAreNotEscaped()
    {
        USBControllerMap controller = intelXhc();
        controller.name = QStringLiteral("X|Y");
        QCOMPARE(controller.stableID(), QStringLiteral("8086:a36d|X|Y|14|pci8086,a36d"));
    }

    void wideIdsKeepAllDigits()
    {
        QCOMPARE(pciIdText(0x12345, 0x1), QStringLiteral("12345:0001"));
        QCOMPARE(hexField(0xab, 4, true), QStringLiteral("00AB"));
    }

    void portNumberAndHex_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("number");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << QByteArray() << 0u << QString();
        QTest::newRow("two bytes") << QByteArray::fromHex("0500") << 5u << QStringLiteral("0500");
        QTest::newRow("six bytes") << QByteArray::fromHex("01000000ffff") << 1u << QStringLiteral("01000000ffff");
        QTest::newRow("high byte") << QByteArray::fromHex("000000ff") << 0xFF000000u << QStringLiteral("000000ff");
        QTest::newRow("one byte") << QByteArray::fromHex("1a") << 26u << QStringLiteral("1a");
        QTest::newRow("five bytes") << QByteArray::fromHex("010000ffff") << 0xFF000001u << QStringLiteral("010000ffff");
    }

    void portNumberAndHex()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, number);
        QFETCH(QString, hex);
        QCOMPARE(usbPortNumber(data), number);
        QCOMPARE(portDataHex(data), hex);
    }

    void littleEndianEncoding()
    {
        QCOMPARE(littleEndianPortData(26), QByteArray::fromHex("1a000000"));
        QCOMPARE(littleEndianPortData(0x04030201), QByteArray::fromHex("01020304"));
        QCOMPARE(usbPortNumber(littleEndianPortData(0xDEADBEEF)), 0xDEADBEEFu);
    }

    void samePortTwiceSharesItsIdentifier()
    {
        const USBControllerMap controller = intelXhc();
        const USBPortMap a = port(QStringLiteral("HS01"), QByteArray::fromHex("01000000"), QStringLiteral("1"));
        const USBPortMap b = port(QStringLiteral("HS01"), QByteArray::fromHex("01000000"), QStringLiteral("2"));
        QCOMPARE(usbPortStableID(controller, a), usbPortStableID(controller, b));
    }

    void connectorLabels_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << QStringLiteral("USB2");
        QTest::newRow("3") << qint64(3) << QStringLiteral("USB3");
        QTest::newRow("9") << qint64(9) << QStringLiteral("Type-C+Sw");
        QTest::newRow("10") << qint64(10) << QStringLiteral("Type-C");
        QTest::newRow("255") << qint64(255) << QStringLiteral("Internal");
        QTest::newRow("other") << qint64(7) << QString();
    }

    void connectorLabels()
    {
        QFETCH(qint64, code);
        QFETCH(QString, label);
        QCOMPARE(connectorLabel(code), label);
    }

    void connectorChoicesInPickerOrder()
    {
        QList<qint64> codes;
        for (const ConnectorChoice& choice : connectorChoices())
            codes.append(choice.code);
        QCOMPARE(codes, (QList<qint64>{0, 3, 9, 10, 255}));
    }

    void errorDescriptionIsTheMessage()
    {
        const QString message = QStringLiteral("Command failed: /bin/x a\nout");
        const CollectorError failed = CollectorError::operationFailed(message);
        QCOMPARE(failed.errorDescription(), message);
        QCOMPARE(failed.kind(), CollectorError::Kind::OperationFailed);
        QCOMPARE(errorDescription(failed), message);
        QCOMPARE(QString::fromUtf8(failed.what()), message);
        const CollectorError missing = CollectorError::missingTool(QStringLiteral("no ditto"));
        QCOMPARE(missing.kind(), CollectorError::Kind::MissingTool);
        QCOMPARE(errorDescription(missing), QStringLiteral("no ditto"));
        QCOMPARE(errorDescription(PlatformError(QStringLiteral("disk full"))), QStringLiteral("disk full"));
    }
};

QTEST_GUILESS_MAIN(TestUsbTopology)
#include "tst_usbtopology.moc"
