/*
 * Builds a small tree of folders, links and a FIFO in a temporary folder and checks what
 * LinuxSysfsRoot reads, lists and names in it. A second temporary folder holds a file and a folder
 * that no path may reach. initTestCase makes both trees once, and the test functions only read
 * them. The data functions repeat their cases for both values of Resolution, so the two ways of
 * resolving a path must agree case by case.
 */
#include "SpecialFiles.h"
#include "SysfsTree.h"
#include "TestSupport.h"
#include "registry/LinuxSysfsRoot.h"

#include <QDir>
#include <QTest>

#include <algorithm>

using namespace portsmith;
using namespace portsmith::test;

namespace {

using Resolution = LinuxSysfsRoot::Resolution;

// An absent result becomes "(none)", so that one string comparison covers both outcomes and a
// failure prints what was read. Trimming leaves white space at either end of a file out of the
// comparison.
QString shown(const std::optional<QByteArray>& bytes)
{
    return bytes ? QString::fromUtf8(*bytes).trimmed() : QStringLiteral("(none)");
}

} // namespace

// Paths below a root and the links in them, resolved by the kernel and by
// the class itself alike: inside the root they lead where they point,
// anything leading out of it is dangling.
class TestLinuxSysfsRoot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SysfsTree::file(m_outside.filePath(QStringLiteral("secret")), "OUTSIDE");
        QDir().mkpath(m_outside.filePath(QStringLiteral("outside_hcd")));
        const QString root = m_folder.path();
        // The parent folder is made first because QFile::link does not make it. The target is
        // stored as written, so a relative one counts from the folder that holds the link, not
        // from the root.
        const auto link = [&](const char* at, const QString& target) {
            QDir().mkpath(QFileInfo(root + QLatin1Char('/') + QLatin1String(at)).absolutePath());
            QVERIFY(QFile::link(target, root + QLatin1Char('/') + QLatin1String(at)));
        };
        SysfsTree::file(root + QStringLiteral("/a/file"), "A");
        QDir().mkpath(root + QStringLiteral("/bus/drivers/xhci_hcd"));
        link("a/sibling", QStringLiteral("file"));
        // From folder b this climbs to the root and goes down into a. It never leaves the root, so
        // a resolver may not refuse ".." as such.
        link("b/up", QStringLiteral("../a/file"));
        link("chain1", QStringLiteral("chain2"));
        // Reading chain1 follows chain1, chain2, a/sibling and then file, and that last target
        // counts from folder a.
        link("chain2", QStringLiteral("a/sibling"));
        link("folder-link", QStringLiteral("a"));
        link("out-absolute", m_outside.filePath(QStringLiteral("secret")));
        // The target has no leading slash; it leaves the root only through its ".." steps.
        link("out-climbing", QDir(root).relativeFilePath(m_outside.filePath(QStringLiteral("secret"))));
        link("a/out-deep",
             QDir(root + QStringLiteral("/a")).relativeFilePath(m_outside.filePath(QStringLiteral("secret"))));
        // The target lies inside the root, yet the rows below expect nothing: an absolute target
        // is refused wherever it points.
        link("in-absolute", root + QStringLiteral("/a/file"));
        link("loop1", QStringLiteral("loop2"));
        link("loop2", QStringLiteral("loop1"));
        link("dangling", QStringLiteral("nothing"));
        link("c/driver", QStringLiteral("../bus/drivers/xhci_hcd"));
        // The link's text ends in a usable name, but its target does not exist, so linkTargetName
        // has to look beyond the text.
        link("c/gone-driver", QStringLiteral("../bus/drivers/gone"));
        link("c/out-driver", m_outside.filePath(QStringLiteral("outside_hcd")));
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A
        // readFile that waited would hang the test.
        QVERIFY(FifoFile(root + QStringLiteral("/a/fifo")).made());
        QDir().mkpath(root + QStringLiteral("/a/inner"));
    }

    void filesAreReadBelowTheRootOnly_data()
    {
        // The resolution travels as int, which needs no metatype declaration, and is cast back in
        // the test.
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("content"); // "(none)": nothing read
        for (Resolution resolution : {Resolution::Kernel, Resolution::UserSpace}) {
            const char* how = resolution == Resolution::Kernel ? "kernel" : "user space";
            const auto row = [&](const char* name, const char* path, const char* content) {
                QTest::addRow("%s: %s", how, name)
                    << int(resolution) << QString::fromLatin1(path) << QString::fromLatin1(content);
            };
            row("a file", "a/file", "A");
            row("a link beside it", "a/sibling", "A");
            row("a link up and down again", "b/up", "A");
            row("a chain of links", "chain1", "A");
            row("through a linked folder", "folder-link/file", "A");
            row("up and down in the path", "a/../a/file", "A");
            row("an absolute link out", "out-absolute", "(none)");
            row("a link climbing out", "out-climbing", "(none)");
            row("a deeper link climbing out", "a/out-deep", "(none)");
            row("an absolute link back in", "in-absolute", "(none)");
            row("a path climbing out", "../x", "(none)");
            row("a loop of links", "loop1", "(none)");
            row("a dangling link", "dangling", "(none)");
            row("a FIFO", "a/fifo", "(none)");
            row("a folder", "a/inner", "(none)");
            row("missing", "a/missing", "(none)");
        }
    }
    void filesAreReadBelowTheRootOnly()
    {
        QFETCH(int, resolution);
        QFETCH(QString, path);
        QFETCH(QString, content);
        const LinuxSysfsRoot root(m_folder.path(), Resolution(resolution));
        QCOMPARE(shown(root.readFile(path)), content);
        // The FIFO and the folder exist but have no content to read, so they lead somewhere in
        // spite of "(none)". In the other "(none)" rows both answers must be negative.
        QCOMPARE(root.leadsSomewhere(path),
                 content != QLatin1String("(none)") || path == QLatin1String("a/fifo")
                     || path == QLatin1String("a/inner"));
    }

    void linkTargetsNameTheirFolder_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name"); // empty: none
        for (Resolution resolution : {Resolution::Kernel, Resolution::UserSpace}) {
            const char* how = resolution == Resolution::Kernel ? "kernel" : "user space";
            QTest::addRow("%s: a driver link", how) << int(resolution) << "c/driver"
                                                    << "xhci_hcd";
            QTest::addRow("%s: a dangling driver link", how) << int(resolution) << "c/gone-driver"
                                                             << "";
            QTest::addRow("%s: a driver link out of the root", how) << int(resolution) << "c/out-driver"
                                                                    << "";
        }
    }
    void linkTargetsNameTheirFolder()
    {
        QFETCH(int, resolution);
        QFETCH(QString, path);
        QFETCH(QString, name);
        const LinuxSysfsRoot root(m_folder.path(), Resolution(resolution));
        // An absent name is compared as an empty one, matching the empty column of the data rows.
        QCOMPARE(root.linkTargetName(path).value_or(QString()), name);
    }

    void entriesTellFoldersFromLinks_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::newRow("kernel") << int(Resolution::Kernel);
        QTest::newRow("user space") << int(Resolution::UserSpace);
    }
    void entriesTellFoldersFromLinks()
    {
        QFETCH(int, resolution);
        const LinuxSysfsRoot root(m_folder.path(), Resolution(resolution));
        QStringList listed;
        // A slash marks folders. Links are listed under their own names, and out-deep is listed
        // too although its target lies outside the root.
        for (const LinuxSysfsRoot::Entry& entry : root.entries(QStringLiteral("a")))
            listed.append(entry.name + (entry.isFolder ? QStringLiteral("/") : QString()));
        // Sorted so that the test does not depend on the order in which entries are returned.
        listed.sort();
        QCOMPARE(listed, (QStringList{"fifo", "file", "inner/", "out-deep", "sibling"}));
        // A file has no entries, and neither has a link that leads out of the root.
        QVERIFY(root.entries(QStringLiteral("a/file")).empty());
        QVERIFY(root.entries(QStringLiteral("out-climbing")).empty());
    }

    void missingRootHasNothing()
    {
        // Constructing on a folder that does not exist must succeed; only the later queries come
        // back empty.
        const LinuxSysfsRoot root(m_folder.filePath(QStringLiteral("no/such/root")));
        QVERIFY(!root.readFile(QStringLiteral("a/file")));
        QVERIFY(root.entries(QStringLiteral(".")).empty());
    }

private:
    ScopedTempDir m_outside;
    ScopedTempDir m_folder;
};

QTEST_GUILESS_MAIN(TestLinuxSysfsRoot)
#include "tst_linuxsysfsroot.moc"
