#include "CliRunner.h"
#include "UmockdevTestbed.h"

#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

// `portsmith` without --registry or --sysfs reads this machine's /sys: here
// a umockdev testbed, which the program sees through the preload it inherits.
class TestDefaultSysfs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(UmockdevTestbed::isMocking(), "run under umockdev-wrapper, as CTest runs this test");
    }

    void listAndRecordReadSys()
    {
        UmockdevTestbed testbed;
        const QString hub = testbed.addController(2);
        testbed.plugIn(hub, 1, "USB Receiver");
        ScopedHome home;
        const CliOutcome listed = runPortsmithIn(home, {"list"});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.startsWith(QStringLiteral("XHC@14  8086:A36D  [xhci_hcd]\n"
                                                      "  [x] HS01  port 01000000  3 (USB3)  USB Receiver\n")),
                 qPrintable(listed.out + listed.err));
        QVERIFY2(listed.out.contains(QStringLiteral("  [ ] HS02  port 02000000  3 (USB3)  No active device\n")),
                 qPrintable(listed.out));

        ScopedTempDir out;
        const QString recording = out.filePath(QStringLiteral("machine.xml"));
        QCOMPARE(runPortsmithIn(home, {"record", recording}).exitCode, 0);
        const CliOutcome replayed = runPortsmithIn(home, {"list", "--registry", recording});
        QCOMPARE(replayed.out, listed.out);
    }
};

QTEST_GUILESS_MAIN(TestDefaultSysfs)
#include "tst_defaultsysfs.moc"
