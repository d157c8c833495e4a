/*
 * Runs the ditto program as a child process on small folder trees and checks the ZIP archives it
 * writes, its messages and its exit codes. A typical test builds a tree in a temporary folder,
 * passes archiveArguments() to runDitto(), then reads the result back through readZip(), which
 * hands the parsing to Python. The failure tests compare folder listings and old file contents
 * instead, to show that nothing was lost or left behind. Each test makes its own folders, so none
 * depends on another; only the skips in initTestCase() apply to all.
 */
#include "SmallVolume.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

using namespace portsmith::test;

namespace {

struct ToolRun {
    // Stays -1 when the tool could not start, ran out of time or crashed, which no test accepts as
    // success.
    int exitCode = -1;
    QString errors;
};

struct ZipEntry {
    QString name;
    // The full Unix mode, file type and permission bits together, as found in the upper half of
    // the ZIP external attributes.
    uint mode = 0;
    // The ZIP compression method number, or -1 in the blank entry that entryNamed() returns for a
    // missing name.
    int method = -1;
    QByteArray data;
    QDateTime localTime;   // the two-second DOS field
    qint64 exactTime = -1; // the extended-timestamp field, -1 when absent
};

// The build passes the path in as a macro. Without the macro the result is empty, and
// initTestCase() skips the whole class.
QString dittoPath()
{
#ifdef PORTSMITH_TEST_TOOL_DITTO
    return QStringLiteral(PORTSMITH_TEST_TOOL_DITTO);
#else
    return {};
#endif
}

// The one argument order the tool accepts; wrongArgumentsGiveUsage() covers departures from it.
QStringList archiveArguments(const QString& source, const QString& destination)
{
    return {"-c", "-k", "--sequesterRsrc", "--keepParent", source, destination};
}

// An empty working folder leaves the child in the test's own folder, and a size limit of 0 means
// no limit. Relative paths in the arguments resolve against the working folder.
ToolRun runDitto(const QStringList& arguments, const QString& workingFolder = {}, rlim_t fileSizeLimit = 0)
{
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    if (fileSizeLimit > 0) {
        // The modifier runs in the child between fork and exec, so the limit binds the tool and
        // not the test, which still has files to write.
        process.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(dittoPath(), arguments);
    // False means the tool never started or is still running after 60 seconds; the QProcess
    // destructor then kills it.
    if (!process.waitForFinished(60000))
        return {};
    // exitCode() has no meaning after a crash, so a tool killed by a signal is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// Reads the archive with Python's zipfile, which shares no code with the tool.
// Fails the test when the archive is not a sound ZIP.
QList<ZipEntry> readZip(const QString& path)
{
    // testzip() reads every entry and checks its CRC before anything is listed. The inner loop
    // walks the extra field as records of a 2-byte tag, a 2-byte size and the data. In the
    // timestamp record the first data byte holds flags, and bit 0 says that a modification time
    // follows in the next four bytes.
    static const char* script = R"(
import base64, json, struct, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if z.testzip() is not None:
        sys.exit('bad CRC')
    entries = []
    for i in z.infolist():
        exact, extra, p = None, i.extra, 0
        while p + 4 <= len(extra):
            tag, size = struct.unpack('<HH', extra[p:p + 4])
            if tag == 0x5455 and size >= 5 and extra[p + 4] & 1:
                exact = struct.unpack('<i', extra[p + 5:p + 9])[0]
            p += 4 + size
        entries.append({'name': i.filename, 'mode': i.external_attr >> 16, 'method': i.compress_type,
                        'data': base64.b64encode(z.read(i)).decode(), 'time': list(i.date_time),
                        'exact': exact})
print(json.dumps(entries))
)";
    QProcess python;
    python.start(python3(), {"-c", QString::fromLatin1(script), path});
    // A failure gives a warning and an empty list, so it is the caller's comparison of names or
    // data that then fails.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("zipfile could not read %s: %s", qPrintable(path), python.readAllStandardError().constData());
        return {};
    }
    QList<ZipEntry> entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        const QJsonObject entry = value.toObject();
        const QJsonArray time = entry["time"].toArray();
        // The date parts carry no time zone, so they are taken as local time. A null exact time
        // becomes -1, which keeps "absent" apart from a time of 0.
        entries.append({entry["name"].toString(), uint(entry["mode"].toInteger()), entry["method"].toInt(),
                        QByteArray::fromBase64(entry["data"].toString().toLatin1()),
                        QDateTime(QDate(time[0].toInt(), time[1].toInt(), time[2].toInt()),
                                  QTime(time[3].toInt(), time[4].toInt(), time[5].toInt())),
                        entry["exact"].isNull() ? -1 : entry["exact"].toInteger()});
    }
    return entries;
}

