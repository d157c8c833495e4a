#include "plist/PlistHandle.h"
#include "support/ProcessRunner.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <plist/plist.h>

#include <bit>
#include <memory>

using namespace portsmith;

namespace {

const QString tool = QStringLiteral(PORTSMITH_TEST_TOOL_PLUTIL);

// Owner, group and others; the "user" bits depend on who runs the test.
const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::WriteOther | QFileDevice::ExeOther;

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Separate channels here, to see which one the tool uses for what.
ToolRun runTool(const QStringList& args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

using Plist = PlistHandle;

QByteArray toBinary(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    const QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return result;
}

QByteArray toXml(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &bytes, &length);
    const QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_xml_free(bytes);
    return result;
}

Plist fromXml(const QByteArray& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    return Plist(root);
}

// One of each kind of value, nested.
Plist sampleTree()
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "string", plist_new_string("Grüße <&> \"q\" 😀"));
    plist_dict_set_item(root, "int", plist_new_uint(42));
    plist_dict_set_item(root, "negative", plist_new_uint(static_cast<uint64_t>(-7)));
    plist_dict_set_item(root, "real", plist_new_real(1.5));
    plist_dict_set_item(root, "bool", plist_new_bool(1));
    plist_dict_set_item(root, "data", plist_new_data("\x00\x01\xff", 3));
    plist_dict_set_item(root, "date", plist_new_date(1000, 0));
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_uint(1));
    plist_array_append_item(array, plist_new_string("two"));
    plist_array_append_item(array, plist_new_dict());
    plist_dict_set_item(root, "array", array);
    return Plist(root);
}

QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}

// A binary list put together object by object, for shapes no writer makes.
QByteArray binaryList(const QList<QByteArray>& objects, quint64 top = 0, int refSize = 1)
{
    QByteArray bytes = "bplist00";
    QList<qsizetype> offsets;
    for (const QByteArray& object : objects) {
        offsets << bytes.size();
        bytes += object;
    }
    const qsizetype tableOffset = bytes.size();
    for (qsizetype offset : offsets)
        bytes += bigEndian(static_cast<quint64>(offset), 4);
    bytes += QByteArray(6, '\0') + char(4) + char(refSize);
    return bytes + bigEndian(static_cast<quint64>(objects.size()), 8) + bigEndian(top, 8)
        + bigEndian(static_cast<quint64>(tableOffset), 8);
}

QByteArray arrayObject(const QList<quint64>& references, int refSize = 1)
{
    QByteArray object(1, static_cast<char>(0xA0 | references.size()));
    for (quint64 reference : references)
        object += bigEndian(reference, refSize);
    return object;
}

// Objects 0..length-1, each an array holding the next; the last holds `end`.
QList<QByteArray> arrayChain(quint64 first, int length, quint64 end, int refSize)
{
    QList<QByteArray> objects;
    for (int i = 0; i < length; ++i)
        objects << arrayObject({i + 1 < length ? first + i + 1 : end}, refSize);
    return objects;
}

QByteArray withTrailerField(QByteArray list, int at, int width, quint64 value)
{
    list.replace(list.size() - 32 + at, width, bigEndian(value, width));
    return list;
}

const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n";

QByteArray xmlList(const QByteArray& value)
{
    return xmlHead + value + "\n</plist>\n";
}

QByteArray nested(const char* open, const char* close, int depth, const char* inner = "")
{
    return QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth);
}

const QByteArray smallDocument = xmlList("<dict>\n\t<key>name</key>\n\t<array>\n\t\t<integer>1</integer>\n"
                                         "\t\t<string>x</string>\n\t</array>\n</dict>");

} // namespace

