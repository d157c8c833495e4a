/*
 * Checks the model's update of pci.ids and usb.ids: the result line, the log, the stored files,
 * the names shown, and the states in which a request is ignored. UpdateSetup builds services
 * around a temporary folder, with one resolver shared by the model and the updater, so fresh files
 * can change names already listed. Downloads come from a scripted downloader or from a local HTTPS
 * server. Updates run in the background, so spies are set up before the request, and gates hold a
 * scan or a download still while a test looks at the state in between.
 */
#include "AppTestSupport.h"
#include "HttpsTestServer.h"
#include "TestSupport.h"
#include "app/CollectorModel.h"
#include "ids/IDsUpdater.h"
#include "ids/NetworkIDsDownloader.h"
#include "model/CollectorError.h"
#include "registry/RecordedRegistry.h"

#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// In these files a device line is indented by a tab under its vendor. Intel therefore resolves to
// vendor plus device name, while the ASMedia entry below has no device line and resolves to the
// vendor name alone.
const QByteArray pciText = wholeDatabase(
    "8086  Intel Corporation\n\ta36d  Cannon Lake PCH USB 3.1 xHCI Host Controller\n", 1200, "# List of PCI ID's\n");
const QByteArray usbText = wholeDatabase("1b21  ASMedia Technology Inc.\n", 1200, "# List of USB ID's\n");
const QUrl pciSource(QStringLiteral("https://pci.example/v2.2/pci.ids"));
const QUrl usbSource(QStringLiteral("https://usb.example/usb.ids"));

// Serves fixed answers per address; records the order of the requests and
// whether two ever overlapped; can hold every request until opened.
class ScriptedDownloader final : public IDsDownloader {
public:
    // Read by get() without the mutex, so it must be filled before an update starts.
    QHash<QUrl, DownloadedFile> answers; // an address not listed fails as unreachable

    // Runs on a worker thread, while the test thread calls requested() and open(). It is const in
    // the interface, which is why the bookkeeping members are mutable.
    DownloadedFile get(const QUrl& url) const override
    {
        // Counts the calls now inside get(): a second one arriving before the first has left makes
        // the count 2 and sets the flag.
        if (++m_active > 1)
            overlapped = true;
        {
            QMutexLocker lock(&m_mutex);
            // Recorded before the gate, so a test can wait until a request has arrived and is
            // being held.
            m_requested.append(url);
        }
        if (held)
            m_gate.acquire();
        // Lowered after the gate, so a held request still counts as active, and before the throw,
        // so a failed one does not stay counted.
        --m_active;
        if (!answers.contains(url))
            throw PlatformError(QStringLiteral("Host unreachable"));
        return answers.value(url);
    }
    QList<QUrl> requested() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requested;
    }
    // Releases far more permits than an update takes, and the semaphore keeps the unused ones, so
    // one call lets the held request and those after it through.
    void open() { m_gate.release(100); }

    // Like the answers, this is read without a lock and has to be set before the update starts.
    bool held = false;
    // Stays true once set, so it can be checked after the update has ended.
    mutable std::atomic<bool> overlapped{false};

private:
    mutable QMutex m_mutex;
    mutable QList<QUrl> m_requested;
    mutable QSemaphore m_gate;
    mutable std::atomic<int> m_active{0};
};

// Owns what an update needs. The folder is declared first and so is destroyed last, after the
// resolver and services that refer to paths in it.
struct UpdateSetup {
    ScopedTempDir data;
    std::shared_ptr<IDsNameResolver> resolver;
    CollectorServices services;

