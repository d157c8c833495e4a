/*
 * Feeds strings to shownText() and compares the result with the exact text a reader gets to see.
 * The data function holds an input and its expected output per row, and the test function runs
 * once for each row. Printable text passes through unchanged; control characters, invisible or
 * invalid code points and the backslash come back as escapes.
 */
#include "support/ShownText.h"

#include <QTest>

using namespace portsmith;

class TestShownText : public QObject {
    Q_OBJECT

private slots:
    void escapesWhatWouldActRatherThanShow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Magic Keyboard"
                               << "Magic Keyboard";
        QTest::newRow("non-ASCII and astral characters kept")
            << QString::fromUtf8("Ger\xc3\xa4t \xf0\x9f\x94\x8c") << QString::fromUtf8("Ger\xc3\xa4t \xf0\x9f\x94\x8c");
        QTest::newRow("line feed, carriage return, tab") << "a\nb\rc\td"
                                                         << "a\\nb\\rc\\td";
        QTest::newRow("a line that would forge another") << "XHC\nController: FORGED@1"
                                                         << "XHC\\nController: FORGED@1";
        QTest::newRow("escape sequences") << "\x1b]0;title\x07\x1b[31mred"
                                          << "\\x1B]0;title\\x07\\x1B[31mred";
        // NUL is built from a QChar because a string literal converted to QString would end at it.
        QTest::newRow("NUL and DEL") << QString(QChar(0)) + QStringLiteral("x\x7f") << "\\x00x\\x7F";
        QTest::newRow("C1 control sequence introducer") << QString(QChar(0x9B)) + QStringLiteral("2J") << "\\x9B2J";
        QTest::newRow("line separator, direction override, byte-order mark") << QString(QChar(0x2028)) + QChar(0x202E)
                + QChar(0xFEFF) + QStringLiteral("x") << "\\u{2028}\\u{202E}\\u{FEFF}x";
        QTest::newRow("non-characters and a lone surrogate")
            << QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xDC00) << "\\u{FFFE}\\u{FFFF}\\u{DC00}";
        // Without the doubling, typed text that reads \x1B would look the same as an escaped ESC.
        QTest::newRow("the backslash itself") << "\\x1B is not ESC"
                                              << "\\\\x1B is not ESC";
    }
    void escapesWhatWouldActRatherThanShow()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(shownText(text), shown);
    }
};

QTEST_GUILESS_MAIN(TestShownText)
#include "tst_showntext.moc"
