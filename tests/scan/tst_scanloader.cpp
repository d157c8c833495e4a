#include "RegistryXml.h"
#include "TestSupport.h"

#include "scan/NativeUSBNode.h"
#include "support/PropertyListReader.h"
#include "scan/RecordedRegistry.h"
#include "scan/USBTreeScanner.h"

#include <QtTest>


#include <limits>

using namespace portsmith;
using namespace portsmith::test;

Q_DECLARE_METATYPE(portsmith::RegistryValue)

namespace {

// A binary property list made by hand from encoded objects, one-byte
// offsets and references; object 0 is the top.
QByteArray handMadeBinary(const QList<QByteArray>& objects)
{
    QByteArray out = "bplist00";
    QByteArray offsets;
    for (const QByteArray& object : objects) {
        offsets.append(char(out.size()));
        out.append(object);
    }
    const qsizetype tableOffset = out.size();
    out.append(offsets);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = char(objects.size());
    trailer[31] = char(tableOffset);
    return out + trailer;
}

QByteArray asciiObject(const QByteArray& text) { return char(0x50 | text.size()) + text; }

// A one-entry dictionary {"v": object 2}: the objects to pass to handMadeBinary.
QList<QByteArray> dictionaryWith(const QByteArray& valueObject)
{
    return {QByteArray::fromHex("d10102"), asciiObject("v"), valueObject};
}

RegistryValue valueOf(const RegistryValue& top)
{
    const RegistryDictionary* map = top.asDictionary();
    if (!map)
        return {};
    const RegistryValue* value = map->find(u"v");
    return value ? *value : RegistryValue();
}

RegistryValue readXmlValue(const QByteArray& valueXml)
{
    return valueOf(readPropertyList(plistDocument("<dict><key>v</key>" + valueXml + "</dict>")));
}

QString loadError(const QString& path)
{
    try {
        loadRecordedRegistry(path);
    } catch (const RegistryLoadError& error) {
        return error.errorDescription();
    }
    return {};
}

QString loadErrorOf(const QByteArray& bytes)
{
    try {
        recordedRegistryFromBytes(bytes, QStringLiteral("test.plist"));
    } catch (const RegistryLoadError& error) {
        return error.errorDescription();
    }
    return {};
}

QByteArray nestedDictionaries(int depth)
{
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < depth; ++i) {
        open += "<dict><key>k</key>";
        close += "</dict>";
    }
    return plistDocument(open + "<string>x</string>" + close);
}

} // namespace

class ScanLoaderTest : public QObject {
    Q_OBJECT

private slots:
    void entriesClassesAndPropertyMaps()
    {
        const QByteArray xml = plistDocument(entry("IORegistryEntry",
            {{"IORegistryEntryName", text("Root")}, {"IORegistryEntryID", integer(4294967296LL)},
             {"IORegistryEntryLocation", text("0")}, {"IOObjectRetainCount", integer(5)},
             {"IOServiceState", integer(30)}, {"IOServiceBusyState", integer(0)},
             {"IOServiceBusyTime", integer(123)}, {"IOObjectInheritance", text("IOService")},
             {"IOKitBuildVersion", text("Darwin")}, {"IORegistryEntryNameX", text("kept")}},
            {entry("First", {{"IOName", text("a")}}), text("not an entry"), entry("Second", {})}));
        const auto registry = recordedRegistryFromBytes(xml, QStringLiteral("x"));
        const RegistryEntryHandle root = registry->rootEntry();
        QVERIFY(root);
        QCOMPARE(registry->className(root), std::optional<QString>(QStringLiteral("IORegistryEntry")));
        const RegistryDictionary properties = registry->properties(root).value();
        QStringList keys;
        for (const RegistryDictionaryEntry& item : properties.entries())
            keys << item.key;
        QCOMPARE(keys, (QStringList{"IOKitBuildVersion", "IORegistryEntryNameX"}));
        const auto children = registry->children(root).value();
        QCOMPARE(children.size(), size_t(2));
        QCOMPARE(registry->className(children[0]).value(), QStringLiteral("First"));
        QCOMPARE(*registry->properties(children[0])->find(u"IOName")->asText(), QStringLiteral("a"));
        QCOMPARE(registry->className(children[1]).value(), QStringLiteral("Second"));
        QVERIFY(registry->children(children[1])->empty());
    }