    explicit UpdateSetup(std::shared_ptr<const IDsDownloader> downloader,
                         QList<IDsDatabaseSource> sources = {{QStringLiteral("pci.ids"), pciSource},
                                                             {QStringLiteral("usb.ids"), usbSource}})
    {
        // The Tools folder is only named here, not created; a test that puts files there
        // beforehand has to make it.
        const IDsDatabaseLocations locations{data.filePath(QStringLiteral("Tools")), {}};
        resolver = std::make_shared<IDsNameResolver>(locations);
        services = testServices();
        services.registry = loadRecordedRegistry(fixture(QStringLiteral("app/fixtures/two_controllers.xml")));
        services.names = resolver;
        // The updater gets the same locations and the same resolver object as the model's
        // services. With a separate resolver, the model would not see names from the files just
        // stored.
        services.idsUpdater = std::make_shared<IDsUpdater>(IDsDatabaseManager(locations, std::move(downloader)),
                                                           std::move(sources), resolver);
    }
    // Path at which the updater stores the named database, whether or not the file exists yet.
    QString stored(const QString& named) const { return data.filePath(QStringLiteral("Tools/") + named); }
};

// Runs the update and waits for its end; the spy holds (resultLine, allUpdated).
QList<QVariant> updateAndWait(CollectorModel& model)
{
    // The spy must exist before the request. wait() counts just the signals that arrive after it
    // is entered, so the end has to come through the event loop, even when there is no updater.
    QSignalSpy finished(&model, &CollectorModel::idsUpdateFinished);
    model.updateIDsDatabases();
    // The empty list matches none of the expected results, so a timeout fails the caller's
    // comparison.
    if (!finished.wait(60000))
        return {};
    return finished.takeFirst();
}

// Starts a scan and turns the event loop until it has ended. On a timeout QVERIFY records the
// failure and leaves this helper, not the calling test.
void scanAndWait(CollectorModel& model)
{
    QSignalSpy scanned(&model, &CollectorModel::editingScanFinished);
    model.scanUSBPorts();
    QVERIFY(scanned.wait(30000));
}

// Returns a copy, so the result stays usable after the model's list changes. The first match wins,
// and a default controller comes back when there is none.
USBControllerMap controllerOf(const CollectorModel& model, qint64 vendorID)
{
    for (const USBControllerMap& controller : model.scannedControllers()) {
        if (controller.vendorID == vendorID)
            return controller;
    }
    return {};
}

// Empty both for a controller without a name and for one that is not listed, so check the list
// itself when the difference matters.
QString controllerNamed(const CollectorModel& model, qint64 vendorID)
{
    return controllerOf(model, vendorID).usbDeviceName;
}

// The expected log text carries a fixed time, so it matches only while the clock in the test
// services reads 14:03:07.
QString logLine(const QString& text)
{
    return QStringLiteral("[14:03:07] ") + text + QLatin1Char('\n');
}

} // namespace

class TestIDsUpdate : public QObject {
    Q_OBJECT

private slots:
    // Downloads and scans still on the pool must end here, or they would run on into the next
    // test.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    // Names must change on controllers already listed, without the test asking for another scan,
    // and the user's choices must survive that.
    void bothUpdatedNamesChangeAndTheSelectionStays()
    {
        auto downloader = std::make_shared<ScriptedDownloader>();
        downloader->answers = {{pciSource, {200, pciText}}, {usbSource, {200, usbText}}};
        UpdateSetup setup(downloader);
        CollectorModel model(setup.services);
        scanAndWait(model);
        QCOMPARE(model.scannedControllers().size(), 2);
        // No database is stored yet, so the controller is listed but has no name.
        QCOMPARE(controllerNamed(model, 0x8086), QString());
        const USBControllerMap asmedia = controllerOf(model, 0x1b21);
        // A scan ticks ports that have a device, so an idle port that is ticked by hand shows
        // whether the selection was kept or merely worked out again.
        const USBPortMap idle = asmedia.ports.last();
        QVERIFY(idle.activeDevice.isEmpty());
        model.setPortSelected(asmedia, idle, true);
        model.setConnectorOverride(asmedia, idle, 255);
        const PortIDSet ticked = model.selectedPortIDs();
        const QString logBefore = model.logText();

        QSignalSpy updating(&model, &CollectorModel::isUpdatingIDsChanged);
        const QList<QVariant> end = updateAndWait(model);
        QCOMPARE(end, (QList<QVariant>{QStringLiteral("pci.ids updated | usb.ids updated"), true}));
        // One change when the update starts and one when it ends.
        QCOMPARE(updating.count(), 2);
        QVERIFY(!model.isUpdatingIDs());
        QCOMPARE(model.logText(),
                 logBefore + logLine(QStringLiteral("Updating pci.ids and usb.ids..."))
                     + logLine(QStringLiteral("pci.ids updated | usb.ids updated")));
        // The databases are fetched one after the other, in the order of the sources.
        QCOMPARE(downloader->requested(), (QList<QUrl>{pciSource, usbSource}));
        QVERIFY(!downloader->overlapped);
        QCOMPARE(readFile(setup.stored(QStringLiteral("pci.ids"))), pciText);
        QCOMPARE(readFile(setup.stored(QStringLiteral("usb.ids"))), usbText);
        QCOMPARE(controllerNamed(model, 0x8086),
                 QStringLiteral("Intel Corporation Cannon Lake PCH USB 3.1 xHCI Host Controller"));
        QCOMPARE(controllerNamed(model, 0x1b21), QStringLiteral("ASMedia Technology Inc."));
        QCOMPARE(model.selectedPortIDs(), ticked);
        QCOMPARE(model.effectiveConnector(asmedia, idle), qint64(255));
    }

