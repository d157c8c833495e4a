/*
 * Tests that the window rescans by itself when a USB device comes or goes. The testbed changes a
 * mocked /sys, the window's list is read back through the editor's model, and `ScanStarts` counts
 * the scans and notes when they start. The log is compared at the end to show that these scans
 * write nothing.
 */
#include "UmockdevTestbed.h"
#include "WindowTestSupport.h"
#include "app/ScanStarts.h"
#include "ui/PortEditorCard.h"
#include "ui/PortEditorModel.h"

#include <QSignalSpy>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// The device column of the first controller's port `row`, as the editor shows it.
QString deviceShown(WindowFixture& f, int row)
{
    // The parent `index(0, 0)` is the first controller. Rows count from 0, so port 1 of the hub is
    // row 0.
    PortEditorModel* editor = f.window().editor()->portModel();
    return editor->index(row, PortEditorModel::DeviceColumn, editor->index(0, 0)).data().toString();
}

Qt::CheckState tickShown(WindowFixture& f, int row)
{
    PortEditorModel* editor = f.window().editor()->portModel();
    return editor->index(row, PortEditorModel::TickColumn, editor->index(0, 0))
        .data(Qt::CheckStateRole)
        .value<Qt::CheckState>();
}

} // namespace

// The window over a umockdev testbed at /sys: plugging a device in or out
// changes the list by itself, silently.
class TestWindowUdev : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the wrapper, the window would read the machine's real /sys.
        QVERIFY2(UmockdevTestbed::isMocking(), "run under umockdev-wrapper, as CTest runs this test");
    }

    void pluggedDeviceShowsUpTickedAndGoesAgain()
    {
        UmockdevTestbed testbed;
        const QString hub = testbed.addController(2);
        CollectorServices services = testServices(builtTools());
        services.useSysfs(QStringLiteral("/sys"));
        WindowFixture f(services);
        QVERIFY(f.waitForScan());
        QCOMPARE(deviceShown(f, 0), QStringLiteral("No active device"));
        QCOMPARE(tickShown(f, 0), Qt::Unchecked);
        const QString log = f.model().logText();
        // Made after the opening scan, which is therefore not counted.
        ScanStarts scans(f.model());

        const QString device = testbed.plugIn(hub, 1, "USB Receiver");
        const qint64 plugged = scans.now();
        QTRY_COMPARE_WITH_TIMEOUT(deviceShown(f, 0), QStringLiteral("USB Receiver"), 10000);
        QCOMPARE(tickShown(f, 0), Qt::Checked);
        QCOMPARE(scans.count, 1);
        // The scan must wait out the delay, which lets several events close together end in one
        // scan.
        QVERIFY2(scans.lastStart - plugged >= CollectorModel::hotplugRefreshDelayMilliseconds,
                 qPrintable(QString::number(scans.lastStart - plugged)));

        testbed.unplug(device);
        QTRY_COMPARE_WITH_TIMEOUT(deviceShown(f, 0), QStringLiteral("No active device"), 10000);
        QCOMPARE(tickShown(f, 0), Qt::Checked); // the tick stays
        QVERIFY(f.waitForScan());
        // Twice the delay is long enough for a surplus scan to start and be counted. Two are
        // expected, one for plugging in and one for unplugging.
        QTest::qWait(2 * CollectorModel::hotplugRefreshDelayMilliseconds);
        QCOMPARE(scans.count, 2);
        QCOMPARE(f.model().logText(), log);
    }
};

QTEST_MAIN(TestWindowUdev)
#include "tst_windowudev.moc"