class TestPlutil : public QObject {
    Q_OBJECT

private slots:
    void validListsPassLint_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("XML, every kind of value") << toXml(sampleTree().get());
        QTest::newRow("binary, every kind of value") << toBinary(sampleTree().get());
        QTest::newRow("small document") << smallDocument;
        QTest::newRow("byte-order mark before the declaration") << "\xEF\xBB\xBF" + smallDocument;
        QTest::newRow("no declaration, byte-order mark, comments")
            << QByteArray("\xEF\xBB\xBF<!-- head --><plist><!-- a --><dict><key>a</key><!-- b --><string>x<!-- c -->y"
                          "</string></dict></plist><!-- tail -->\n");
        QTest::newRow("empty elements")
            << xmlList("<array><string/><dict/><array/><data/><true/><false/><string></string></array>");
        QTest::newRow("entities and CDATA")
            << xmlList("<string>&lt;&gt;&amp;&quot;&apos;&#65;&#x1F600;<![CDATA[<raw & text>]]></string>");
        QTest::newRow("integers at the edges")
            << xmlList("<array><integer>-9223372036854775808</integer><integer>18446744073709551615</integer>"
                       "<integer> +0x1F </integer><integer>-0</integer></array>");
        QTest::newRow("reals") << xmlList("<array><real>1e300</real><real>-.5</real><real>nan</real>"
                                          "<real>+infinity</real><real>-inf</real></array>");
        QTest::newRow("dates") << xmlList("<array><date>2024-02-29T23:59:59Z</date><date>1000-01-01T00:00:00Z</date>"
                                          "</array>");
        QTest::newRow("nested 512 deep") << xmlList(nested("<array>", "</array>", 512));
        QTest::newRow("binary, shared object")
            << binaryList({"\xD2\x01\x02\x03\x03", QByteArray("\x51") + 'a', QByteArray("\x51") + 'b', "\x51x"});
        QTest::newRow("binary, UTF-16 string") << binaryList({QByteArray("\x63\x00\xE9\xD8\x3D\xDE\x00", 7)});
        QTest::newRow("binary, nested 512 deep") << binaryList(arrayChain(0, 511, 511, 2) << "\x09", 0, 2);
    }

    void validListsPassLint()
    {
        QFETCH(QByteArray, bytes);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("Info.plist"));
        QVERIFY(test::writeFile(path, bytes));
        const ToolRun run = runTool({QStringLiteral("-lint"), path});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, path + QStringLiteral(": OK\n"));
        QCOMPARE(run.exitCode, 0);
    }

    void brokenListsFailLint_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
        QTest::newRow("empty file") << QByteArray() << "the file is empty";
        QTest::newRow("plain text") << QByteArray("just some text\n") << "line 1: expected the <plist> element";
        QTest::newRow("garbage after the root") << smallDocument + "garbage" << "content after </plist>";
        QTest::newRow("second value") << xmlList("<string>a</string><string>b</string>")
                                      << "line 4: a second value inside <plist>";
        QTest::newRow("unbalanced tags") << xmlList("<dict><key>a</key><array></dict></array>")
                                         << "</dict> does not close <array> opened on line 4";
        QTest::newRow("missing end") << xmlHead + "<dict><key>a</key><true/>"
                                     << "the file ends inside <dict> opened on line 4";
        QTest::newRow("wrong root") << QByteArray("<root><string>a</string></root>")
                                    << "the root element is <root>, not <plist>";
        QTest::newRow("value without <plist>") << QByteArray("<dict><key>a</key><string>b</string></dict>")
                                               << "the root element is <dict>, not <plist>";
        QTest::newRow("empty <plist>") << xmlHead + "</plist>" << "<plist> holds no value";
        QTest::newRow("unknown element") << xmlList("<foo>1</foo>") << "<foo> is not a property-list value";
        QTest::newRow("key in array") << xmlList("<array><key>a</key></array>") << "<key> outside a <dict>";
        QTest::newRow("key without value") << xmlList("<dict><key>a</key></dict>") << "has no value";
        QTest::newRow("value without key") << xmlList("<dict><string>a</string></dict>")
                                           << "<string> where a <key> was expected";
        QTest::newRow("element in a string") << xmlList("<string>a<b>c</b></string>") << "<b> inside <string>";
        QTest::newRow("text in a dict") << xmlList("<dict>junk<key>a</key><true/></dict>")
                                        << "text outside a value in <dict>: 'junk'";
        QTest::newRow("invalid base64") << xmlList("<data>!!!!</data>") << "<data> holds no valid base64";
        QTest::newRow("unpadded base64") << xmlList("<data>AAEC/w</data>") << "<data> holds no valid base64";
        QTest::newRow("integer with letters") << xmlList("<integer>12abc</integer>") << "<integer> holds no integer";
        QTest::newRow("integer too large") << xmlList("<integer>18446744073709551616</integer>")
                                           << "<integer> holds no integer in range";
        QTest::newRow("integer too small") << xmlList("<integer>-9223372036854775809</integer>")
                                           << "<integer> holds no integer in range";
        QTest::newRow("empty integer") << xmlList("<integer/>") << "<integer> holds no integer";
        QTest::newRow("real that is no number") << xmlList("<real>x1.5</real>") << "<real> holds no number";
        QTest::newRow("month 13") << xmlList("<date>2020-13-01T00:00:00Z</date>") << "<date> holds no date";
        QTest::newRow("30 February") << xmlList("<date>2023-02-29T00:00:00Z</date>") << "<date> holds no date";
        QTest::newRow("text in <true>") << xmlList("<true>yes</true>") << "<true> must be empty";
        QTest::newRow("unknown entity") << xmlList("<string>&nbsp;</string>") << "unknown entity &nbsp;";
        QTest::newRow("bare ampersand") << xmlList("<string>a & b</string>") << "an '&' that starts no entity";
        QTest::newRow("control character") << xmlList("<string>a\x01z</string>") << "a character not allowed in XML";
        QTest::newRow("invalid UTF-8") << xmlList("<string>\xC3\x28</string>") << "line 4: the text is not valid UTF-8";
        QTest::newRow("UTF-16 declared") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist/>")
                                         << "only UTF-8 is read";
        QTest::newRow("UTF-16 declared after a byte-order mark")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist/>") << "only UTF-8 is read";
        QTest::newRow("DOCTYPE with entities")
            << QByteArray("<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>")
            << "internal subset";
        QTest::newRow("unquoted attribute") << QByteArray("<plist version=1.0><true/></plist>")
                                            << "unquoted attribute value in <plist>";
        QTest::newRow("513 levels") << xmlList(nested("<array>", "</array>", 513))
                                    << "values nested deeper than 512 levels";
        QTest::newRow("100000 nested arrays") << xmlList(nested("<array>", "</array>", 100000))
                                              << "values nested deeper than 512 levels";
        QTest::newRow("100000 nested dicts") << xmlList(nested("<dict><key>k</key>", "</dict>", 100000, "<true/>"))
                                             << "values nested deeper than 512 levels";

        const QByteArray binary = toBinary(sampleTree().get());
        QTest::newRow("other binary version") << QByteArray("bplist15") + binary.mid(8)
                                              << "unsupported binary property list version";
        QTest::newRow("binary, offset table outside")
            << withTrailerField(binary, 24, 8, static_cast<quint64>(binary.size())) << "offset table lies outside";
        QTest::newRow("binary, no such top object") << withTrailerField(binary, 16, 8, 1000)
                                                    << "the top object 1000 does not exist";
        QTest::newRow("binary, no objects") << withTrailerField(binary, 8, 8, 0) << "holds no objects";
        QTest::newRow("binary, too many objects") << withTrailerField(binary, 8, 8, 1u << 30)
                                                  << "offset table runs into the trailer";
        QTest::newRow("binary, offset size 3") << withTrailerField(binary, 6, 1, 3) << "malformed trailer";
        QTest::newRow("binary, offset into the table")
            << binaryList({"\x09"}).replace(9, 4, bigEndian(10, 4)) << "object 0 lies outside the object area";
        QTest::newRow("binary, string past its end") << binaryList({QByteArray("\x5F\x10\x40") + "abc"})
                                                     << "object 0 runs past the end of the object area";
        QTest::newRow("binary, reference to nothing") << binaryList({arrayObject({5})}) << "refers to object 5";
        QTest::newRow("binary, array holding itself") << binaryList({arrayObject({0})}) << "object 0 contains itself";
        QTest::newRow("binary, longer cycle") << binaryList({arrayObject({1}), arrayObject({2}), arrayObject({0})})
                                              << "contains itself";
        QTest::newRow("binary, number as key") << binaryList({"\xD1\x01\x02", "\x10\x05", "\x09"})
                                               << "a dictionary key is not a string";
        QTest::newRow("binary, unknown marker") << binaryList({"\x70"}) << "unsupported type";
        QTest::newRow("binary, non-ASCII in ASCII string") << binaryList({"\x52\xC3\xA9"}) << "an ASCII string holds";
        QTest::newRow("binary, NUL in string") << binaryList({QByteArray("\x53\x61\x00\x62", 4)})
                                               << "an ASCII string holds byte 0";
        QTest::newRow("binary, unpaired surrogate") << binaryList({QByteArray("\x61\xD8\x3D", 3)})
                                                    << "unpaired surrogate";
        QTest::newRow("binary, 100000 nested arrays")
            << binaryList(arrayChain(0, 99999, 99999, 4) << "\x09", 0, 4) << "values nested deeper than 512 levels";
        {
            // Two chains of 300; the second ends in the first, reached again
            // after it was walked: 601 levels through a shared object.
            QList<QByteArray> objects{arrayObject({1, 301}, 2)};
            objects << arrayChain(1, 300, 601, 2) << arrayChain(301, 300, 1, 2) << "\x09";
            QTest::newRow("binary, too deep through a shared object")
                << binaryList(objects, 0, 2) << "values nested deeper than 512 levels";
        }
        {
            // Each array holds the next one twice: 2^40 values once copied out.
            QList<QByteArray> objects;
            for (quint64 i = 0; i < 40; ++i)
                objects << arrayObject({i + 1, i + 1});
            objects << "\x09";
            QTest::newRow("binary, exponential sharing") << binaryList(objects) << "shared objects expand to more";
        }
    }

    void brokenListsFailLint()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.plist"));
        QVERIFY(test::writeFile(path, bytes));
        const ToolRun run = runTool({QStringLiteral("-lint"), path});
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(path + QStringLiteral(": ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(fault), qPrintable(run.err));
        QCOMPARE(run.exitCode, 1);
    }

    // Every cut short of the end tag leaves a broken list, in either format.
    void truncatedListsFailLint_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const qsizetype xmlEnd = smallDocument.indexOf("</plist>") + 8;
        for (qsizetype cut = 1; cut < xmlEnd; ++cut)
            QTest::addRow("XML cut at %lld", static_cast<long long>(cut)) << smallDocument.left(cut);
        const QByteArray binary = toBinary(sampleTree().get());
        for (qsizetype cut = 1; cut < binary.size(); ++cut)
            QTest::addRow("binary cut at %lld", static_cast<long long>(cut)) << binary.left(cut);
    }

    void truncatedListsFailLint()
    {
        QFETCH(QByteArray, bytes);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.plist"));
        QVERIFY(test::writeFile(path, bytes));
        const ToolRun run = runTool({QStringLiteral("-lint"), path});
        QVERIFY2(run.err.startsWith(path + QStringLiteral(": ")), qPrintable(run.err));
        QCOMPARE(run.exitCode, 1);
    }

    // How the program itself calls it: through the process runner.
    void lintThroughProcessRunner()
    {
        test::ScopedTempDir dir;
        const QString good = dir.filePath(QStringLiteral("good.plist"));
        const QString bad = dir.filePath(QStringLiteral("bad.plist"));
        QVERIFY(test::writeFile(good, smallDocument));
        QVERIFY(test::writeFile(bad, xmlList("<dict><key>a</key></dict>")));
        QCOMPARE(runProcess(tool, {QStringLiteral("-lint"), good}, std::nullopt, 60), good + QStringLiteral(": OK\n"));
        try {
            runProcess(tool, {QStringLiteral("-lint"), bad}, std::nullopt, 60);
            QFAIL("a broken list passed");
        } catch (const CollectorError& error) {
            QCOMPARE(error.message(), QStringLiteral("Command failed: %1 -lint %2\n%2: line 4: the last <key> of the "
                                                     "<dict> opened on line 4 has no value\n")
                                          .arg(tool, bad));
        }
    }

    void convertBinaryToXml()
    {
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("list.plist"));
        const Plist original = sampleTree();
        QVERIFY(test::writeFile(path, toBinary(original.get())));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

        const ToolRun run = runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);

        const QByteArray converted = test::readFile(path);
        QVERIFY(converted.startsWith("<?xml"));
        const Plist reread = fromXml(converted);
        QVERIFY(reread);
        QCOMPARE(toXml(reread.get()), toXml(original.get()));
        QCOMPARE(QFileInfo(path).permissions() & modeBits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("list.plist")});
        QCOMPARE(runTool({QStringLiteral("-lint"), path}).exitCode, 0);
        // Converting an XML list again changes nothing.
        QCOMPARE(runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path}).exitCode, 0);
        QCOMPARE(test::readFile(path), converted);
    }

    void convertedXmlReadsInPython()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("list.plist"));
        QVERIFY(test::writeFile(path, toBinary(sampleTree().get())));
        QCOMPARE(runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path}).exitCode, 0);
        const QString script = QStringLiteral(
            "import plistlib, sys\n"
            "with open(sys.argv[1], 'rb') as f:\n"
            "    d = plistlib.load(f)\n"
            "for k in sorted(d):\n"
            "    print(k, repr(d[k]))\n");
        QCOMPARE(runProcess(python, {QStringLiteral("-c"), script, path}, std::nullopt, 60),
                 QStringLiteral("array [1, 'two', {}]\n"
                                "bool True\n"
                                "data b'\\x00\\x01\\xff'\n"
                                "date datetime.datetime(2001, 1, 1, 0, 16, 40)\n"
                                "int 42\n"
                                "negative -7\n"
                                "real 1.5\n"
                                "string 'Grüße <&> \"q\" 😀'\n"));
    }

    void failedConversionLeavesFileUntouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
        QTest::newRow("text") << QByteArray("not a list at all\n") << "expected the <plist> element";
        QTest::newRow("binary garbage") << QByteArray("bplist00\x01\x02\x03garbage") << "too short";
        QTest::newRow("truncated binary") << toBinary(sampleTree().get()).chopped(5) << "";
        QTest::newRow("nesting bomb") << xmlList(nested("<array>", "</array>", 100000)) << "nested deeper";
        // Valid binary, but the XML form cannot hold it.
        QTest::newRow("year 499") << binaryList({"\x33" + bigEndian(std::bit_cast<quint64>(-4.7367e10), 8)})
                                  << "cannot be written as XML";
        QTest::newRow("control character") << binaryList({"\x52\x61\x01"}) << "cannot be written as XML";
    }

    void failedConversionLeavesFileUntouched()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("keep.plist"));
        QVERIFY(test::writeFile(path, bytes));
        const ToolRun run = runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path});
        QVERIFY2(run.err.startsWith(path + QStringLiteral(": ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(fault), qPrintable(run.err));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(test::readFile(path), bytes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keep.plist")});
    }

    void missingFile_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("lint") << QStringList{QStringLiteral("-lint")};
        QTest::newRow("convert") << QStringList{QStringLiteral("-convert"), QStringLiteral("xml1")};
    }

    void missingFile()
    {
        QFETCH(QStringList, command);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("absent.plist"));
        const ToolRun run = runTool(command << path);
        QCOMPARE(run.err, path + QStringLiteral(": cannot read the file: No such file or directory\n"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFile::exists(path));
    }

    void wrongArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("lint without file") << QStringList{"-lint"};
        QTest::newRow("lint with two files") << QStringList{"-lint", "a.plist", "b.plist"};
        QTest::newRow("convert without file") << QStringList{"-convert", "xml1"};
        QTest::newRow("binary format") << QStringList{"-convert", "binary1", "a.plist"};
        QTest::newRow("unknown option") << QStringList{"-p", "a.plist"};
        QTest::newRow("file only") << QStringList{"a.plist"};
    }

    void wrongArguments()
    {
        QFETCH(QStringList, args);
        const ToolRun run = runTool(args);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(QStringLiteral("usage: plutil -lint FILE\n")), qPrintable(run.err));
        QCOMPARE(run.exitCode, 64);
    }
};

QTEST_GUILESS_MAIN(TestPlutil)
#include "tst_plutil.moc"
