/*
 * Checks how the list of devices seen on a port grows, how it is put back on a controller for
 * display, and when the USB 3 half of a connector is marked as awaiting a USB 3 device. Scans feed
 * a history keyed by port identifier, and that history is later copied into the seen list of the
 * matching ports. Identifiers travel as one inner list per controller with one entry per port, in
 * the same order as the ports. Tests share no state, so they can run alone.
 */
#include "Builders.h"
#include "selection/PortCompanions.h"
#include "selection/PortHistory.h"

#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// Leaving out the speed stands for a device whose speed is not known; such a device is shown by
// name alone.
SeenDevice seen(const char* name, const char* speed = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(speed)};
}

// HS03 and SS03, one connector, with what was seen on each.
USBControllerMap pairSeen(const QList<SeenDevice>& onHS03, const QList<SeenDevice>& onSS03, bool paired = true)
{
    USBPortMap hs = numberedPort(QStringLiteral("HS03"), 3);
    USBPortMap ss = numberedPort(QStringLiteral("SS03"), 19);
    // Each half names the other, because the lookup starts from either side.
    if (paired) {
        hs.companion = ss.name;
        ss.companion = hs.name;
    }
    hs.seen = onHS03;
    ss.seen = onSS03;
    return testController(0x8086, 0xA36D, QStringLiteral("XHC"), QStringLiteral("14"), {hs, ss});
}

} // namespace

class TestPortHistory : public QObject {
    Q_OBJECT

private slots:
    void eachDeviceIsKeptOnceInTheOrderSeen()
    {
        const QList<SeenDevice> first{seen("Keyboard", "USB 2")};
        // Name and speed together identify an entry, so Stick stays twice while the repeated
        // Keyboard and the blank name go: six inputs leave three.
        const QList<SeenDevice> more{seen("Keyboard", "USB 2"), seen(" "), seen("Stick", "USB 3"),
                                     seen("Stick", "USB 2"), seen("Keyboard", "USB 2")};
        QCOMPARE(withSeenDevices(first, more),
                 (QList<SeenDevice>{seen("Keyboard", "USB 2"), seen("Stick", "USB 3"), seen("Stick", "USB 2")}));
    }

    void theOldestGoBeyondTheLimit()
    {
        QList<SeenDevice> many;
        // Three more than the limit, so Device 0, 1 and 2 fall off the front and Device 3 leads.
        for (int i = 0; i < seenDevicesPerPort + 3; ++i)
            many.append({QStringLiteral("Device %1").arg(i), QStringLiteral("USB 2")});
        const QList<SeenDevice> kept = withSeenDevices({}, many);
        QCOMPARE(kept.size(), seenDevicesPerPort);
        QCOMPARE(kept.constFirst().name, QStringLiteral("Device 3"));
        QCOMPARE(kept.constLast().name, QStringLiteral("Device %1").arg(seenDevicesPerPort + 2));
    }

    // Unplugging forgets nothing; the next device joins what was seen.
    void attachedDevicesJoinTheHistory()
    {
        USBControllerMap controller = testController(0x8086, 0xA36D, QStringLiteral("XHC"), QStringLiteral("14"), 3);
        controller.ports[0].activeDevice = QStringLiteral("Keyboard");
        controller.ports[0].activeDeviceSpeed = QStringLiteral("USB 1");
        // Taken once and reused for all three scans, so a port keeps its key while its device
        // changes.
        const QList<QStringList> ids{{portID(controller, 0), portID(controller, 1), portID(controller, 2)}};
        PortHistory history = withAttachedDevices({}, {controller}, ids);
        // Ports without a device get no key at all, rather than an empty list.
        QCOMPARE(history.keys(), QList<QString>{portID(controller, 0)});

        // Only the name is cleared. The speed left behind must not create an entry on its own.
        controller.ports[0].activeDevice.clear();
        controller.ports[1].activeDevice = QStringLiteral("Disk");
        history = withAttachedDevices(history, {controller}, ids);
        controller.ports[0].activeDevice = QStringLiteral("Mouse");
        controller.ports[0].activeDeviceSpeed = QStringLiteral("USB 2");
        // Disk is still attached in this third scan, yet it is listed once below.
        history = withAttachedDevices(history, {controller}, ids);

        QCOMPARE(history.value(portID(controller, 0)),
                 (QList<SeenDevice>{seen("Keyboard", "USB 1"), seen("Mouse", "USB 2")}));
        QCOMPARE(history.value(portID(controller, 1)), QList<SeenDevice>{seen("Disk")});
        const USBControllerMap shown = withPortHistory({controller}, history, ids).constFirst();
        QCOMPARE(seenDevicesText(shown.ports.at(0).seen), QStringLiteral("Keyboard (USB 1), Mouse (USB 2)"));
        QCOMPARE(seenDevicesText(shown.ports.at(1).seen), QStringLiteral("Disk"));
        QVERIFY(shown.ports.at(2).seen.isEmpty());
    }

    // The mark needs a companion, something seen on the connector and no USB 3 device among it. It
    // belongs to the USB 3 half, so hsMarked is false in every row.
    void usb3HalfAwaitsAUSB3Device_data()
    {
        QTest::addColumn<USBControllerMap>("controller");
        QTest::addColumn<bool>("hsMarked");
        QTest::addColumn<bool>("ssMarked");
        QTest::newRow("only USB 2 devices on the connector")
            << pairSeen({seen("Keyboard", "USB 2"), seen("Mouse", "USB 1")}, {}) << false << true;
        QTest::newRow("a USB 3 device on the USB 3 half")
            << pairSeen({seen("Keyboard", "USB 2")}, {seen("Stick", "USB 3")}) << false << false;
        QTest::newRow("USB 3.1 counts as USB 3") << pairSeen({}, {seen("SSD", "USB 3.1")}) << false << false;
        QTest::newRow("nothing seen yet") << pairSeen({}, {}) << false << false;
        QTest::newRow("speeds not known") << pairSeen({seen("Keyboard")}, {}) << false << true;
        QTest::newRow("no pair: nothing is guessed")
            << pairSeen({seen("Keyboard", "USB 2")}, {}, false) << false << false;
    }

    void usb3HalfAwaitsAUSB3Device()
    {
        QFETCH(USBControllerMap, controller);
        QTEST(awaitsUSB3Device(controller, controller.ports.at(0)), "hsMarked");
        QTEST(awaitsUSB3Device(controller, controller.ports.at(1)), "ssMarked");
        QCOMPARE(hasCompanionPairs({controller}), !controller.ports.at(0).companion.isEmpty());
    }

    void companionIsTheListedPortOfThatName()
    {
        USBControllerMap controller = pairSeen({}, {});
        QCOMPARE(companionPort(controller, controller.ports.at(0))->name, QStringLiteral("SS03"));
        // A companion name that matches no listed port gives a null pointer, so callers have to
        // check before using it.
        controller.ports[0].companion = QStringLiteral("SS09");
        QCOMPARE(companionPort(controller, controller.ports.at(0)), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPortHistory)
#include "tst_porthistory.moc"
