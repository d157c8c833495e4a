/*
 * Checks how a CollectorModel behaves when the tool it runs to read the USB registry works, fails,
 * prints nonsense or does not end. StandInTool writes a small shell script whose behaviour depends
 * on a mode file, servicesReading hands the script's path to the model's services, and scan starts
 * a request and waits for the model's finished signal. The script reads the mode afresh at each
 * run, so a test can change the tool between two scans of one model. The mode has to be set before
 * the first scan, and the tool has to outlive the scans.
 */
#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/CollectorModel.h"
#include "registry/RegistryToolSource.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

namespace {

constexpr int runTimeoutMs = 60000;
// Whole log lines are compared, so the clock in the test services has to stand at 14:03:07.
const QString errorLine = QStringLiteral("[14:03:07] ERROR: Cannot read this Mac's USB registry: ");

// A stand-in registry tool that does what the file `mode` beside it says:
// "print" prints the two-controller recording, "fail", "junk" and "hang" as named.
class StandInTool {
public:
    StandInTool()
    {
        // Both paths end up inside single quotes in the script, so they may hold spaces but no
        // single quote.
        const QByteArray mode = m_dir.filePath(QStringLiteral("mode")).toUtf8();
        const QByteArray recording = fixture(QStringLiteral("app/fixtures/two_controllers.xml")).toUtf8();
        // The three failures differ in kind: fail exits with status 1 and a message on stderr,
        // junk exits normally so that only parsing can reject it, and hang outlasts the time
        // limit. The exec turns the shell itself into sleep, so killing the process leaves no
        // child holding the output pipe.
        m_path = writeScript(m_dir.filePath(QStringLiteral("ioreg")),
                             "case \"$(cat '" + mode
                                 + "')\" in\n"
                                   "print) cat '"
                                 + recording
                                 + "' ;;\n"
                                   "fail) echo 'ioreg: no registry here' >&2; exit 1 ;;\n"
                                   "junk) echo 'this is no property list' ;;\n"
                                   "hang) exec sleep 30 ;;\n"
                                   "esac");
    }
    QString path() const { return m_path; }
    bool setMode(const QByteArray& mode) { return writeFile(m_dir.filePath(QStringLiteral("mode")), mode); }

private:
    ScopedTempDir m_dir;
    QString m_path;
};

CollectorServices servicesReading(const StandInTool& tool)
{
    CollectorServices services = testServices(builtTools());
    // The limit of 1 second against the script's 30 seconds of sleep gives the hang row its
    // "Timeout after 1s:".
    services.registry = registryToolSource(tool.path(), 1.0);
    return services;
}

QStringList stableIDs(const QList<USBControllerMap>& controllers)
{
    QStringList ids;
    for (const USBControllerMap& controller : controllers)
        ids.append(controller.stableID());
    return ids;
}

// The spy exists before the request is made, so a signal sent during the call counts too. The 60
// seconds are a ceiling, as the wait ends once the count is 1. A failed wait leaves only this
// helper, and the calling test runs on.
void scan(CollectorModel& model, void (CollectorModel::*request)())
{
    QSignalSpy finished(&model, &CollectorModel::editingScanFinished);
    (model.*request)();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, runTimeoutMs);
}

} // namespace

