/*
 * Runs the plutil program on property lists and checks its output, its exit codes and what it does
 * to the files. Lint tests expect "path: OK" on standard output for a good list, or the path and
 * the fault on the error channel for a bad one. Convert tests expect the file to be rewritten in
 * place as XML, or left byte for byte as it was when anything fails. Most input comes from the
 * shared plist samples, and runTool() starts the program directly, except where a test goes
 * through runProcess().
 */
#include "plist/PlistSamples.h"
#include "support/ProcessRunner.h"

#include "SmallVolume.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <plist/plist.h>

#include <bit>
#include <memory>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// The macro must be defined for this test to compile, so there is no skip for a missing tool.
const QString tool = QStringLiteral(PORTSMITH_TEST_TOOL_PLUTIL);

// Owner, group and others; the "user" bits depend on who runs the test.
const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::WriteOther | QFileDevice::ExeOther;

struct ToolRun {
    // Stays -1, with both texts empty, when the tool did not start, timed out or crashed.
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

} // namespace

// The tests share no files: each one that needs a file creates it in a temporary folder or on a
// small volume of its own.
class TestPlutil : public QObject {
    Q_OBJECT

private slots:
    // The reader's own test holds the full tables; these go through the program.
    void validListsPassLint_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("XML, every kind of value") << toXml(sampleTree().get());
        QTest::newRow("binary, every kind of value") << toBinary(sampleTree().get());
        // The three bytes are the UTF-8 byte-order mark, which must not be taken for content
        // before the XML declaration.
        QTest::newRow("byte-order mark before the declaration") << "\xEF\xBB\xBF" + smallDocument;
    }

    void validListsPassLint()
    {
        QFETCH(QByteArray, bytes);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("Info.plist"));
        QVERIFY(test::writeFile(path, bytes));
        const ToolRun run = runTool({QStringLiteral("-lint"), path});
        QCOMPARE(run.err, QString());
        // The whole output is compared, so an extra line or a missing line feed fails too.
        QCOMPARE(run.out, path + QStringLiteral(": OK\n"));
        QCOMPARE(run.exitCode, 0);
    }

    void brokenListsFailLint_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
        QTest::newRow("empty file") << QByteArray() << "the file is empty";
        QTest::newRow("second value") << xmlList("<string>a</string><string>b</string>")
                                      << "line 4: a second value inside <plist>";
        // Far beyond the limit of 512, so a reader that recursed without a limit could run out of
        // stack. The expected message shows that it stops with an error instead.
        QTest::newRow("100000 nested dicts") << xmlList(nested("<dict><key>k</key>", "</dict>", 100000, "<true/>"))
                                             << "values nested deeper than 512 levels";
        // Object 0 is an array whose only item refers to object 0. A reader that followed the
        // reference blindly would never finish.
        QTest::newRow("binary, array holding itself") << binaryList({arrayObject({0})}) << "object 0 contains itself";
    }

    void brokenListsFailLint()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.plist"));
        QVERIFY(test::writeFile(path, bytes));
        const ToolRun run = runTool({QStringLiteral("-lint"), path});
        // Faults go to the error channel only, so a caller reading standard output never sees half
        // a result.
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(path + QStringLiteral(": ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(fault), qPrintable(run.err));
        QCOMPARE(run.exitCode, 1);
    }

    // Cut short, in either format.
    void truncatedListsFailLint_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("XML without its end tag") << smallDocument.left(smallDocument.indexOf("</plist>"));
        const QByteArray binary = toBinary(sampleTree().get());
        // A binary list ends in a 32-byte trailer that says where its objects lie; without it a
        // reader has nowhere to start.
        QTest::newRow("binary without its trailer") << binary.left(binary.size() - 32);
    }

    void truncatedListsFailLint()
    {
        QFETCH(QByteArray, bytes);
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.plist"));
        QVERIFY(test::writeFile(path, bytes));
        const ToolRun run = runTool({QStringLiteral("-lint"), path});
        // Only the path is checked, not the fault, so the wording for cut files may change freely.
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
        // runProcess() returns the standard output when the tool succeeds, so the OK line arrives
        // as its result.
        QCOMPARE(runProcess(tool, {QStringLiteral("-lint"), good}, std::nullopt, 60), good + QStringLiteral(": OK\n"));
        try {
            runProcess(tool, {QStringLiteral("-lint"), bad}, std::nullopt, 60);
            // Reached only if no exception came; without it the test would pass when the tool
            // accepted the broken list.
            QFAIL("a broken list passed");
        } catch (const CollectorError& error) {
            // The message joins the command line and the tool's error output. %2 appears twice, so
            // the one path fills both the command and the start of the fault.
            QCOMPARE(error.message(),
                     QStringLiteral("Command failed: %1 -lint %2\n%2: line 4: the last <key> of the "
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
        // Mode 0640 differs from the 0644 that a new file usually gets, so the check below notices
        // if the rewritten file loses the old permissions.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

        const ToolRun run = runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);

        const QByteArray converted = test::readFile(path);
        QVERIFY(converted.startsWith("<?xml"));
        const Plist reread = fromXml(converted);
        QVERIFY(reread);
        // Both trees go through the same writer, so equal text means equal values, whatever layout
        // the tool chose.
        QCOMPARE(toXml(reread.get()), toXml(original.get()));
        QCOMPARE(QFileInfo(path).permissions() & modeBits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // The list must be the only file left, with no temporary file beside it, hidden or not.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("list.plist")});
        QCOMPARE(runTool({QStringLiteral("-lint"), path}).exitCode, 0);
        // Converting an XML list again changes nothing.
        QCOMPARE(runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path}).exitCode, 0);
        // Byte for byte, so a second conversion may not even change the white space.
        QCOMPARE(test::readFile(path), converted);
    }

    void convertOnAFullDiskFailsAndKeepsTheFile()
    {
        test::SmallVolume volume;
        if (!volume.mounted())
            QSKIP(volume.whyNot().constData());
        const QString path = volume.filePath(QStringLiteral("list.plist"));
        const QByteArray binary = toBinary(sampleTree().get());
        QVERIFY(test::writeFile(path, binary));
        // The list has to be on the volume before the space is gone; only the converted copy must
        // fail to fit.
        QVERIFY(volume.fillUp());

        const ToolRun run = runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(path + QStringLiteral(": cannot write the file: ")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("No space left on device")), qPrintable(run.err));
        QCOMPARE(test::readFile(path), binary);
        // Hidden files are left out of this listing, so the file that fills the volume does not
        // appear in it.
        QCOMPARE(QDir(volume.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("list.plist")});
    }

    // plistlib is a reader independent of this project, so it would catch a mistake that the
    // tool's own reader and writer share.
    void convertedXmlReadsInPython()
    {
        const QString python = test::python3();
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("list.plist"));
        QVERIFY(test::writeFile(path, toBinary(sampleTree().get())));
        QCOMPARE(runTool({QStringLiteral("-convert"), QStringLiteral("xml1"), path}).exitCode, 0);
        // Sorting the keys makes the output independent of their order in the file, and repr()
        // shows the type along with the value, so 42 and '42' would differ.
        const QString script = QStringLiteral("import plistlib, sys\n"
                                              "with open(sys.argv[1], 'rb') as f:\n"
                                              "    d = plistlib.load(f)\n"
                                              "for k in sorted(d):\n"
                                              "    print(k, repr(d[k]))\n");
        // Property-list dates count from the start of 2001, so 00:16:40 on that day stands for
        // 1000 seconds.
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
        // Five bytes less leave 27 of the 32 in the trailer. The empty fault matches any message,
        // so this row checks only the path, the exit code and the untouched file.
        QTest::newRow("truncated binary") << toBinary(sampleTree().get()).chopped(5) << "";
        QTest::newRow("nesting bomb") << xmlList(nested("<array>", "</array>", 100000)) << "nested deeper";
        // Valid binary, but the XML form cannot hold it.
        QTest::newRow("year 499") << binaryList({"\x33" + bigEndian(std::bit_cast<quint64>(-4.7367e10), 8)})
                                  << "cannot be written as XML";
        // XML 1.0 has no way to write the character 0x01, not even as a numeric reference, so the
        // list is valid but cannot be converted.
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
        // Compared with the original bytes, so even a rewrite with equal content in another form
        // would fail.
        QCOMPARE(test::readFile(path), bytes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keep.plist")});
    }

    void missingFile_data()
    {
        QTest::addColumn<QStringList>("command");
        // The options only; the test appends the path, which differs on each run.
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
        // A failed run must not create the file it was asked to read.
        QVERIFY(!QFile::exists(path));
    }

    void wrongArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("lint without file") << QStringList{"-lint"};
        QTest::newRow("lint with two files") << QStringList{"-lint", "a.plist", "b.plist"};
        QTest::newRow("convert without file") << QStringList{"-convert", "xml1"};
        // XML is the only format offered, so binary1 is refused as a wrong argument before any
        // file is opened.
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
        // 64 is EX_USAGE from sysexits.h, which lets a caller tell a wrong command line from a
        // faulty file, where the exit code is 1.
        QCOMPARE(run.exitCode, 64);
    }
};

QTEST_GUILESS_MAIN(TestPlutil)
#include "tst_plutil.moc"
