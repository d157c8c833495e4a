#include "model/CollectorError.h"
#include "support/FileOps.h"

#include "SmallVolume.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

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
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("sparePages"); // room left, of 4 KiB
        QTest::newRow("fits the write buffer") << 2000 << 0;
        QTest::newRow("larger than the write buffer") << 100 * 1024 << 0;
        // Part of it fits: the first write is short, the next one says why.
        QTest::newRow("room for a page of it") << 100 * 1024 << 1;
        QTest::newRow("within the write buffer, room for a page of it") << 6000 << 1;
        QTest::newRow("room for a few pages of it") << 100 * 1024 << 5;
    }

    void writeToAFullDiskFailsAndKeepsTheOldFile()
    {
        QFETCH(int, size);
        QFETCH(int, sparePages);
        SmallVolume volume;
        if (!volume.mounted())
            QSKIP(volume.whyNot().constData());
        const QString path = volume.filePath(QStringLiteral("Info.plist"));
        QVERIFY(writeFile(path, "the earlier content"));
        QVERIFY(volume.fillUp(sparePages));

        const QString failure = failureOf([&] { writeFileAtomically(path, QByteArray(size, 'x')); });
        QVERIFY2(failure.startsWith(QStringLiteral("Could not write %1: ").arg(path)), qPrintable(failure));
        QVERIFY2(failure.endsWith(QStringLiteral(": No space left on device")), qPrintable(failure));
        QCOMPARE(readFile(path), QByteArray("the earlier content"));
        QCOMPARE(filesIn(volume.path()), QStringList{QStringLiteral("Info.plist")});
    }

    void writeThatFitsSucceeds()
    {
        ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("report.txt"));
        writeTextFileAtomically(path, QStringLiteral("Gerät\n"));
        QCOMPARE(readFile(path), QByteArray("Ger\xc3\xa4t\n"));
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
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