class TestLiveRegistry : public QObject {
    Q_OBJECT

private slots:
    void scanThroughTheTool_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("controllers");
        QTest::addColumn<QString>("reason"); // in the ERROR line; empty: no ERROR line
        QTest::newRow("prints a recording") << QByteArray("print") << 2 << QString();
        QTest::newRow("fails") << QByteArray("fail") << 0 << "ioreg: no registry here";
        QTest::newRow("prints junk") << QByteArray("junk") << 0 << "it is not a readable property list";
        QTest::newRow("hangs") << QByteArray("hang") << 0 << "Timeout after 1s:";
    }

    void scanThroughTheTool()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, controllers);
        QFETCH(QString, reason);
        StandInTool tool;
        QVERIFY(tool.setMode(mode));
        CollectorModel model(servicesReading(tool));
        scan(model, &CollectorModel::scanUSBPorts);
        QCOMPARE(model.scannedControllers().size(), controllers);
        QVERIFY(!model.isScanningUSB());
        const QString log = model.logText();
        QCOMPARE(int(log.count(QStringLiteral("ERROR: "))), reason.isEmpty() ? 0 : 1);
        QCOMPARE(model.registryError().isEmpty(), reason.isEmpty());
        if (reason.isEmpty())
            return;
        const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A wrong count ends the test here, before lines[1] and lines[2] are read.
        QCOMPARE(lines.size(), 3); // the scan's opening line, the error, the summary
        QVERIFY2(lines[1].startsWith(errorLine) && lines[1].contains(reason), qPrintable(log));
        // Log and property carry the same text: registryError() is the logged line without its
        // time and "ERROR: ".
        QCOMPARE(lines[1], QStringLiteral("[14:03:07] ERROR: ") + model.registryError());
        QCOMPARE(lines[2],
                 QStringLiteral("[14:03:07] USB ports reset: 0 controller(s), 0 active USB port(s) selected "
                                "automatically."));
    }

    // A hotplug refresh says nothing and keeps the list when the tool fails;
    // the next scan that reads the registry clears the error.
    void silentRefreshKeepsTheList()
    {
        StandInTool tool;
        QVERIFY(tool.setMode("print"));
        CollectorModel model(servicesReading(tool));
        scan(model, &CollectorModel::scanUSBPorts);
        const QStringList listed = stableIDs(model.scannedControllers());
        const PortIDSet ticked = model.selectedPortIDs();
        QCOMPARE(listed.size(), 2);
        const QString logBefore = model.logText();

        QVERIFY(tool.setMode("fail"));
        // Created after the first scan, so it counts only what the refresh sends; even an
        // unchanged list announced again would fail the test.
        QSignalSpy listChanged(&model, &CollectorModel::scannedControllersChanged);
        scan(model, &CollectorModel::refreshActiveUSBDevices);
        QCOMPARE(stableIDs(model.scannedControllers()), listed);
        QCOMPARE(model.selectedPortIDs(), ticked);
        QCOMPARE(listChanged.count(), 0);
        QCOMPARE(model.logText(), logBefore);
        QVERIFY(model.registryError().contains(QStringLiteral("ioreg: no registry here")));
        QVERIFY(!model.isScanningUSB());

        QVERIFY(tool.setMode("print"));
        scan(model, &CollectorModel::refreshActiveUSBDevices);
        QVERIFY(model.registryError().isEmpty());
    }

    void runWithoutARegistryFails()
    {
        ScopedHome home;
        StandInTool tool;
        QVERIFY(tool.setMode("junk"));
        CollectorModel model(servicesReading(tool));
        QSignalSpy failed(&model, &CollectorModel::collectionFailed);
        model.startCollection(); // nothing listed: the run scans first
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, runTimeoutMs);
        QVERIFY(model.lastZipURL().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(home.desktop()).filePath(CollectorModel::zipName())));
        const QString log = model.logText();
        // The failed scan is logged once, and the log then ends with the text that
        // collectionFailed carried as its first argument.
        QCOMPARE(int(log.count(errorLine)), 1);
        QVERIFY2(log.endsWith(QStringLiteral("[14:03:07] ERROR: ") + failed.at(0).at(0).toString() + QLatin1Char('\n')),
                 qPrintable(log));
        // The cast relies on testServices having put a RecordingSoundPlayer here.
        QCOMPARE(static_cast<RecordingSoundPlayer&>(*model.services().sounds).played,
                 QStringList{QStringLiteral("failure")});
    }
};

QTEST_GUILESS_MAIN(TestLiveRegistry)
#include "tst_liveregistry.moc"
