#include "model/CollectorError.h"
#include "plist/PropertyListWriter.h"

#include "TestSupport.h"
#include "plist/PlistReadBack.h"

#include <QTest>

using namespace portsmith;

namespace {

const QChar fffd(0xFFFD);

QString units(std::initializer_list<char16_t> codes)
{
    QString text;
    for (char16_t code : codes)
        text.append(QChar(code));
    return text;
}

// Names a machine could hand us, each with what must come back.
QList<std::pair<QString, QString>> hostileTexts()
{
    return {
        {QStringLiteral("a&b<c>d\"e'f"), QStringLiteral("a&b<c>d\"e'f")},
        {QStringLiteral("x]]>y"), QStringLiteral("x]]>y")},
        {QStringLiteral("<![CDATA[z]]>"), QStringLiteral("<![CDATA[z]]>")},
        {QStringLiteral("&amp;&#1;"), QStringLiteral("&amp;&#1;")},
        {QStringLiteral(" tab\there\nline "), QStringLiteral(" tab\there\nline ")},
        {QStringLiteral("cr\r\nlf"), QStringLiteral("cr") + fffd + QStringLiteral("\nlf")},
        {units({'n', 0, 'u', 1, 0x1B, 0x1F}), units({'n', 0xFFFD, 'u', 0xFFFD, 0xFFFD, 0xFFFD})},
        {units({'s', 0xD83D}), units({'s', 0xFFFD})},
        {units({0xDE00, 's'}), units({0xFFFD, 's'})},
        {units({0xFFFE, 0xFFFF, 0xFFFD}), units({0xFFFD, 0xFFFD, 0xFFFD})},
        {QString::fromUtf8("\xf0\x9f\x98\x80 \xc3\xa9 \xe2\x82\xac \xf4\x8f\xbf\xbf \x7f \xc2\x85"),
         QString::fromUtf8("\xf0\x9f\x98\x80 \xc3\xa9 \xe2\x82\xac \xf4\x8f\xbf\xbf \x7f \xc2\x85")},
        {QString(), QString()},
    };
}

qsizetype keyPosition(const QByteArray& xml, const QString& key)
{
    return xml.indexOf("<key>" + key.toUtf8() + "</key>");
}

} // namespace