    // A status of 0 means that the address gets no answer at all, which makes the scripted
    // downloader throw "Host unreachable". Any status other than 200 counts as a failure,
    // including 304.
    void oneFailureDoesNotStopTheOther_data()
    {
        QTest::addColumn<int>("pciStatus");
        QTest::addColumn<int>("usbStatus");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("allUpdated");
        QTest::newRow("pci fails") << 404 << 200 << "pci.ids update failed: HTTP 404 | usb.ids updated" << false;
        QTest::newRow("usb fails") << 200 << 304 << "pci.ids updated | usb.ids update failed: HTTP 304" << false;
        QTest::newRow("both fail") << 500 << 0
                                   << "pci.ids update failed: HTTP 500 | usb.ids update failed: Host unreachable"
                                   << false;
    }
    void oneFailureDoesNotStopTheOther()
    {
        QFETCH(int, pciStatus);
        QFETCH(int, usbStatus);
        QFETCH(QString, line);
        QFETCH(bool, allUpdated);
        auto downloader = std::make_shared<ScriptedDownloader>();
        // The body is a whole database even when the status is an error, so the status alone must
        // keep it from being stored.
        downloader->answers.insert(pciSource, {pciStatus, pciText});
        if (usbStatus)
            downloader->answers.insert(usbSource, {usbStatus, usbText});
        UpdateSetup setup(downloader);
        CollectorModel model(setup.services);
        QCOMPARE(updateAndWait(model), (QList<QVariant>{line, allUpdated}));
        QVERIFY(model.logText().endsWith(logLine(line)));
        // A file appears for a 200 answer and for nothing else, separately for each database.
        QCOMPARE(QFile::exists(setup.stored(QStringLiteral("pci.ids"))), pciStatus == 200);
        QCOMPARE(QFile::exists(setup.stored(QStringLiteral("usb.ids"))), usbStatus == 200);
    }