QStringList namesOf(const QList<ZipEntry>& entries)
{
    QStringList names;
    for (const ZipEntry& entry : entries)
        names.append(entry.name);
    return names;
}

// A missing name gives a blank entry instead of an error. Its data is empty, so tests compare the
// list of names first where that could be mistaken for a real empty file.
ZipEntry entryNamed(const QList<ZipEntry>& entries, const QString& name)
{
    for (const ZipEntry& entry : entries) {
        if (entry.name == name)
            return entry;
    }
    return {};
}

bool writeFileIn(const QString& folder, const QString& relativePath, const QByteArray& bytes)
{
    // For a plain name such as a.txt the parent path is ".", so this also creates the folder
    // itself when it does not exist yet.
    return QDir(folder).mkpath(QFileInfo(relativePath).path()) && writeFile(QDir(folder).filePath(relativePath), bytes);
}

// Sets access and modification time to the same whole second. lutimes() acts on a symbolic link
// itself and not on its target. Call it after the last write to the path, since a later write
// would move the time again.
bool setModified(const QString& path, qint64 secondsSinceEpoch)
{
    const timeval times[2] = {{time_t(secondsSinceEpoch), 0}, {time_t(secondsSinceEpoch), 0}};
    return ::lutimes(QFile::encodeName(path).constData(), times) == 0;
}

// A small xorshift generator with a fixed start value, so each run gets the same noise. Deflate
// cannot shrink such bytes much, which lets a test count on the archive being about as large as
// its input.
QByteArray incompressibleBytes(int size)
{
    QByteArray bytes(size, '\0');
    // The start value must not be 0, because shifting and XORing 0 gives 0 for ever.
    quint32 state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = char(state);
    }
    return bytes;
}