    void singleChildDictionaryAndMissingClass()
    {
        const QByteArray xml = plistDocument(
            "<dict><key>IORegistryEntryChildren</key>" + entry("Only", {}) + "</dict>");
        const auto registry = recordedRegistryFromBytes(xml, QStringLiteral("x"));
        const RegistryEntryHandle root = registry->rootEntry();
        QVERIFY(!registry->className(root).has_value());
        const auto children = registry->children(root).value();
        QCOMPARE(children.size(), size_t(1));
        QCOMPARE(registry->className(children[0]).value(), QStringLiteral("Only"));
    }

    void topLevelArrayGetsABareRoot()
    {
        const QByteArray xml = plistDocument("<array>" + xhciPCIDevice({xhciService({})}) + entry("Other", {}) + "</array>");
        const auto registry = recordedRegistryFromBytes(xml, QStringLiteral("x"));
        const RegistrySnapshot snapshot = RegistrySnapshot::take(*registry);
        QVERIFY(snapshot.root());
        QCOMPARE(snapshot.root()->className, QStringLiteral("IORegistryEntry"));
        QCOMPARE(snapshot.root()->name, QStringLiteral("IORegistryEntry"));
        QVERIFY(snapshot.root()->properties.isEmpty());
        QCOMPARE(snapshot.root()->children.size(), size_t(2));
        QCOMPARE(snapshot.size(), 4);
        QCOMPARE(USBTreeScanner(registry).scan().size(), 1);
    }

