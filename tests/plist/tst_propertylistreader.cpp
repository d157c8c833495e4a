#include "plist/PropertyListReader.h"

#include <QTest>

#include <clocale>

using namespace portsmith;

namespace {

QByteArray xmlList(const QByteArray& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + value + "\n</plist>\n";
}

// The reason the bytes are refused, or nothing when they are read.
QString refusal(const QByteArray& bytes)
{
    try {
        readPropertyList(bytes);
    } catch (const PropertyListError& error) {
        return error.reason();
    }
    return {};
}

QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

// A binary list of the given objects (object 0 on top) with `width`-byte
// offsets and references; the objects must use the same reference width.
QByteArray binaryList(const QList<QByteArray>& objects, int width)
{
    QByteArray bytes = "bplist00";
    QList<qsizetype> offsets;
    for (const QByteArray& object : objects) {
        offsets << bytes.size();
        bytes += object;
    }
    const qsizetype table = bytes.size();
    for (qsizetype offset : offsets)
        bytes += bigEndian(quint64(offset), width);
    bytes += QByteArray(6, '\0') + char(width) + char(width);
    return bytes + bigEndian(quint64(objects.size()), 8) + bigEndian(0, 8) + bigEndian(quint64(table), 8);
}

} // namespace

class PropertyListReaderTest : public QObject {
    Q_OBJECT

private slots:
    // Reals are checked, not kept. The check must not follow the locale
    // (the program's is the user's), where a decimal comma would turn "1.5"
    // into no number; a German one is tried where it is installed.
    void realSyntax_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("decimal") << QByteArray("1.5") << true;
        QTest::newRow("signed, no leading digit") << QByteArray(" -.5 ") << true;
        QTest::newRow("exponent") << QByteArray("+6.02e23") << true;
        QTest::newRow("hexadecimal") << QByteArray("0x1.8p1") << true;
        QTest::newRow("infinity") << QByteArray("-infinity") << true;
        QTest::newRow("beyond double") << QByteArray("1e999") << true;
        QTest::newRow("decimal comma") << QByteArray("1,5") << false;
        QTest::newRow("two signs") << QByteArray("+-1") << false;
        QTest::newRow("exponent without digits") << QByteArray("1e") << false;
        QTest::newRow("sign only") << QByteArray("-") << false;
        QTest::newRow("empty") << QByteArray("") << false;
    }

    void realSyntax()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const char* saved = std::setlocale(LC_NUMERIC, nullptr);
        const QByteArray previous = saved ? QByteArray(saved) : QByteArray("C");
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QString reason = refusal(xmlList("<real>" + text + "</real>"));
        std::setlocale(LC_NUMERIC, previous.constData());
        QCOMPARE(reason.isEmpty(), valid);
        if (!valid)
            QVERIFY2(reason.contains(QStringLiteral("<real> holds no number")), qPrintable(reason));
    }

    // A scalar is a level of its own, in both formats.
    void depthCountsScalars_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        const int depth = maximumPropertyListDepth;
        const QByteArray open = QByteArray("<array>");
        const QByteArray close = QByteArray("</array>");
        QTest::newRow("XML, scalar at the limit")
            << xmlList(open.repeated(depth - 1) + "<true/>" + close.repeated(depth - 1)) << true;
        QTest::newRow("XML, scalar beyond the limit")
            << xmlList(open.repeated(depth) + "<true/>" + close.repeated(depth)) << false;
        QTest::newRow("XML, key beyond the limit")
            << xmlList(open.repeated(depth - 1) + "<dict><key>k</key><true/></dict>" + close.repeated(depth - 1))
            << false;
        for (const int arrays : {depth - 1, depth}) {
            QList<QByteArray> objects;
            for (int i = 0; i < arrays; ++i)
                objects << QByteArray(1, char(0xA1)) + bigEndian(quint64(i + 1), 2);
            objects << QByteArray("\x09");
            QTest::addRow("binary, scalar below %d arrays", arrays) << binaryList(objects, 2) << (arrays < depth);
        }
    }

    void depthCountsScalars()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const QString reason = refusal(bytes);
        QVERIFY2(reason.isEmpty() == valid, qPrintable(reason));
        if (!valid)
            QVERIFY2(reason.contains(QStringLiteral("values nested deeper than %1 levels").arg(maximumPropertyListDepth)),
                     qPrintable(reason));
    }

    // Writers pick the fewest bytes that hold every offset, three included.
    void binaryWidthsOfThreeBytes()
    {
        const QByteArray bytes = binaryList({QByteArray(1, char(0xD1)) + bigEndian(1, 3) + bigEndian(2, 3),
                                             QByteArray("\x51k"), QByteArray("\x10\x07", 2)},
                                            3);
        const PropertyValue top = readPropertyList(bytes);
        QVERIFY(top.asDictionary());
        QVERIFY(top.asDictionary()->find(u"k"));
        QCOMPARE(*top.asDictionary()->find(u"k")->asInteger(), qint64(7));
    }

    // An object read once as a value and met again as a key is still no text.
    void binaryKeySharedWithAValue()
    {
        const QByteArray dictionary = QByteArray(1, char(0xD2)) + char(1) + char(2) + char(2) + char(2);
        const QString reason = refusal(binaryList({dictionary, QByteArray("\x51" "a"), QByteArray("\x10\x05", 2)}, 1));
        QVERIFY2(reason.contains(QStringLiteral("a dictionary key is not a string")), qPrintable(reason));
    }

    void xmlLineEndsAreNormalised()
    {
        const PropertyValue value = readPropertyList(xmlList("<string>a\r\nb\rc&amp;</string>"));
        QVERIFY(value.asText());
        QCOMPARE(*value.asText(), QStringLiteral("a\nb\nc&"));
    }
};

QTEST_GUILESS_MAIN(PropertyListReaderTest)
#include "tst_propertylistreader.moc"
