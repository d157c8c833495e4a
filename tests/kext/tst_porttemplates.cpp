/*
 * Checks the built-in port templates that stand in for a controller's real ports. The tests follow
 * the lookup in its order: vendor and device ID give a key, the key gives a template with a count
 * and its entries, and the entries become USB port maps. Expected names and numbers are generated
 * by small helpers, independently of the table. Controllers or keys that match nothing must give
 * an empty result at each stage.
 */
#include "Builders.h"
#include "kext/PortTemplates.h"
#include "model/ConnectorType.h"

#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

namespace {

USBControllerMap controller(qint64 vendorID, qint64 deviceID)
{
    return testController(vendorID, deviceID, QStringLiteral("XHC"), QString());
}

// Keeps the order of the entries, as numbersOf does, so comparing the lists also checks the order
// of the table and, taken together, which name belongs to which number.
QStringList namesOf(const QList<USBPortTemplateEntry>& entries)
{
    QStringList names;
    for (const USBPortTemplateEntry& entry : entries)
        names.append(entry.name);
    return names;
}

QList<quint32> numbersOf(const QList<USBPortTemplateEntry>& entries)
{
    QList<quint32> numbers;
    for (const USBPortTemplateEntry& entry : entries)
        numbers.append(entry.portNumber);
    return numbers;
}

// "HS01".."HS14" style runs, written out the long way to check the table against.
QStringList run(const QString& prefix, int last)
{
    QStringList names;
    for (int i = 1; i <= last; ++i)
        names.append(prefix + QString::asprintf("%02d", i));
    return names;
}

// Both ends are included, so range(1, 14) + range(17, 26) gives 24 numbers with 15 and 16 missing.
QList<quint32> range(quint32 first, quint32 last)
{
    QList<quint32> numbers;
    for (quint32 n = first; n <= last; ++n)
        numbers.append(n);
    return numbers;
}

} // namespace

class TestPortTemplates : public QObject {
    Q_OBJECT

private slots:
    void templateKey_data()
    {
        QTest::addColumn<qint64>("vendorID");
        QTest::addColumn<qint64>("deviceID");
        QTest::addColumn<QString>("key"); // empty: no template

        // 9DED fits both 9dxx and 9xxx, and the narrower pattern must win. The next row does the
        // same for an exact key: 9CB1 also fits 9xxx. Matching the broad pattern first would break
        // both.
        QTest::newRow("9ded wildcard 9dxx") << qint64(0x8086) << qint64(0x9DED) << "8086_9dxx";
        QTest::newRow("9cb1 exact before 9xxx") << qint64(0x8086) << qint64(0x9CB1) << "8086_9cb1";
        QTest::newRow("9c31 wildcard 9xxx") << qint64(0x8086) << qint64(0x9C31) << "8086_9xxx";
        QTest::newRow("8c31 wildcard 8xxx") << qint64(0x8086) << qint64(0x8C31) << "8086_8xxx";
        QTest::newRow("7e7d wildcard 7exx") << qint64(0x8086) << qint64(0x7E7D) << "8086_7exx";
        QTest::newRow("a36d exact") << qint64(0x8086) << qint64(0xA36D) << "8086_a36d";
        QTest::newRow("a3af exact") << qint64(0x8086) << qint64(0xA3AF) << "8086_a3af";
        QTest::newRow("02ed exact") << qint64(0x8086) << qint64(0x02ED) << "8086_02ed";
        QTest::newRow("1e31 exact") << qint64(0x8086) << qint64(0x1E31) << "8086_1e31";
        QTest::newRow("7f6e exact") << qint64(0x8086) << qint64(0x7F6E) << "8086_7f6e";
        QTest::newRow("a87d exact") << qint64(0x8086) << qint64(0xA87D) << "8086_a87d";
        // These rows guard against matching too widely: A36E is one above the exact key a36d, and
        // 7D00 lies just outside 7exx.
        QTest::newRow("intel 15ec none") << qint64(0x8086) << qint64(0x15EC) << "";
        QTest::newRow("intel a36e none") << qint64(0x8086) << qint64(0xA36E) << "";
        QTest::newRow("intel 7dxx none") << qint64(0x8086) << qint64(0x7D00) << "";
        QTest::newRow("asmedia 3241") << qint64(0x1B21) << qint64(0x3241) << "1b21_3241";
        QTest::newRow("asmedia 2142 none") << qint64(0x1B21) << qint64(0x2142) << "";
        // The device ID has a template under vendor 8086, so a lookup that ignored the vendor
        // would wrongly find one.
        QTest::newRow("other vendor with intel device") << qint64(0x1022) << qint64(0xA36D) << "";
        QTest::newRow("no ids") << qint64(0) << qint64(0) << "";
    }

    void templateKey()
    {
        QFETCH(qint64, vendorID);
        QFETCH(qint64, deviceID);
        QFETCH(QString, key);
        const std::optional<QString> found = legacyUSBPortTemplateKey(controller(vendorID, deviceID));
        if (key.isEmpty()) {
            // If a key turns up where none is expected, value_or puts it into the failure message.
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            // A failed QVERIFY returns from the test, so the empty optional is not dereferenced on
            // the next line.
            QVERIFY(found);
            QCOMPARE(*found, key);
            // Ties the two lookups together: a pattern added to the key matching without an entry
            // in the template table fails here.
            QVERIFY2(legacyUSBPortTemplate(key), "every key a controller can get has a template");
        }
    }

    void templateContents_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<quint32>>("numbers");

