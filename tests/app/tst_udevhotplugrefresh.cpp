/*
 * Drives a CollectorModel over a simulated /sys and checks when it scans again by itself. A test
 * builds the testbed first, then a model on it, then the observers, and only then plugs devices,
 * as an event sent earlier would not be counted. ScanStarts gives the number of scans begun and
 * the time of the last, while the editingScanFinished spy tells when a scan's results can be read.
 */
#include "AppTestSupport.h"
#include "ScanStarts.h"
#include "UmockdevTestbed.h"
#include "app/CollectorModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// The port of the testbed's controller, by name; a default port when missing.
USBPortMap portNamed(const CollectorModel& model, const QString& name, USBControllerMap* owner = nullptr)
{
    // The first match in scan order wins, which is enough here because each testbed holds one
    // controller. Without a match `owner` is left as it was.
    for (const USBControllerMap& controller : model.scannedControllers()) {
        for (const USBPortMap& port : controller.ports) {
            if (port.name == name) {
                if (owner)
                    *owner = controller;
                return port;
            }
        }
    }
    return {};
}

// This machine's sources as the program takes them (/sys and the udev
// monitor), over the testbed.
CollectorServices servicesOnSys()
{
    CollectorServices services = testServices();
    services.useSysfs(QStringLiteral("/sys"));
    return services;
}

} // namespace

// The model over a umockdev testbed at /sys: a device plugged in or out
// sends the uevents the kernel and udev would, and the model follows with one
// silent refresh 0.18 s after the last of them.
class TestUdevHotplugRefresh : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() makes Qt Test skip the test functions, so none of them reads
        // the real /sys.
        QVERIFY2(UmockdevTestbed::isMocking(), "run under umockdev-wrapper, as CTest runs this test");
    }
    // Runs after each test, when its model and testbed are gone, so work left on the global pool
    // does not reach into the next test.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    // Without --sysfs the program reads /sys: here, the testbed.
    void standardServicesReadSys()
    {
        UmockdevTestbed testbed;
        testbed.addController(2);
        CollectorModel model(CollectorServices::standard());
        QSignalSpy finished(&model, &CollectorModel::editingScanFinished);
        model.scanUSBPorts();
        QVERIFY(finished.wait(30000));
        QCOMPARE(model.scannedControllers().size(), 1);
        QCOMPARE(model.scannedControllers().at(0).name, QStringLiteral("XHC"));
        QCOMPARE(model.scannedControllers().at(0).ports.size(), 2);
    }

    void plugAndUnplugEachBringOneSilentRefresh()
    {
        UmockdevTestbed testbed;
        const QString hub = testbed.addController(2);
        CollectorModel model(servicesOnSys());
        model.startUSBHotplugMonitoring();
        QSignalSpy finished(&model, &CollectorModel::editingScanFinished);
        model.scanUSBPorts();
        QVERIFY(finished.wait(30000));
        QCOMPARE(portNamed(model, QStringLiteral("HS01")).activeDevice, QString());
        const QString log = model.logText();
        // Attached after the first scan has finished, so its count leaves that scan out while the
        // spy holds it: 1 start and 2 finishes after the plug-in, 2 and 3 after the unplug.
        ScanStarts scans(model);

        const QString device = testbed.plugIn(hub, 1, "USB Receiver");
        const qint64 plugged = scans.now();
        QTRY_COMPARE(scans.count, 1);
        QVERIFY2(scans.lastStart - plugged >= CollectorModel::hotplugRefreshDelayMilliseconds,
                 qPrintable(QString::number(scans.lastStart - plugged)));
        // A scan that has started has no results yet; the port is read only once it has finished.
        QTRY_COMPARE(finished.count(), 2);
        USBControllerMap controller;
        const USBPortMap port = portNamed(model, QStringLiteral("HS01"), &controller);
        QCOMPARE(port.activeDevice, QStringLiteral("USB Receiver"));
        const QString id = usbPortStableID(controller, port);
        QVERIFY(model.selectedPortIDs().contains(id));
        // Two more delays, 0.36 s, give a second refresh the time to show itself if the plug-in's
        // events caused one each.
        QTest::qWait(2 * CollectorModel::hotplugRefreshDelayMilliseconds);
        QCOMPARE(scans.count, 1);

        testbed.unplug(device);
        QTRY_COMPARE(scans.count, 2);
        QTRY_COMPARE(finished.count(), 3);
        QCOMPARE(portNamed(model, QStringLiteral("HS01")).activeDevice, QString());
        QVERIFY(model.selectedPortIDs().contains(id)); // the tick stays
        QTest::qWait(2 * CollectorModel::hotplugRefreshDelayMilliseconds);
        QCOMPARE(scans.count, 2);
        QCOMPARE(model.logText(), log); // silent
    }

    void burstGivesOneRefreshAfterItsLastEvent()
    {
        UmockdevTestbed testbed;
        const QString hub = testbed.addController(2);
        CollectorModel model(servicesOnSys());
        model.startUSBHotplugMonitoring();
        ScanStarts scans(model);
        qint64 lastEvent = 0;
        // The events fall at about 0, 60, 120 and 180 ms. Each gap is shorter than the 180 ms
        // delay, so the one scan is due at about 360 ms; a delay counted from the first event
        // would start it too early.
        for (int port = 1; port <= 2; ++port) {
            const QString device = testbed.plugIn(hub, port, "Keyboard");
            QTest::qWait(60);
            testbed.uevent(device, "change");
            lastEvent = scans.now();
            QTest::qWait(60);
        }
        QTRY_COMPARE(scans.count, 1);
        QVERIFY2(scans.lastStart - lastEvent >= CollectorModel::hotplugRefreshDelayMilliseconds,
                 qPrintable(QString::number(scans.lastStart - lastEvent)));
        QTest::qWait(2 * CollectorModel::hotplugRefreshDelayMilliseconds);
        QCOMPARE(scans.count, 1);
    }

    // The model watches only once it is told to start.
    void nothingIsMonitoredBeforeTheStart()
    {
        UmockdevTestbed testbed;
        const QString hub = testbed.addController(2);
        CollectorModel model(servicesOnSys());
        ScanStarts scans(model);
        testbed.plugIn(hub, 1, "USB Receiver");
        QTest::qWait(3 * CollectorModel::hotplugRefreshDelayMilliseconds);
        QCOMPARE(scans.count, 0);
        model.startUSBHotplugMonitoring();
        // The count goes to 1 and not 2: the device plugged in before the start brings no refresh
        // of its own.
        testbed.plugIn(hub, 2, "Keyboard");
        QTRY_COMPARE(scans.count, 1);
    }
};

QTEST_GUILESS_MAIN(TestUdevHotplugRefresh)
#include "tst_udevhotplugrefresh.moc"