    // Against a real HTTPS server: the PCI download fails, the USB one succeeds.
    void pciFailsUsbSucceedsOverHttps()
    {
        // The test server depends on both programs; without them the test is skipped rather than
        // failed.
        if (openssl().isEmpty() || python3().isEmpty())
            QSKIP("openssl and python3 are needed for the HTTPS server");
        const HttpsTestServer server;
        QVERIFY(server.isListening());
        const QUrl usb = server.serve(QStringLiteral("usb.ids"), usbText);
        // The downloader is given the server's own certificates so that it accepts the HTTPS
        // connection.
        UpdateSetup setup(
            std::make_shared<NetworkIDsDownloader>(DownloadLimits{}, server.certificates()),
            {{QStringLiteral("pci.ids"), server.url(QStringLiteral("/status/404"))}, {QStringLiteral("usb.ids"), usb}});
        CollectorModel model(setup.services);
        QCOMPARE(updateAndWait(model),
                 (QList<QVariant>{QStringLiteral("pci.ids update failed: HTTP 404 | usb.ids updated"), false}));
        QVERIFY(model.logText().endsWith(logLine(QStringLiteral("pci.ids update failed: HTTP 404 | usb.ids updated"))));
        QCOMPARE(readFile(setup.stored(QStringLiteral("usb.ids"))), usbText);
        QVERIFY(!QFile::exists(setup.stored(QStringLiteral("pci.ids"))));
        // Asks the resolver directly, since no scan was made. The stored file has no line for
        // device 2142, so the answer is the vendor name alone.
        QCOMPARE(setup.resolver->usbName(0x1b21, 0x2142), QStringLiteral("ASMedia Technology Inc."));
    }

    // A download that arrives cut, or a file that is not whole, leaves the
    // copy stored before, and the result line says why.
    void cutDownloadsKeepThePreviousCopiesAndSayWhy()
    {
        if (openssl().isEmpty() || python3().isEmpty())
            QSKIP("openssl and python3 are needed for the HTTPS server");
        const HttpsTestServer server;
        QVERIFY(server.isListening());
        // Both new texts differ from the stored ones ("Newer Intel", "Newer ASMedia"), so a copy
        // that was wrongly replaced would show.
        server.serve(QStringLiteral("pci.ids"), wholeDatabase("8086  Newer Intel\n", 1200));
        QByteArray cutUsb = wholeDatabase("1b21  Newer ASMedia\n", 1200);
        // Removes the closing section, so this file arrives complete but its content is not. The
        // pci.ids download fails in another way: its compressed stream stops early.
        cutUsb.truncate(cutUsb.indexOf("VT 0100"));
        const QUrl usb = server.serve(QStringLiteral("usb.ids"), cutUsb);
        UpdateSetup setup(std::make_shared<NetworkIDsDownloader>(DownloadLimits{}, server.certificates()),
                          {{QStringLiteral("pci.ids"), server.url(QStringLiteral("/gzip-cut/pci.ids"))},
                           {QStringLiteral("usb.ids"), usb}});
        // The earlier copies are written before any update has run, so the folder has to be made
        // first.
        QDir().mkpath(setup.data.filePath(QStringLiteral("Tools")));
        QVERIFY(writeFile(setup.stored(QStringLiteral("pci.ids")), pciText));
        QVERIFY(writeFile(setup.stored(QStringLiteral("usb.ids")), usbText));
        CollectorModel model(setup.services);
        const QString line =
            QStringLiteral("pci.ids update failed: The download from 127.0.0.1 was cut short: its compressed data "
                           "stops before the end. | usb.ids update failed: downloaded file is cut short: it ends "
                           "before the video class terminal types that close usb.ids");
        QCOMPARE(updateAndWait(model), (QList<QVariant>{line, false}));
        QVERIFY(model.logText().endsWith(logLine(line)));
        QCOMPARE(readFile(setup.stored(QStringLiteral("pci.ids"))), pciText);
        QCOMPARE(readFile(setup.stored(QStringLiteral("usb.ids"))), usbText);
        // The name still comes from the earlier copy and not from the rejected one.
        QCOMPARE(setup.resolver->usbName(0x1b21, 0x2142), QStringLiteral("ASMedia Technology Inc."));
    }

    // With no updater in the services, the request still ends with a result line and a false flag
    // instead of staying silent.
    void withoutAnUpdaterTheLineSaysSo()
    {
        CollectorModel model(testServices());
        const QString line = QStringLiteral("ID databases cannot be updated: no download source is set up");
        QCOMPARE(updateAndWait(model), (QList<QVariant>{line, false}));
        QVERIFY(model.logText().endsWith(logLine(line)));
        QVERIFY(!model.isUpdatingIDs());
    }

