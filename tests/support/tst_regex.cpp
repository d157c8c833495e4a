#include "support/LocalizedCompare.h"
#include "support/Regex.h"

#include <QTest>

#include <algorithm>

using namespace portsmith;

class TestRegex : public QObject {
    Q_OBJECT

private slots:
    void wholeStringTest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        for (const char* name : {"HS01", "SS10", "USR1", "PRT3", "HSP2", "SSP1", "HS12345"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char* name : {"XHC", "EH01", "HS123456", "hs01", "HS", "HS01 "})
            QTest::newRow(name) << QString::fromLatin1(name) << false;
    }

    void wholeStringTest()
    {
        QFETCH(QString, name);
        QFETCH(bool, matches);
        const auto pattern = Regex::compile(QStringLiteral("^(HS|SS|USR|PRT|HSP|SSP)[A-Z0-9]{1,5}$"));
        QVERIFY(pattern);
        QCOMPARE(pattern->matchesWhole(name), matches);
    }

    void firstMatchWithGroups()
    {
        const auto pattern =
            Regex::compile(QStringLiteral("pci([0-9a-fA-F]{4})[, ]([0-9a-fA-F]{4})"), Regex::CaseInsensitive);
        QVERIFY(pattern);
        const auto match = pattern->firstMatch(QStringLiteral("x PCI8086,A36D pci1b21,2142"));
        QVERIFY(match);
        QCOMPARE(match->rangeCount(), 3);
        QCOMPARE(match->captured(0), QStringLiteral("PCI8086,A36D"));
        QCOMPARE(match->captured(1), QStringLiteral("8086"));
        QCOMPARE(match->captured(2), QStringLiteral("A36D"));
        QCOMPARE(match->range(1).start, 5);
        QVERIFY(!pattern->firstMatch(QStringLiteral("nothing here")));
    }

    void groupThatDidNotTakePart()
    {
        const auto pattern = Regex::compile(QStringLiteral("a(b)?(c)"));
        QVERIFY(pattern);
        const auto match = pattern->firstMatch(QStringLiteral("zac"));
        QVERIFY(match);
        QVERIFY(!match->participated(1));
        QVERIFY(match->participated(2));
        QCOMPARE(match->captured(1), QString());
        QCOMPARE(match->captured(5), QString());
    }

    void compileFailureIsAValue()
    {
        QString error;
        QVERIFY(!Regex::compile(QStringLiteral("(unclosed"), {}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!Regex::compile(QStringLiteral("a{2,1}")));
    }

    void replaceAllWithTemplates()
    {
        const auto mac = Regex::compile(QStringLiteral("(?i)\\b[0-9A-F]{2}(:[0-9A-F]{2}){5}\\b"));
        QVERIFY(mac);
        QCOMPARE(mac->replaceAll(QStringLiteral("a aa:bb:cc:dd:ee:ff b 00:11:22:33:44:55:66"),
                                 QStringLiteral("XX:XX:XX:XX:XX:XX")),
                 QStringLiteral("a XX:XX:XX:XX:XX:XX b XX:XX:XX:XX:XX:XX:66"));
        const auto swap = Regex::compile(QStringLiteral("(\\w+)=(\\w+)"));
        QVERIFY(swap);
        QCOMPARE(swap->replaceAll(QStringLiteral("a=1, b=2"), QStringLiteral("$2=$1")), QStringLiteral("1=a, 2=b"));
    }

    void inlineFlagsAndLineAnchors()
    {
        const auto lazy = Regex::compile(QStringLiteral("(?is)(<key>x</key>\\s*<string>).*?(</string>)"));
        QVERIFY(lazy);
        QCOMPARE(lazy->replaceAll(QStringLiteral("<KEY>x</KEY>\n<string>a\nb</string><string>c</string>"),
                                  QStringLiteral("$1M$2")),
                 QStringLiteral("<KEY>x</KEY>\n<string>M</string><string>c</string>"));
        const auto lines =
            Regex::compile(QStringLiteral("^(rom[ :]+).*$"), Regex::CaseInsensitive | Regex::AnchorsMatchLines);
        QVERIFY(lines);
        QCOMPARE(lines->replaceAll(QStringLiteral("a\nROM: 1\nrom 2"), QStringLiteral("$1X")),
                 QStringLiteral("a\nROM: X\nrom X"));
        const auto dot = Regex::compile(QStringLiteral("a.b"));
        QVERIFY(dot);
        QVERIFY(!dot->firstMatch(QStringLiteral("a\nb")));
    }

    void naturalOrder()
    {
        QStringList names{QStringLiteral("HS10"), QStringLiteral("hs2"), QStringLiteral("HS1"), QStringLiteral("10"),
                          QStringLiteral("2")};
        std::stable_sort(names.begin(), names.end(), localizedStandardLess);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("HS1"), QStringLiteral("hs2"),
                              QStringLiteral("HS10")}));
        QCOMPARE(localizedStandardCompare(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
        QVERIFY(localizedStandardCompare(QStringLiteral(""), QStringLiteral("a")) < 0);
    }
};

QTEST_GUILESS_MAIN(TestRegex)
#include "tst_regex.moc"
