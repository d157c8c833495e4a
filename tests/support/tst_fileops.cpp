#include "model/CollectorError.h"
#include "support/FileOps.h"

#include "SmallVolume.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <thread>

#include <sys/stat.h>

using namespace portsmith;
using namespace portsmith::test;

namespace {

QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const PlatformError& error) {
        return errorDescription(error);
    }
    return {};
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

bool remountReadOnly(const QString& path)
{
    return QProcess::execute(QStringLiteral("/bin/mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), path})
        == 0;
}

} // namespace

class TestFileOps : public QObject {
    Q_OBJECT

private slots:
    void writeToAFullDiskFailsAndKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("workFile");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("sparePages"); // room left, of 4 KiB
        for (const bool workFile : {false, true}) {
            const char* writer = workFile ? "work file" : "synced";
            QTest::addRow("%s, fits the write buffer", writer) << workFile << 2000 << 0;
            QTest::addRow("%s, larger than the write buffer", writer) << workFile << 100 * 1024 << 0;
            // Part of it fits: the first write is short, the next one says why.
            QTest::addRow("%s, room for a page of it", writer) << workFile << 100 * 1024 << 1;
            QTest::addRow("%s, within the write buffer, room for a page of it", writer) << workFile << 6000 << 1;
            QTest::addRow("%s, room for a few pages of it", writer) << workFile << 100 * 1024 << 5;
        }
    }

    void writeToAFullDiskFailsAndKeepsTheOldFile()
    {
        QFETCH(bool, workFile);
        QFETCH(int, size);
        QFETCH(int, sparePages);
        SmallVolume volume;
        if (!volume.mounted())
            QSKIP(volume.whyNot().constData());
        const QString path = volume.filePath(QStringLiteral("Info.plist"));
        QVERIFY(writeFile(path, "the earlier content"));
        QVERIFY(volume.fillUp(sparePages));

        const QByteArray bytes(size, 'x');
        const QString failure =
            failureOf([&] { workFile ? writeWorkFile(path, bytes) : writeFileAtomically(path, bytes); });
        QVERIFY2(failure.startsWith(QStringLiteral("Could not write %1: ").arg(path)), qPrintable(failure));
        QVERIFY2(failure.endsWith(QStringLiteral(": No space left on device")), qPrintable(failure));
        QCOMPARE(readFile(path), QByteArray("the earlier content"));
        QCOMPARE(filesIn(volume.path()), QStringList{QStringLiteral("Info.plist")});
    }

    void writeThatFitsSucceeds_data()
    {
        QTest::addColumn<bool>("workFile");
        QTest::newRow("synced") << false;
        QTest::newRow("work file") << true;
    }

    void writeThatFitsSucceeds()
    {
        QFETCH(bool, workFile);
        ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("report.txt"));
        const QString text = QStringLiteral("Ger\u00e4t\n");
        workFile ? writeWorkTextFile(path, text) : writeTextFileAtomically(path, text);
        QCOMPARE(readFile(path), QByteArray("Ger\xc3\xa4t\n"));
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("report.txt")});
    }

    // The archive keeps each file's mode: a work file gets a new file's mode,
    // or keeps the mode of the file it replaces, as the synced writer does.
    void workFileKeepsTheModeOfTheFileItReplaces_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("expected");
        QTest::newRow("new file, umask 022") << false << 0644;
        QTest::newRow("replaces a 0600 file") << true << 0600;
    }

    void workFileKeepsTheModeOfTheFileItReplaces()
    {
        QFETCH(bool, existing);
        QFETCH(int, expected);
        ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("Info.plist"));
        if (existing) {
            QVERIFY(writeFile(path, "old"));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        }
        const mode_t earlierMask = ::umask(022);
        writeWorkFile(path, "new");
        ::umask(earlierMask);
        struct stat info { };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 07777), expected);
        QCOMPARE(readFile(path), QByteArray("new"));
    }

    void folderFailuresGiveTheSystemsReason_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a file where a parent folder should be") << "file"
                                                                << "Not a directory";
        QTest::newRow("a link that points to itself") << "loop"
                                                      << "Too many levels of symbolic links";
    }

    void folderFailuresGiveTheSystemsReason()
    {
        QFETCH(QString, layout);
        QFETCH(QString, reason);
        ScopedTempDir dir;
        const QString desktop = dir.filePath(QStringLiteral("Desktop"));
        if (layout == QLatin1String("file"))
            QVERIFY(writeFile(desktop, "not a folder"));
        else
            QVERIFY(QFile::link(desktop, desktop));
        const QString work = desktop + QStringLiteral("/Portsmith_Work");

        const QString failure = failureOf([&] { createFolder(work); });
        QCOMPARE(failure, QStringLiteral("Could not create the folder %1: %2.").arg(work, reason));
    }

    void removalFailureGivesTheSystemsReason_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }

    void removalFailureGivesTheSystemsReason()
    {
        QFETCH(bool, folder);
        SmallVolume volume;
        if (!volume.mounted())
            QSKIP(volume.whyNot().constData());
        const QString path = volume.filePath(QStringLiteral("Portsmith_Work"));
        if (folder)
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
        else
            QVERIFY(writeFile(path, "left over"));
        QVERIFY(remountReadOnly(volume.path()));

        const QString failure = failureOf([&] { removeItem(path); });
        QVERIFY2(failure.startsWith(QStringLiteral("Could not remove %1: ").arg(path)), qPrintable(failure));
        QVERIFY2(failure.contains(QStringLiteral("Read-only file system")), qPrintable(failure));
        QVERIFY(QFileInfo::exists(path));
    }

    // A pipe stays the pipe it was, and gets every byte; a path with nothing
    // there is refused with the system's reason, not created.
    void streamGetsTheBytesAndStaysWhatItWas()
    {
        ScopedTempDir folder;
        const QString pipe = folder.filePath(QStringLiteral("recording.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QByteArray bytes = QByteArray("<plist/>\n").repeated(20000); // more than a pipe holds at once
        QByteArray received;
        std::thread reader([&] {
            QFile in(pipe);
            if (in.open(QIODevice::ReadOnly))
                received = in.readAll();
        });
        writeIntoStream(pipe, bytes);
        reader.join();
        QCOMPARE(received, bytes);
        struct stat status { };
        QCOMPARE(::stat(QFile::encodeName(pipe).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));

        const QString nothing = folder.filePath(QStringLiteral("nothing"));
        QCOMPARE(failureOf([&] { writeIntoStream(nothing, bytes); }),
                 QStringLiteral("Could not write %1: No such file or directory").arg(nothing));
        QVERIFY(!QFileInfo::exists(nothing));
    }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