    // The scan is held in the registry, so the update request certainly arrives while it is
    // running. The registry is opened at the end to let the scan finish before the model goes.
    void ignoredDuringAScan()
    {
        auto downloader = std::make_shared<ScriptedDownloader>();
        UpdateSetup setup(downloader);
        const auto registry = std::make_shared<GatedRegistry>();
        setup.services.registry = registry;
        CollectorModel model(setup.services);
        model.scanUSBPorts();
        QTRY_COMPARE(registry->reads(), 1); // the main thread must turn while the scan logs
        expectNothingHappens(model, *downloader);
        registry->open();
        QTRY_VERIFY(!model.isScanningUSB());
    }

    // The same rule for a collection run, which is held in its own rescan.
    void ignoredDuringARun()
    {
        auto downloader = std::make_shared<ScriptedDownloader>();
        UpdateSetup setup(downloader);
        const auto registry = std::make_shared<GatedRegistry>();
        setup.services.registry = registry;
        CollectorModel model(setup.services);
        model.startCollection();            // nothing listed: the run rescans and is held in the registry
        QTRY_COMPARE(registry->reads(), 1); // the main thread must turn while the scan logs
        QVERIFY(model.isRunning());
        expectNothingHappens(model, *downloader);
        registry->open();
        QTRY_VERIFY(!model.isRunning());
    }

    // The first update is held in its first download while a second one is requested. The second
    // must neither log nor queue.
    void ignoredDuringAnUpdate()
    {
        auto downloader = std::make_shared<ScriptedDownloader>();
        downloader->held = true;
        UpdateSetup setup(downloader);
        CollectorModel model(setup.services);
        QSignalSpy finished(&model, &CollectorModel::idsUpdateFinished);
        model.updateIDsDatabases();
        QVERIFY(model.isUpdatingIDs());
        QTRY_COMPARE(downloader->requested().size(), 1);
        const QString log = model.logText();
        model.updateIDsDatabases();
        QCOMPARE(model.logText(), log);
        downloader->open();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 1);
        // One update asks for two files; had the second request been carried out, there would be
        // four.
        QCOMPARE(downloader->requested().size(), 2);
        QVERIFY(!model.isUpdatingIDs());
    }

    // The model is destroyed while a download is held. The work on the pool goes on without it and
    // still makes the second request, so it must not depend on the model being there.
    void modelGoneDuringTheUpdateEndsItQuietly()
    {
        auto downloader = std::make_shared<ScriptedDownloader>();
        downloader->held = true;
        UpdateSetup setup(downloader);
        {
            CollectorModel model(setup.services);
            model.updateIDsDatabases();
            QTRY_COMPARE(downloader->requested().size(), 1);
        }
        // Opened after the model is gone, so the rest of the update runs without it; waiting for
        // the pool then ends it before the count is read.
        downloader->open();
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(downloader->requested().size(), 2);
    }

private:
    // Requests an update while the model is busy and checks that no flag, signal, log line or
    // download results. Call it before any download has been made, as it expects a request count
    // of zero.
    static void expectNothingHappens(CollectorModel& model, const ScriptedDownloader& downloader)
    {
        const QString log = model.logText();
        QSignalSpy updating(&model, &CollectorModel::isUpdatingIDsChanged);
        model.updateIDsDatabases();
        // Delivers queued signals and calls first, so that a late reaction would be seen by the
        // checks below.
        QCoreApplication::processEvents();
        QVERIFY(!model.isUpdatingIDs());
        QCOMPARE(updating.count(), 0);
        QCOMPARE(model.logText(), log);
        QCOMPARE(downloader.requested().size(), 0);
    }
};

// No GUI is needed, but signals from the workers reach the model and the spies through the
// application's event loop.
QTEST_GUILESS_MAIN(TestIDsUpdate)
#include "tst_idsupdate.moc"
