/*
 * Feeds property-list documents through recordedRegistryFromBytes and checks what RegistrySnapshot
 * and USBTreeScanner make of the result. One test puts an array at the top level, one overwrites
 * bytes in XML and binary input, and one nests entries close to the depth limit. Documents come
 * from nested builder calls or from a fixture, so no live registry is needed.
 */
#include "Builders.h"
#include "TestSupport.h"
#include "plist/PropertyListReader.h"
#include "registry/RecordedRegistry.h"
#include "scan/RegistrySnapshot.h"
#include "scan/USBTreeScanner.h"

#include <QtTest>

using namespace portsmith;
using namespace portsmith::test;

// Recorded registries as the scanner takes them: snapshot names, deep trees
// and damaged files.
class ScanLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void topLevelArrayScansBelowABareRoot()
    {
        const QByteArray xml =
            plistDocument("<array>" + xhciPCIDevice({xhciService({})}) + entry("Other", {}) + "</array>");
        const auto registry = recordedRegistryFromBytes(xml, QStringLiteral("x"));
        const RegistrySnapshot snapshot = RegistrySnapshot::take(*registry);
        QVERIFY(snapshot.root());
        // The array itself is not an entry, so a bare root stands above its two items. With the
        // XHCI service below the PCI device that makes four nodes.
        QCOMPARE(snapshot.root()->className, QStringLiteral("IORegistryEntry"));
        QCOMPARE(snapshot.root()->name, QStringLiteral("IORegistryEntry"));
        QVERIFY(snapshot.root()->properties.isEmpty());
        QCOMPARE(snapshot.root()->children.size(), size_t(2));
        QCOMPARE(snapshot.size(), 4);
        QCOMPARE(USBTreeScanner(registry).scan().size(), 1);
    }

    void damagedBytesNeverCrash_data()
    {
        QTest::addColumn<QByteArray>("whole");
        const QByteArray xml = readFile(fixture(QStringLiteral("scan/fixtures/ports-dictionary.xml")));
        QTest::newRow("XML") << xml;
        QTest::newRow("binary") << binaryConversion(xml);
    }

    // Bytes overwritten at fixed pseudo-random places: each damaged file
    // loads and scans, or is refused with a load error; nothing else.
    void damagedBytesNeverCrash()
    {
        QFETCH(QByteArray, whole);
        QVERIFY(!whole.isEmpty());
        quint32 state = 12345;
        // Unsigned overflow wraps, so each run damages the same places. The byte written comes
        // from higher bits because the low bits of such a generator repeat quickly.
        auto next = [&state] { return state = state * 1103515245u + 12345u; };
        int refused = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray damaged = whole;
            for (int flips = 1 + int(next() % 3); flips > 0; --flips)
                damaged[qsizetype(next() % quint32(damaged.size()))] = char(next() >> 16);
            try {
                USBTreeScanner(recordedRegistryFromBytes(damaged, QStringLiteral("damaged"))).scan();
            } catch (const RegistryLoadError&) {
                ++refused;
            }
        }
        QVERIFY(refused > 0);
    }

    void deepRegistryWithinTheLimitScans()
    {
        // Each registry level takes two property-list levels (entry, children).
        const int levels = maximumPropertyListDepth / 2 - 3;
        QByteArray xml = xhciPCIDevice({xhciService({entry("AppleUSB20XHCIPort", {{"IOName", text("HS01")}})})});
        for (int i = 0; i < levels; ++i)
            xml = entry("IOService", {}, {xml});
        const auto registry = recordedRegistryFromBytes(plistDocument(xml), QStringLiteral("deep"));
        const RegistrySnapshot snapshot = RegistrySnapshot::take(*registry);
        // The wrappers plus the PCI device, the service and the port, for which the 3 was taken
        // off above. A limit of 20 would give 7 wrappers and 10 entries, which use 20
        // property-list levels.
        QCOMPARE(flatten(*snapshot.root()).size(), size_t(levels + 3));
        const USBScanResult result = USBTreeScanner(registry).scan();
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().ports.size(), 1);
    }
};

QTEST_GUILESS_MAIN(ScanLoaderTest)
#include "tst_scanloader.moc"
