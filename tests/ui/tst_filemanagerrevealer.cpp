/*
 * Checks how a revealer shows a file: through a file manager on D-Bus, else by opening its folder,
 * else by answering no. Peer runs a private D-Bus server inside the test process, so no desktop
 * session is needed, and it serves FakeFileManager only when asked to. FolderRecorder takes file
 * links away from the desktop, and Answer holds what the revealer's callback said. The calls to
 * the peer travel through this thread's event loop, so tests with a Peer wait with the QTRY
 * macros.
 */
#include "TestSupport.h"
#include "ui/FileManagerRevealer.h"

#include <QDBusConnection>
#include <QDBusServer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// The file manager's side of org.freedesktop.FileManager1, recording what it
// was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// The handler is process-wide, so it is removed with the object. The last test depends on that: it
// needs a program with no handler for file links.
class FolderRecorder : public QObject {
    Q_OBJECT

public:
    FolderRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FolderRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    // Qt calls this slot by the name given to setUrlHandler, so renaming it means changing that
    // string too.
    void open(const QUrl& link) { opened.append(link); }
};

// A private connection to a peer that serves the file manager, or none.
struct Peer {
    explicit Peer(bool servesFileManager)
    {
        // Runs in the event loop once the client has connected. The file manager is registered on
        // this new connection, as a peer connection has no shared bus behind it, and the copy in
        // serverSide keeps the connection after the handler returns.
        QObject::connect(&server, &QDBusServer::newConnection, &server, [this, servesFileManager](QDBusConnection c) {
            if (servesFileManager)
                c.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                 QDBusConnection::ExportAllSlots);
            serverSide = std::make_unique<QDBusConnection>(c);
        });
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToPeer(server.address(), name()));
    }
    // Frees the name, so that the next Peer opens a new connection instead of getting this one
    // back.
    ~Peer() { QDBusConnection::disconnectFromPeer(name()); }
    static QString name() { return QStringLiteral("revealer-test"); }

    // D-Bus picks a fresh socket name in that folder, so the client must ask server.address() for
    // the real one.
    QDBusServer server{QStringLiteral("unix:tmpdir=/tmp")};
    FakeFileManager manager;
    std::unique_ptr<QDBusConnection> serverSide;
    std::unique_ptr<QDBusConnection> client;
};

// What the revealer answered, once it has.
struct Answer {
    std::optional<bool> shown;
    std::function<void(bool)> callback()
    {
        // Captures this, so the Answer has to stay in place until the revealer has called back.
        return [this](bool answer) {
            QVERIFY2(!shown, "answered twice");
            shown = answer;
        };
    }
};

} // namespace

class TestFileManagerRevealer : public QObject {
    Q_OBJECT

private slots:
    void fileManagerShowsTheFile();
    void withoutAFileManagerTheFolderOpens();
    void withoutABusTheFolderOpens();
    void withNothingToShowItTheAnswerIsNo();
};

void TestFileManagerRevealer::fileManagerShowsTheFile()
{
    Peer peer(true);
    QVERIFY(peer.client->isConnected());
    FolderRecorder folders;
    FileManagerRevealer revealer(*peer.client);
    Answer answer;
    revealer.revealFile(QStringLiteral("/home/user/Desktop/Portwright.zip"), answer.callback());
    QTRY_COMPARE(peer.manager.shown, QStringList{QStringLiteral("file:///home/user/Desktop/Portwright.zip")});
    QTRY_COMPARE(answer.shown, std::optional<bool>(true));
    // Gives a wrongly opened folder a moment to arrive before checking that there was none.
    QTest::qWait(50);
    QVERIFY(folders.opened.isEmpty());
}

void TestFileManagerRevealer::withoutAFileManagerTheFolderOpens()
{
    Peer peer(false);
    QVERIFY(peer.client->isConnected());
    FolderRecorder folders;
    FileManagerRevealer revealer(*peer.client);
    Answer answer;
    revealer.revealFile(QStringLiteral("/home/user/Desktop/Portwright.zip"), answer.callback());
    QTRY_COMPARE(folders.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/user/Desktop"))});
    QTRY_COMPARE(answer.shown, std::optional<bool>(true));
}

void TestFileManagerRevealer::withoutABusTheFolderOpens()
{
    FolderRecorder folders;
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
    QVERIFY(!nowhere.isConnected());
    FileManagerRevealer revealer(nowhere);
    Answer answer;
    revealer.revealFile(QStringLiteral("/tmp/x/Portwright.zip"), answer.callback());
    // Compared without waiting: with no connection, the folder and the answer must both be there
    // when revealFile returns.
    QCOMPARE(folders.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
    QCOMPARE(answer.shown, std::optional<bool>(true));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

// No file manager on the bus and no handler for folders: the caller hears
// that nothing was shown.
void TestFileManagerRevealer::withNothingToShowItTheAnswerIsNo()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform is sure to have no default handler for folders");
    Peer peer(false);
    QVERIFY(peer.client->isConnected());
    FileManagerRevealer revealer(*peer.client);
    Answer answer;
    revealer.revealFile(QStringLiteral("/home/user/Desktop/Portwright.zip"), answer.callback());
    QTRY_COMPARE(answer.shown, std::optional<bool>(false));
}

QTEST_MAIN(TestFileManagerRevealer)
#include "tst_filemanagerrevealer.moc"