    void xmlValues_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<RegistryValue>("expected");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("text") << QByteArray("<string>XHC</string>") << RegistryValue::text("XHC");
        QTest::newRow("empty text") << QByteArray("<string/>") << RegistryValue::text(QString());
        QTest::newRow("entities") << QByteArray("<string>a&lt;b&gt;&amp;&quot;&apos;&#65;&#x42;&#xe9;</string>")
                                  << RegistryValue::text(QStringLiteral("a<b>&\"'AB\u00e9"));
        QTest::newRow("CDATA") << QByteArray("<string>x<![CDATA[<y>&]]>z</string>")
                               << RegistryValue::text(QStringLiteral("x<y>&z"));
        QTest::newRow("UTF-8") << QByteArray("<string>Gr\xc3\xbc\xc3\x9f</string>")
                               << RegistryValue::text(QStringLiteral("Gr\u00fc\u00df"));
        QTest::newRow("bytes") << QByteArray("<data>\n\tMAMM\n\tAA==\n</data>")
                               << RegistryValue::bytes(QByteArray::fromHex("30030c00"));
        QTest::newRow("empty bytes") << QByteArray("<data></data>") << RegistryValue::bytes(QByteArray());
        QTest::newRow("integer") << QByteArray("<integer>42</integer>") << RegistryValue::integer(42);
        QTest::newRow("negative") << QByteArray("<integer>-7</integer>") << RegistryValue::integer(-7);
        QTest::newRow("hexadecimal") << QByteArray("<integer>0x1F</integer>") << RegistryValue::integer(31);
        QTest::newRow("largest") << ("<integer>" + QByteArray::number(max) + "</integer>") << RegistryValue::integer(max);
        QTest::newRow("smallest") << ("<integer>" + QByteArray::number(min) + "</integer>") << RegistryValue::integer(min);
        QTest::newRow("just beyond") << QByteArray("<integer>9223372036854775808</integer>") << RegistryValue();
        QTest::newRow("unsigned 64-bit maximum") << QByteArray("<integer>18446744073709551615</integer>")
                                                 << RegistryValue();
        QTest::newRow("true") << QByteArray("<true/>") << RegistryValue::integer(1);
        QTest::newRow("false") << QByteArray("<false/>") << RegistryValue::integer(0);
        QTest::newRow("real") << QByteArray("<real>1.5</real>") << RegistryValue();
        QTest::newRow("date") << QByteArray("<date>2024-01-01T00:00:00Z</date>") << RegistryValue();
        QTest::newRow("empty dictionary") << QByteArray("<dict/>") << RegistryValue::dictionary({});
        QTest::newRow("array") << QByteArray("<array><integer>1</integer><string>a</string><array/></array>")
                               << RegistryValue::array(RegistryArray({RegistryValue::integer(1), RegistryValue::text("a"),
                                                                      RegistryValue::array({})}));
        QTest::newRow("repeated key keeps its place, takes the last value")
            << QByteArray("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
                          "<key>a</key><integer>3</integer></dict>")
            << RegistryValue::dictionary(RegistryDictionary({{"a", RegistryValue::integer(3)},
                                                             {"b", RegistryValue::integer(2)}}));
    }

    void xmlValues()
    {
        QFETCH(QByteArray, xml);
        QFETCH(RegistryValue, expected);
        QVERIFY(readXmlValue(xml) == expected);
    }

    void binaryValues_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<RegistryValue>("expected");
        QTest::newRow("one byte") << QByteArray::fromHex("10ff") << RegistryValue::integer(255);
        QTest::newRow("four bytes") << QByteArray::fromHex("12ffffffff") << RegistryValue::integer(0xFFFFFFFFLL);
        QTest::newRow("eight bytes negative") << QByteArray::fromHex("13fffffffffffffff9") << RegistryValue::integer(-7);
        QTest::newRow("sixteen bytes in range")
            << QByteArray::fromHex("1400000000000000007fffffffffffffff")
            << RegistryValue::integer(std::numeric_limits<qint64>::max());
        QTest::newRow("sixteen bytes negative") << QByteArray::fromHex("14fffffffffffffffffffffffffffffff9")
                                                << RegistryValue::integer(-7);
        QTest::newRow("sixteen bytes beyond") << QByteArray::fromHex("1400000000000000008000000000000000")
                                              << RegistryValue();
        QTest::newRow("unsigned maximum") << QByteArray::fromHex("140000000000000000ffffffffffffffff")
                                          << RegistryValue();
        QTest::newRow("true") << QByteArray::fromHex("09") << RegistryValue::integer(1);
        QTest::newRow("false") << QByteArray::fromHex("08") << RegistryValue::integer(0);
        QTest::newRow("real") << QByteArray::fromHex("233ff8000000000000") << RegistryValue();
        QTest::newRow("date") << QByteArray::fromHex("330000000000000000") << RegistryValue();
        QTest::newRow("UID") << QByteArray::fromHex("8001") << RegistryValue();
        QTest::newRow("bytes") << QByteArray::fromHex("4430030c00") << RegistryValue::bytes(QByteArray::fromHex("30030c00"));
        QTest::newRow("long count") << (QByteArray::fromHex("4f1010") + QByteArray(16, 'x'))
                                    << RegistryValue::bytes(QByteArray(16, 'x'));
        QTest::newRow("UTF-16") << QByteArray::fromHex("62004700fc") << RegistryValue::text(QStringLiteral("G\u00fc"));
    }

    void binaryValues()
    {
        QFETCH(QByteArray, object);
        QFETCH(RegistryValue, expected);
        QVERIFY(valueOf(readPropertyList(handMadeBinary(dictionaryWith(object)))) == expected);
    }

    void binaryConversionReadsAlike()
    {
        const QByteArray xml = readFile(fixture(QStringLiteral("scan/fixtures/intel-controller.xml")));
        const QByteArray binary = binaryConversion(xml);
        QVERIFY(binary.startsWith("bplist00"));
        const RegistryValue fromXml = readPropertyList(xml);
        QVERIFY(fromXml.asDictionary());
        QVERIFY(readPropertyList(binary) == fromXml);
    }

    void sharedBinaryObjectsAreNoCycle()
    {
        // Both values reference one array object.
        const QByteArray bytes = handMadeBinary({QByteArray::fromHex("d201020303"), asciiObject("a"), asciiObject("b"),
                                                 QByteArray::fromHex("a104"), QByteArray::fromHex("1005")});
        const RegistryValue top = readPropertyList(bytes);
        const RegistryValue expected = RegistryValue::array(RegistryArray({RegistryValue::integer(5)}));
        QVERIFY(*top.asDictionary()->find(u"a") == expected);
        QVERIFY(*top.asDictionary()->find(u"b") == expected);
    }

    void fileErrors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        QTest::newRow("white space") << QByteArray(" \n\t") << "the file is empty";
        QTest::newRow("plain text") << QByteArray("hello") << "not a readable property list";
        QTest::newRow("JSON") << QByteArray("{\"IOObjectClass\": \"x\"}") << "not a readable property list";
        QTest::newRow("unknown element") << plistDocument("<dict><key>a</key><thing/></dict>") << "unknown element <thing>";
        QTest::newRow("key without value") << plistDocument("<dict><key>a</key></dict>") << "has no value";
        QTest::newRow("value without key") << plistDocument("<dict><string>a</string></dict>") << "where a <key> was expected";
        QTest::newRow("mismatched close") << plistDocument("<dict></array>") << "does not close <dict>";
        QTest::newRow("bad integer") << plistDocument("<integer>12abc</integer>") << "holds no integer";
        // Beyond what a faithful reader can hold, so the file is refused rather than read in part.
        QTest::newRow("integer just below the signed range")
            << plistDocument("<integer>-9223372036854775809</integer>") << "holds no integer in range";
        QTest::newRow("integer far beyond the unsigned range")
            << plistDocument("<integer>123456789012345678901234567890</integer>") << "holds no integer in range";
        QTest::newRow("bad base64") << plistDocument("<data>@@@@</data>") << "holds no valid base64";
        QTest::newRow("unknown entity") << plistDocument("<string>&nbsp;</string>") << "unknown entity";
        QTest::newRow("content after the end") << (plistDocument("<dict/>") + "<dict/>") << "content after </plist>";
        QTest::newRow("line number") << QByteArray("<plist>\n<dict>\n<foo/>\n</dict></plist>") << "line 3:";
        QTest::newRow("a text at the top") << plistDocument("<string>x</string>") << "no registry entry at the top";
        QTest::newRow("an empty array") << plistDocument("<array/>") << "no registry entry at the top";
        QTest::newRow("an array of texts") << plistDocument("<array><string>x</string></array>")
                                           << "no registry entry at the top";
        QTest::newRow("binary header only") << QByteArray("bplist00") << "truncated";
        QTest::newRow("binary, offset table out of range")
            << (QByteArray("bplist00") + QByteArray::fromHex("d0") + QByteArray::fromHex("08")
                + QByteArray::fromHex("0000000000000101" "0000000000000001" "0000000000000000" "00000000000000ff"))
            << "truncated or damaged";
        QTest::newRow("binary, reference out of range")
            << handMadeBinary({QByteArray::fromHex("a109")}) << "truncated or damaged";
        QTest::newRow("binary, object beyond the end")
            << handMadeBinary({QByteArray::fromHex("4f10ff")}) << "truncated or damaged";
        QTest::newRow("binary, key that is no text")
            << handMadeBinary({QByteArray::fromHex("d10101"), QByteArray::fromHex("1001")}) << "key is not a string";
        QTest::newRow("binary, a cycle")
            << handMadeBinary({QByteArray::fromHex("a101"), QByteArray::fromHex("a100")}) << "contains itself";
        QTest::newRow("binary, unknown marker") << handMadeBinary({QByteArray::fromHex("e0")}) << "truncated or damaged";
        // Strings of type 7 are no part of the format we read; lists written as XML never hold them.
        QTest::newRow("binary, UTF-8 string object")
            << handMadeBinary(dictionaryWith(QByteArray::fromHex("73c3a961"))) << "unsupported type";
    }

    void fileErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("registry.plist"));
        QVERIFY(writeFile(path, content));
        const QString message = loadError(path);
        QVERIFY2(message.startsWith(QStringLiteral("Cannot load the recorded registry \"%1\": ").arg(path)),
                 qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }

    void missingFileAndFolder()
    {
        ScopedTempDir dir;
        const QString missing = dir.filePath(QStringLiteral("nothing.xml"));
        QCOMPARE(loadError(missing),
                 QStringLiteral("Cannot load the recorded registry \"%1\": the file does not exist.").arg(missing));
        QCOMPARE(loadError(dir.path()),
                 QStringLiteral("Cannot load the recorded registry \"%1\": it is a folder, not a file.").arg(dir.path()));
    }

    void unreadableFile()
    {
        ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.xml"));
        QVERIFY(writeFile(path, plistDocument("<dict/>")));
        QFile::setPermissions(path, QFileDevice::Permissions());
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("this user reads files regardless of their permissions");
        QVERIFY(loadError(path).contains(QStringLiteral("the file cannot be opened")));
    }

    void truncatedAnywhere_data()
    {
        QTest::addColumn<QByteArray>("whole");
        QTest::newRow("XML") << readFile(fixture(QStringLiteral("scan/fixtures/equal-ids.xml")));
        QTest::newRow("binary")
            << binaryConversion(readFile(fixture(QStringLiteral("scan/fixtures/intel-controller.xml"))));
    }

    void truncatedAnywhere()
    {
        QFETCH(QByteArray, whole);
        QVERIFY(whole.size() > 2000);
        QVERIFY(loadErrorOf(whole).isEmpty());
        const qsizetype complete = whole.trimmed().size();
        for (qsizetype cut = 0; cut < complete; ++cut) {
            const QString message = loadErrorOf(whole.left(cut));
            if (!message.startsWith(QStringLiteral("Cannot load the recorded registry \"test.plist\": ")))
                QFAIL(qPrintable(QStringLiteral("cut at %1 of %2 loaded: \"%3\"").arg(cut).arg(whole.size()).arg(message)));
        }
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

    void deepNestingIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray deep = nestedDictionaries(100000);
        QTest::newRow("XML") << deep;
        // Binary: 100,000 arrays, each holding the next (three-byte offsets and references).
        const int count = 100000;
        QByteArray objects;
        QList<quint32> offsets;
        for (int i = 0; i < count; ++i) {
            offsets << quint32(8 + objects.size());
            if (i + 1 < count) {
                objects.append(char(0xA1));
                objects.append(char(((i + 1) >> 16) & 0xFF));
                objects.append(char(((i + 1) >> 8) & 0xFF));
                objects.append(char((i + 1) & 0xFF));
            } else {
                objects.append(char(0xA0));
            }
        }
        QByteArray binary = "bplist00" + objects;
        const quint32 table = quint32(binary.size());
        for (quint32 offset : offsets) {
            binary.append(char((offset >> 16) & 0xFF));
            binary.append(char((offset >> 8) & 0xFF));
            binary.append(char(offset & 0xFF));
        }
        QByteArray trailer(32, '\0');
        trailer[6] = 3;
        trailer[7] = 3;
        for (int i = 0; i < 4; ++i) {
            trailer[15 - i] = char((quint32(count) >> (8 * i)) & 0xFF);
            trailer[31 - i] = char((table >> (8 * i)) & 0xFF);
        }
        QTest::newRow("binary") << binary + trailer;
    }

    void deepNestingIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(loadErrorOf(bytes).contains(QStringLiteral("values nested deeper than %1 levels").arg(maximumPropertyListDepth)));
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
        QCOMPARE(flatten(*snapshot.root()).size(), size_t(levels + 3));
        const USBScanResult result = USBTreeScanner(registry).scan();
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().ports.size(), 1);
    }

    void largeFileLoads()
    {
        // 50 MB in one property of one entry.
        const QByteArray blob(37 * 1024 * 1024, '\x5a');
        const QByteArray xml = plistDocument(entry("IORegistryEntry", {{"blob", data(blob)}}));
        QVERIFY(xml.size() > 50 * 1000 * 1000);
        ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("large.xml"));
        QVERIFY(writeFile(path, xml));
        const auto registry = loadRecordedRegistry(path);
        const RegistryDictionary properties = registry->properties(registry->rootEntry()).value();
        QCOMPARE(properties.find(u"blob")->asBytes()->size(), blob.size());
        QVERIFY(USBTreeScanner(registry).scan().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ScanLoaderTest)
#include "tst_scanloader.moc"