        // Fourteen ports numbered 1 to 14 and ten numbered 17 to 26 make 24 entries, while the
        // count is 26. The fourteen keys listed below must all give this same content.
        const QStringList t1Names = run("HS", 14) + run("SS", 10);
        const QList<quint32> t1Numbers = range(1, 14) + range(17, 26);
        for (const char* key :
             {"8086_06ed", "8086_43ed", "8086_51ed", "8086_7a60", "8086_7ae0", "8086_7exx", "8086_7f6e", "8086_a0ed",
              "8086_a12f", "8086_a1af", "8086_a2af", "8086_a36d", "8086_a3af", "8086_a87d"})
            QTest::newRow(key) << QString::fromLatin1(key) << 26u << t1Names << t1Numbers;
        // The count is stored separately and cannot be worked out from the entries. T2 has 14
        // entries ending at number 16 with a count of 16, but T3 also ends at 16 and has a count
        // of 18, and T9 has four entries and a count of 8.
        QTest::newRow("T2") << "8086_02ed" << 16u << run("HS", 10) + run("SS", 4) << range(1, 10) + range(13, 16);
        QTest::newRow("T3") << "8086_34ed" << 18u << run("HS", 12) + run("SS", 4) << range(1, 12) + range(13, 16);
        QTest::newRow("T4") << "8086_8xxx" << 21u << run("HS", 14) + run("SS", 6) << range(1, 14) + range(16, 21);
        QTest::newRow("T5") << "8086_9cb1" << 15u << run("HS", 11) + run("SS", 4) << range(1, 11) + range(12, 15);
        QTest::newRow("T6") << "8086_9dxx" << 18u << run("HS", 10) + run("SS", 6) << range(1, 10) + range(13, 18);
        QTest::newRow("T7") << "8086_9xxx" << 13u << run("HS", 9) + run("SS", 4) << range(1, 9) + range(10, 13);
        QTest::newRow("T8") << "8086_1e31" << 8u << run("HS", 4) + run("SS", 4) << range(1, 4) + range(5, 8);
        QTest::newRow("T9") << "1b21_3241" << 8u << QStringList{"HSS01", "HSS02", "SSS01", "SSS02"} << range(1, 4);
    }

    void templateContents()
    {
        QFETCH(QString, key);
        QFETCH(quint32, count);
        QFETCH(QStringList, names);
        QFETCH(QList<quint32>, numbers);
        const std::optional<USBPortTemplate> found = legacyUSBPortTemplate(key);
        QVERIFY(found);
        QCOMPARE(found->count, count);
        QCOMPARE(namesOf(found->entries), names);
        QCOMPARE(numbersOf(found->entries), numbers);
        for (const USBPortTemplateEntry& entry : found->entries)
            QCOMPARE(entry.connector, connector::usb3);
    }

    void unknownKeysHaveNoTemplate_data()
    {
        // Keys are compared exactly, with no change of case and no trimming. Callers should pass
        // what legacyUSBPortTemplateKey returns, which is in lower case.
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << "";
        QTest::newRow("upper case") << "8086_A36D";
        QTest::newRow("unlisted") << "8086_15ec";
        QTest::newRow("with space") << "8086_a36d ";
    }

    void unknownKeysHaveNoTemplate()
    {
        QFETCH(QString, key);
        QVERIFY(!legacyUSBPortTemplate(key));
    }

    void templatePortsOfT1()
    {
        USBControllerMap c = controller(0x8086, 0xA36D);
        const QList<USBPortMap> ports = legacyUSBPortTemplatePorts(c);
        // Comes before the indexed access below, because a failure here ends the test before at()
        // could go out of range.
        QCOMPARE(ports.size(), 24);
        QCOMPARE(ports.first().name, QStringLiteral("HS01"));
        QCOMPARE(ports.first().portData, QByteArray::fromHex("01000000"));
        // The HS ports fill positions 0 to 13, so position 13 holds number 14, or 0e. Position 14
        // jumps to 17, or 11, which shows that the data comes from the entry's number and not from
        // its place in the list.
        QCOMPARE(ports.at(13).portData, QByteArray::fromHex("0e000000"));
        QCOMPARE(ports.at(14).name, QStringLiteral("SS01"));
        QCOMPARE(ports.at(14).portData, QByteArray::fromHex("11000000"));
        QCOMPARE(ports.last().portData, QByteArray::fromHex("1a000000"));
        // The stable ID ends in the port data as hex, so changing how port numbers are encoded
        // would also change these IDs.
        QVERIFY(usbPortStableID(c, ports.last()).endsWith(QLatin1String("|1a000000")));
        for (const USBPortMap& port : ports) {
            // The fixed location text identifies ports that came from a template. Device and
            // comment stay empty because a template knows nothing about what is plugged in.
            QCOMPARE(port.location, QStringLiteral("template"));
            QCOMPARE(port.connector, connector::usb3);
            QVERIFY(port.activeDevice.isEmpty());
            QVERIFY(port.comment.isEmpty());
        }
    }

    void templatePortsOfAsmedia()
    {
        const QList<USBPortMap> ports = legacyUSBPortTemplatePorts(controller(0x1B21, 0x3241));
        QCOMPARE(ports.size(), 4);
        QCOMPARE(ports.at(2).name, QStringLiteral("SSS01"));
        // Position 2 is the third entry, and the numbers of this template run from 1 to 4 without
        // a gap, so its data is 03000000.
        QCOMPARE(ports.at(2).portData, QByteArray::fromHex("03000000"));
    }

    void noTemplateGivesNoPorts()
    {
        // Having no template is a normal outcome, reported as an empty list, so callers need no
        // separate check before going through the ports.
        QVERIFY(legacyUSBPortTemplatePorts(controller(0x8086, 0x15EC)).isEmpty());
        QVERIFY(legacyUSBPortTemplatePorts(controller(0x1B21, 0x2142)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPortTemplates)
#include "tst_porttemplates.moc"