// Everything in a folder, hidden names included.
QStringList folderContents(const QString& folder)
{
    // QDir::System adds pipes and broken links, so stray files of those kinds show up too. The
    // sort respects case, which puts "Work" before "out.zip" in the expected lists.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The private slots are the test cases; Qt Test pairs each name with its _data function where
// there is one.
class TestDitto : public QObject {
    Q_OBJECT

private slots:
    // A skip here makes Qt Test skip every test in the class, so the tests need not check for the
    // tool or for Python themselves.
    void initTestCase()
    {
        if (dittoPath().isEmpty())
            QSKIP("the archiver is not part of this build");
        if (python3().isEmpty())
            QSKIP("python3 is needed to read the archives independently");
    }

    void archivesTheWholeTree()
    {
        ScopedTempDir temp;
        const QString source = temp.filePath("Tree");
        // All 256 byte values, so a text conversion or a stop at NUL anywhere on the way would
        // change the data.
        QByteArray everyByte;
        for (int i = 0; i < 256; ++i)
            everyByte.append(char(i));
        // 18 bytes repeated 500 times make 9000 bytes that compress well, so deflate is the
        // expected method for this file.
        const QByteArray longText = QByteArray("Port HS01 enabled\n").repeated(500);
        QVERIFY(writeFileIn(source, "a.txt", "alpha\n"));
        QVERIFY(writeFileIn(source, "run.sh", "#!/bin/sh\n"));
        QVERIFY(writeFileIn(source, ".hidden", "kept too"));
        QVERIFY(writeFileIn(source, "sub/deeper/bytes.bin", everyByte));
        QVERIFY(writeFileIn(source, "sub/long.log", longText));
        QVERIFY(writeFileIn(source, "sub/empty.txt", ""));
        QVERIFY(QDir(source).mkpath("empty"));
        QVERIFY(QFile::setPermissions(source + "/a.txt",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(QFile::setPermissions(source + "/run.sh",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
        // The odd second tells the two time fields apart: the extended field must give 10:20:31
        // exactly, while the DOS field, which counts in steps of two seconds, can only give
        // 10:20:30.
        const qint64 stamp = QDateTime(QDate(2021, 6, 15), QTime(10, 20, 31)).toSecsSinceEpoch();
        QVERIFY(setModified(source + "/a.txt", stamp));
        QVERIFY(setModified(source + "/empty", stamp + 100));
        const QString zip = temp.filePath("out.zip");

        const ToolRun run = runDitto(archiveArguments(source, zip));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors, QString());

        const QList<ZipEntry> entries = readZip(zip);
        // Order matters here: entries are sorted by name, a folder comes before its contents and
        // its name ends in a slash. The empty folder gets an entry of its own, since no file path
        // would imply it.
        QCOMPARE(
            namesOf(entries),
            QStringList({"Tree/", "Tree/.hidden", "Tree/a.txt", "Tree/empty/", "Tree/run.sh", "Tree/sub/",
                         "Tree/sub/deeper/", "Tree/sub/deeper/bytes.bin", "Tree/sub/empty.txt", "Tree/sub/long.log"}));
        QCOMPARE(entryNamed(entries, "Tree/a.txt").data, QByteArray("alpha\n"));
        QCOMPARE(entryNamed(entries, "Tree/.hidden").data, QByteArray("kept too"));
        QCOMPARE(entryNamed(entries, "Tree/sub/deeper/bytes.bin").data, everyByte);
        QCOMPARE(entryNamed(entries, "Tree/sub/long.log").data, longText);
        // A missing entry would pass this line too; the comparison of names above rules that out.
        QCOMPARE(entryNamed(entries, "Tree/sub/empty.txt").data, QByteArray());

        // 0640 is what the permissions set above come to: owner read and write, group read,
        // nothing for others.
        QCOMPARE(entryNamed(entries, "Tree/a.txt").mode, uint(S_IFREG | 0640));
        QCOMPARE(entryNamed(entries, "Tree/run.sh").mode, uint(S_IFREG | 0755));
        // Only the type is compared, because the permissions of a new folder depend on the umask
        // of whoever runs the test.
        QCOMPARE(entryNamed(entries, "Tree/empty/").mode & S_IFMT, uint(S_IFDIR));
        QCOMPARE(entryNamed(entries, "Tree/sub/long.log").method, 8); // deflate

        const ZipEntry dated = entryNamed(entries, "Tree/a.txt");
        QCOMPARE(dated.exactTime, stamp);
        QCOMPARE(dated.localTime, QDateTime::fromSecsSinceEpoch(stamp - 1)); // DOS time has even seconds
        QCOMPARE(entryNamed(entries, "Tree/empty/").exactTime, stamp + 100);
    }

    void topFolderIsTheLastComponent_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("relative") << "Portsmith_Work";
        QTest::newRow("trailing slash") << "Portsmith_Work/";
        QTest::newRow("dot prefix") << "./Portsmith_Work";
        // Goes down into the kext folder, up twice to the desktop folder and down again, so it
        // names the same folder as the first row. The kext folder has to exist for the path to
        // resolve.
        QTest::newRow("through a parent step") << "Portsmith_Work/Portwright.kext/../../Portsmith_Work";
    }

    // However the source is spelled, entry names must start with Portsmith_Work/, with no ./ or
    // ../ in front.
    void topFolderIsTheLastComponent()
    {
        QFETCH(QString, source);
        ScopedTempDir desktop;
        const QString work = desktop.filePath("Portsmith_Work");
        QVERIFY(writeFileIn(work, "Portwright.kext/Contents/Info.plist", "<plist/>"));
        QVERIFY(writeFileIn(work, "Portwright-report.txt", "report"));
        QVERIFY(writeFileIn(work, "Portsmith-log.txt", "log"));

        // The source and the destination are both relative, so they only resolve because the tool
        // starts in the desktop folder.
        const ToolRun run = runDitto(archiveArguments(source, "Portwright.zip"), desktop.path());
        QCOMPARE(run.exitCode, 0);

        QCOMPARE(
            namesOf(readZip(desktop.filePath("Portwright.zip"))),
            QStringList({"Portsmith_Work/", "Portsmith_Work/Portsmith-log.txt", "Portsmith_Work/Portwright-report.txt",
                         "Portsmith_Work/Portwright.kext/", "Portsmith_Work/Portwright.kext/Contents/",
                         "Portsmith_Work/Portwright.kext/Contents/Info.plist"}));
    }

    void symbolicLinksAreKeptAsLinks()
    {
        ScopedTempDir temp;
        const QString outside = temp.filePath("outside");
        QVERIFY(writeFileIn(outside, "secret.txt", "TOP-SECRET-CONTENT"));
        const QString source = temp.filePath("Work");
        QVERIFY(writeFileIn(source, "inside.txt", "inside"));
        // One link to a file, one to a folder and one with a relative target. The first two lead
        // out of the packed tree, so following them would pull in content from elsewhere.
        QVERIFY(QFile::link(outside + "/secret.txt", source + "/file-link"));
        QVERIFY(QFile::link(outside, source + "/folder-link"));
        QVERIFY(QFile::link("inside.txt", source + "/relative-link"));
        const QString zip = temp.filePath("out.zip");

        QCOMPARE(runDitto(archiveArguments(source, zip)).exitCode, 0);

        const QList<ZipEntry> entries = readZip(zip);
        QCOMPARE(namesOf(entries),
                 QStringList({"Work/", "Work/file-link", "Work/folder-link", "Work/inside.txt", "Work/relative-link"}));
        // Searches all entries, so the outside text is caught under whatever name it was packed.
        for (const ZipEntry& entry : entries)
            QVERIFY2(!entry.data.contains("TOP-SECRET"), qPrintable(entry.name));
        const ZipEntry fileLink = entryNamed(entries, "Work/file-link");
        QCOMPARE(fileLink.mode & S_IFMT, uint(S_IFLNK));
        // A link entry stores the target path as its data, byte for byte; the relative link below
        // must stay relative.
        QCOMPARE(fileLink.data, QFile::encodeName(outside + "/secret.txt"));
        QCOMPARE(entryNamed(entries, "Work/folder-link").mode & S_IFMT, uint(S_IFLNK));
        QCOMPARE(entryNamed(entries, "Work/relative-link").data, QByteArray("inside.txt"));
    }

    void specialFilesAreLeftOutWithANote()
    {
        ScopedTempDir temp;
        const QString source = temp.filePath("Work");
        QVERIFY(writeFileIn(source, "kept.txt", "kept"));
        // Opening a pipe for reading normally blocks until a writer appears. A tool that tried
        // would hang here until runDitto() gave up and returned -1.
        QCOMPARE(::mkfifo(QFile::encodeName(source + "/pipe").constData(), 0600), 0);
        const QString zip = temp.filePath("out.zip");

        const ToolRun run = runDitto(archiveArguments(source, zip));

        QCOMPARE(run.exitCode, 0);
        // Leaving the pipe out still counts as success, so the note on the error channel is the
        // only sign of it.
        QVERIFY2(run.errors.contains(source + "/pipe"), qPrintable(run.errors));
        QCOMPARE(namesOf(readZip(zip)), QStringList({"Work/", "Work/kept.txt"}));
    }

    void failuresNameTheFaultAndWriteNothing_data()
    {
        QTest::addColumn<QString>("source");      // relative to the temporary folder
        QTest::addColumn<QString>("destination"); // relative to the temporary folder
        QTest::addColumn<QString>("message");
        // The rows pair a path with a part of the expected message, so the test can check that the
        // message names the path at fault and the reason.
        QTest::newRow("missing source") << "Missing"
                                        << "out.zip"
                                        << "Missing: No such file or directory";
        QTest::newRow("source is a file") << "Work/file.txt"
                                          << "out.zip"
                                          << "file.txt: it is not a folder";
        QTest::newRow("destination folder missing") << "Work"
                                                    << "nowhere/out.zip"
                                                    << "nowhere: No such file";
        QTest::newRow("destination is a folder") << "Work"
                                                 << "Folder"
                                                 << "Folder: it is a folder";
        // The root folder has no last component, so there is nothing to name the top entry after.
        QTest::newRow("root has no name") << "/"
                                          << "out.zip"
                                          << "no folder name";
    }

    void failuresNameTheFaultAndWriteNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, message);
        ScopedTempDir temp;
        QVERIFY(writeFileIn(temp.path(), "Work/file.txt", "x"));
        QVERIFY(QDir(temp.path()).mkdir("Folder"));
        // Taken after the setup and before the run, so that a new archive or a leftover temporary
        // file shows as a difference.
        const QStringList before = folderContents(temp.path());

        const ToolRun run = runDitto(archiveArguments(source, destination), temp.path());

        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.startsWith("ditto: ") && run.errors.contains(message), qPrintable(run.errors));
        QCOMPARE(folderContents(temp.path()), before);
        // The listing above does not look inside Folder, where a tool might have put the archive
        // when given a folder as destination.
        QCOMPARE(folderContents(temp.filePath("Folder")), QStringList());
    }

    void wrongArgumentsGiveUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("paths only") << QStringList({"Work", "out.zip"});
        QTest::newRow("destination missing") << QStringList({"-c", "-k", "--sequesterRsrc", "--keepParent", "Work"});
        QTest::newRow("extra argument") << QStringList(
            {"-c", "-k", "--sequesterRsrc", "--keepParent", "Work", "out.zip", "more"});
        // The options are matched by position, so even the right set in another order is refused.
        QTest::newRow("options reordered")
            << QStringList({"-k", "-c", "--sequesterRsrc", "--keepParent", "Work", "out.zip"});
        QTest::newRow("without keepParent")
            << QStringList({"-c", "-k", "--sequesterRsrc", "--rsrc", "Work", "out.zip"});
        QTest::newRow("extract instead of create")
            << QStringList({"-x", "-k", "--sequesterRsrc", "--keepParent", "Work", "out.zip"});
        // An empty path counts as a missing argument and gives the usage text, not a file error.
        QTest::newRow("empty source") << QStringList({"-c", "-k", "--sequesterRsrc", "--keepParent", "", "out.zip"});
        QTest::newRow("empty destination") << QStringList({"-c", "-k", "--sequesterRsrc", "--keepParent", "Work", ""});
    }

    void wrongArgumentsGiveUsage()
    {
        QFETCH(QStringList, arguments);
        ScopedTempDir temp;
        QVERIFY(writeFileIn(temp.path(), "Work/file.txt", "x"));

        const ToolRun run = runDitto(arguments, temp.path());

        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.errors.startsWith("usage: ") && run.errors.contains("--keepParent SRC DST"),
                 qPrintable(run.errors));
        // Work/ exists and would be a valid source, so an archive here would mean that the tool
        // ran in spite of its arguments.
        QCOMPARE(folderContents(temp.path()), QStringList({"Work"}));
    }

    void existingArchiveIsReplaced()
    {
        ScopedTempDir temp;
        const QString zip = temp.filePath("out.zip");
        QVERIFY(writeFileIn(temp.path(), "First/old.txt", "old"));
        QCOMPARE(runDitto(archiveArguments(temp.filePath("First"), zip)).exitCode, 0);
        QVERIFY(writeFileIn(temp.path(), "Second/new.txt", "new"));

        QCOMPARE(runDitto(archiveArguments(temp.filePath("Second"), zip)).exitCode, 0);

        const QList<ZipEntry> entries = readZip(zip);
        // Only the second tree may appear; a tool that added to the old archive would list First/
        // as well.
        QCOMPARE(namesOf(entries), QStringList({"Second/", "Second/new.txt"}));
        QCOMPARE(entryNamed(entries, "Second/new.txt").data, QByteArray("new"));
        QCOMPARE(folderContents(temp.path()), QStringList({"First", "Second", "out.zip"}));
    }

    // The old file can only survive if the new archive is written elsewhere and takes its place
    // once complete.
    void failedWriteKeepsTheOldArchiveAndLeavesNoTemporaryFile()
    {
        ScopedTempDir temp;
        const QString zip = temp.filePath("out.zip");
        QVERIFY(writeFile(zip, "previous archive"));
        // 256 KiB of noise stays near that size when packed, well past the 64 KiB limit. Data that
        // compressed well could fit under it, and the write would succeed.
        QVERIFY(writeFileIn(temp.path(), "Work/noise.bin", incompressibleBytes(256 * 1024)));

        // The archive outgrows the size limit half way through.
        const ToolRun run = runDitto(archiveArguments(temp.filePath("Work"), zip), {}, 64 * 1024);

        // Past the limit the system sends SIGXFSZ, which kills a process by default and would give
        // -1 here. Exit code 1 shows that the tool lived on and handled the failed write itself.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.startsWith("ditto: ") && run.errors.contains("cannot write the archive"),
                 qPrintable(run.errors));
        QCOMPARE(readFile(zip), QByteArray("previous archive"));
        QCOMPARE(folderContents(temp.path()), QStringList({"Work", "out.zip"}));
    }

    // Unlike the size limit above, this meets a volume with no space left, so it needs a small one
    // that can be mounted and filled.
    void fullDiskKeepsTheOldArchiveAndLeavesNoTemporaryFile()
    {
        SmallVolume volume;
        if (!volume.mounted())
            QSKIP(volume.whyNot().constData());
        ScopedTempDir temp;
        const QString zip = volume.filePath("out.zip");
        QVERIFY(writeFile(zip, "previous archive"));
        // The source lies outside the volume, so only the archive needs room there.
        QVERIFY(writeFileIn(temp.path(), "Work/noise.bin", incompressibleBytes(8 * 1024)));
        // Filling comes after the old archive is written, because afterwards there would be no
        // room for it.
        QVERIFY(volume.fillUp());

        const ToolRun run = runDitto(archiveArguments(temp.filePath("Work"), zip));

        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.startsWith("ditto: "), qPrintable(run.errors));
        QCOMPARE(readFile(zip), QByteArray("previous archive"));
        // .filler is the file that takes up the space. The hidden names are listed so that a
        // hidden temporary file would be noticed.
        QCOMPARE(QDir(volume.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({".filler", "out.zip"}));
    }

    // The destination lies in the tree being packed, so the walk can meet the archive while it is
    // being written or, on a second run, the finished one.
    void archiveInsideTheFolderIsNotPackedIntoItself()
    {
        ScopedTempDir temp;
        const QString source = temp.filePath("Work");
        const QString zip = source + "/Work.zip";
        QVERIFY(writeFileIn(source, "data.txt", "data"));
        QCOMPARE(runDitto(archiveArguments(source, zip)).exitCode, 0);
        QCOMPARE(namesOf(readZip(zip)), QStringList({"Work/", "Work/data.txt"}));

        // Again, now that the archive from the first run lies in the folder.
        const ToolRun run = runDitto(archiveArguments(source, zip));

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(namesOf(readZip(zip)), QStringList({"Work/", "Work/data.txt"}));
        // Both runs must leave just the archive and the data file, with no temporary file in the
        // source folder.
        QCOMPARE(folderContents(source), QStringList({"Work.zip", "data.txt"}));
    }
};

QTEST_GUILESS_MAIN(TestDitto)
#include "tst_ditto.moc"