class TestPropertyListWriter : public QObject {
    Q_OBJECT

private slots:
    void xmlSafeText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "AppleUSBXHCIPCI Intel_8086_A36D"
                               << "AppleUSBXHCIPCI Intel_8086_A36D";
        QTest::newRow("xml specials stay (the writer escapes them)") << "&<>\"'"
                                                                     << "&<>\"'";
        QTest::newRow("tab and lf stay") << "\t\n"
                                         << "\t\n";
        QTest::newRow("cr") << "a\rb" << QString("a") + fffd + "b";
        QTest::newRow("nul") << units({'a', 0, 'b'}) << units({'a', 0xFFFD, 'b'});
        QTest::newRow("c0 controls") << units({1, 8, 0x0B, 0x0C, 0x0E, 0x1F})
                                     << units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
        QTest::newRow("del and c1 stay") << units({0x7F, 0x85, 0x9F}) << units({0x7F, 0x85, 0x9F});
        QTest::newRow("lone high at end") << units({'a', 0xD800}) << units({'a', 0xFFFD});
        QTest::newRow("lone high before text") << units({0xDBFF, 'a'}) << units({0xFFFD, 'a'});
        QTest::newRow("lone low") << units({0xDC00}) << units({0xFFFD});
        QTest::newRow("pair reversed") << units({0xDE00, 0xD83D}) << units({0xFFFD, 0xFFFD});
        QTest::newRow("two highs then low") << units({0xD83D, 0xD83D, 0xDE00}) << units({0xFFFD, 0xD83D, 0xDE00});
        QTest::newRow("astral pair stays") << units({0xD83D, 0xDE00}) << units({0xD83D, 0xDE00});
        QTest::newRow("astral noncharacter stays") << units({0xD83F, 0xDFFF}) << units({0xD83F, 0xDFFF});
        QTest::newRow("fffe ffff") << units({0xFFFE, 0xFFFF}) << units({0xFFFD, 0xFFFD});
        QTest::newRow("fffd and private use stay")
            << units({0xFFFD, 0xE000, 0xFDD0}) << units({0xFFFD, 0xE000, 0xFDD0});
        QTest::newRow("empty") << QString() << QString();
    }

    void xmlSafeText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(portsmith::xmlSafeText(input), expected);
    }

    void documentShape()
    {
        const QByteArray xml = xmlPropertyListData({{"k", QStringLiteral("v")}, {"a&<>", QStringLiteral("b&<>")}});
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QVERIFY(xml.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""));
        QVERIFY(xml.contains("<plist version=\"1.0\">"));
        QVERIFY(xml.contains("<key>k</key>"));
        QVERIFY(xml.contains("<string>v</string>"));
        QVERIFY(xml.contains("<key>a&amp;&lt;&gt;</key>"));
        QVERIFY(xml.contains("<string>b&amp;&lt;&gt;</string>"));
    }

    // Code point order: "😀" (U+1F600) after U+FF21, although its UTF-16 unit D83D comes first.
    void keysInCodePointOrder()
    {
        const QStringList ordered{QStringLiteral("B10"),
                                  QStringLiteral("B9"),
                                  QStringLiteral("Z"),
                                  QStringLiteral("a"),
                                  QString::fromUtf8("\xc3\xa9"),
                                  QString::fromUtf8("\xef\xbc\xa1"),
                                  QString::fromUtf8("\xf0\x9f\x98\x80")};
        QVariantMap map;
        for (const QString& key : ordered)
            map.insert(key, true);
        const QByteArray xml = xmlPropertyListData({{"outer", map}, {"A", false}});
        QVERIFY(keyPosition(xml, "A") < keyPosition(xml, "outer"));
        for (qsizetype i = 1; i < ordered.size(); ++i) {
            QVERIFY(keyPosition(xml, ordered.at(i - 1)) >= 0);
            QVERIFY2(keyPosition(xml, ordered.at(i - 1)) < keyPosition(xml, ordered.at(i)),
                     qPrintable(ordered.at(i - 1) + " before " + ordered.at(i)));
        }
    }

    void unsupportedValueThrows_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("double") << QVariant(1.5);
        QTest::newRow("list") << QVariant(QVariantList{1});
        QTest::newRow("invalid") << QVariant();
        QTest::newRow("unsigned 64") << QVariant(quint64(1));
    }

    void unsupportedValueThrows()
    {
        QFETCH(QVariant, value);
        const QVariantMap root{{"inner", QVariantMap{{"bad", value}}}};
        try {
            xmlPropertyListData(root);
            QFAIL("no error");
        } catch (const PlatformError& error) {
            QVERIFY2(error.errorDescription().contains("/inner/bad"), qPrintable(error.errorDescription()));
        }
    }

    void keysThatBecomeEqualThrow()
    {
        const QVariantMap root{{units({'a', 1}), 1}, {units({'a', 2}), 2}};
        QVERIFY_THROWS_EXCEPTION(PlatformError, xmlPropertyListData(root));
    }

    // The writer escapes what it must; an independent reader gets every value back.
    void readsBackWithPython()
    {
        if (test::python3().isEmpty())
            QSKIP("python3 is not installed");
        QVariantMap strings;
        QVariantMap expectedStrings;
        int index = 0;
        for (const auto& [input, expected] : hostileTexts()) {
            const QString id = QString::number(index++);
            strings.insert(id, input);
            expectedStrings.insert(id, expected);
            strings.insert("key " + id + " " + input, id);
            expectedStrings.insert("key " + id + " " + expected, id);
        }
        const QVariantMap scalars{
            {"zero", 0},
            {"negative", qint64(-5)},
            {"big", qint64(1) << 40},
            {"lowest", std::numeric_limits<qint64>::min()},
            {"highest", std::numeric_limits<qint64>::max()},
            {"unsigned", 4000000000u},
            {"true", true},
            {"false", false},
            {"data", QByteArray::fromHex("01000000ff00")},
            {"empty data", QByteArray()},
            {"empty dict", QVariantMap()},
        };
        const QVariantMap root{{"strings", strings}, {"scalars", scalars}};
        const QVariantMap expected{{"strings", expectedStrings}, {"scalars", scalars}};

        const QByteArray xml = xmlPropertyListData(root);
        QVERIFY2(!xml.contains("]]>"), "a literal ]]> is not allowed in element content");
        test::ScopedTempDir dir;
        const QString path = dir.filePath("hostile.plist");
        QVERIFY(test::writeFile(path, xml));
        QString error;
        const QJsonObject read = test::readPlistWithPython(path, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(QJsonValue(read), test::plistJson(expected));
    }
};

QTEST_GUILESS_MAIN(TestPropertyListWriter)
#include "tst_propertylistwriter.moc"
