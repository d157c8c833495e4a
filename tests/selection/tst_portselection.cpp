/*
 * Checks the rules between a scan and the generated port map: which ports start ticked, how ticked
 * ports are counted, when the 15-port warning is due, and which ports and connector types reach
 * generation. The selection is a set of port identifiers kept apart from the controllers, so it
 * can hold identifiers of ports that are no longer listed. Counts for the warning are taken before
 * a bulk change and then compared with the new selection. Connector choices are a separate map
 * with the same identifiers as keys.
 */
#include "Builders.h"
#include "selection/EditingScan.h"
#include "selection/PortSelection.h"

#include <QTest>

using namespace portsmith;
using namespace portsmith::test;

namespace {

// The device ID is the same for all controllers built here, so tests that need two distinct ones
// vary the name or the location.
USBControllerMap controller(qint64 vendor, const QString& name, int portCount,
                            const QString& location = QStringLiteral("14"),
                            const QString& nameMatch = QStringLiteral("pci8086,a36d"))
{
    USBControllerMap c = testController(vendor, 0xA36D, name, location, portCount);
    c.ioNameMatch = nameMatch;
    return c;
}

PortIDSet firstPorts(const USBControllerMap& c, int count)
{
    // The count must not exceed the number of ports, since at() does not accept an index past the
    // end. A port listed twice would add only one identifier.
    PortIDSet ids;
    for (int i = 0; i < count; ++i)
        ids.insert(usbPortStableID(c, c.ports.at(i)));
    return ids;
}

} // namespace

class TestPortSelection : public QObject {
    Q_OBJECT

private slots:
    // The warning needs vendor 0x8086 and XHC or XHCI as a whole token, in any case, in the name
    // or the location. Slash, colon and at sign separate tokens; a digit or an underscore does
    // not, so XHC1 and XHC_ fail.
    void portLimitApplies_data()
    {
        QTest::addColumn<qint64>("vendor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nameMatch");
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("applies");
        QTest::newRow("XHC") << qint64(0x8086) << "XHC"
                             << "pci8086,a36d"
                             << "14" << true;
        QTest::newRow("lower-case xhci") << qint64(0x8086) << "xhci"
                                         << ""
                                         << "" << true;
        QTest::newRow("XHC@14 as name") << qint64(0x8086) << "XHC@14000000"
                                        << ""
                                        << "" << true;
        QTest::newRow("XHC1 is one token") << qint64(0x8086) << "XHC1"
                                           << "pci8086,a36d"
                                           << "14" << false;
        // Name and location are empty, which leaves the name match as the only possible source; it
        // does not count, even with a matching vendor.
        QTest::newRow("name match never") << qint64(0x8086) << ""
                                          << "pci8086,a36d"
                                          << "" << false;
        // The name says nothing here, but the location splits into PCI0, XHC and 14, and the
        // middle token decides.
        QTest::newRow("token in location path") << qint64(0x8086) << "PXSX"
                                                << ""
                                                << "PCI0/XHC@14" << true;
        QTest::newRow("colon separated") << qint64(0x8086) << "PCI0:XHCI"
                                         << ""
                                         << "" << true;
        QTest::newRow("other vendor") << qint64(0x1B21) << "XHC"
                                      << ""
                                      << "" << false;
        QTest::newRow("XHC_ is not a token") << qint64(0x8086) << "XHC_"
                                             << ""
                                             << "" << false;
    }

    void portLimitApplies()
    {
        QFETCH(qint64, vendor);
        QFETCH(QString, name);
        QFETCH(QString, nameMatch);
        QFETCH(QString, location);
        QFETCH(bool, applies);
        // Built with no ports: the answer depends on what the controller is, not on how many ports
        // it has.
        QCOMPARE(shouldWarnAboutSystemPortLimit(controller(vendor, name, 0, location, nameMatch)), applies);
    }

    // True only when the count goes from below 15 to 15 or more. A jump such as 0 to 20 counts,
    // while 15 to 16 does not, because the limit was already reached.
    void crossingOnly_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("crossed");
        QTest::newRow("14 to 15") << 14 << 15 << true;
        QTest::newRow("15 to 16") << 15 << 16 << false;
        QTest::newRow("16 to 15") << 16 << 15 << false;
        QTest::newRow("0 to 20") << 0 << 20 << true;
        QTest::newRow("13 to 14") << 13 << 14 << false;
    }

    void crossingOnly()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, crossed);
        QCOMPARE(crossedPortLimit(before, after), crossed);
    }

    void countsOnlyListedPorts()
    {
        const USBControllerMap c = controller(0x8086, QStringLiteral("XHC"), 4);
        PortIDSet selected = firstPorts(c, 2);
        // The set now holds three identifiers, but the count walks the controller's ports, so it
        // stays at 2.
        selected.insert(QStringLiteral("8086:a36d|XHC|14|HS99|63000000")); // a vanished port
        QCOMPARE(selectedPortCount(c, selected), 2);
        // Five list entries, with the first port at both ends. Counting goes by entry, not by
        // distinct identifier: two ticked ports plus the repeated one make 3, and the total is 4 +
        // 5 = 9.
        USBControllerMap twice = c;
        twice.ports.append(c.ports.first());
        QCOMPARE(selectedPortCount(twice, selected), 3);
        QCOMPARE(totalPortCount({c, twice}), 9);
        QCOMPARE(allPortIDs({c}).size(), 4);
    }

    void bulkWarnsOnceForFirstCrossing()
    {
        const USBControllerMap intel = controller(0x8086, QStringLiteral("XHC"), 20);
        // The other location gives this controller its own identifiers, so ticking ports on the
        // first leaves its count at 0.
        const USBControllerMap other = controller(0x8086, QStringLiteral("XHC"), 20, QStringLiteral("10"));
        const QList<USBControllerMap> list{intel, other};
        // Counts have to be taken before the selection changes. Here they are 3 and 0, and both
        // rise to 20.
        const PortCounts before = selectedPortCounts(list, firstPorts(intel, 3));
        QVERIFY(anyControllerReachedPortLimit(before, list, allPortIDs(list)));
        // Already at 20: selecting all again crosses nothing.
        const PortCounts allTicked = selectedPortCounts(list, allPortIDs(list));
        QVERIFY(!anyControllerReachedPortLimit(allTicked, list, allPortIDs(list)));
    }

    void bulkTreatsNewControllerAsBelowLimit()
    {
        const USBControllerMap intel = controller(0x8086, QStringLiteral("XHC"), 16);
        // A controller with no entry in the earlier counts is treated as below the limit, so 16
        // ticked ports are a crossing.
        QVERIFY(anyControllerReachedPortLimit({}, {intel}, allPortIDs({intel})));
        // Same name and port count with another vendor: the limit does not apply, so no count can
        // trigger the warning.
        const USBControllerMap notIntel = controller(0x1B21, QStringLiteral("XHC"), 16);
        QVERIFY(!anyControllerReachedPortLimit({}, {notIntel}, allPortIDs({notIntel})));
    }

    void duplicateStableIDsDoNotFail()
    {
        const USBControllerMap a = controller(0x8086, QStringLiteral("XHC"), 15);
        // Both list entries share one stable ID, so the result has one key holding 15, not two
        // keys or a sum of 30.
        const PortCounts counts = selectedPortCounts({a, a}, firstPorts(a, 15));
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.value(a.stableID()), 15);
    }

    void generationKeepsTickedPortsWithChoices()
    {
        USBControllerMap first = controller(0x8086, QStringLiteral("XHC"), 3);
        const USBControllerMap second = controller(0x8086, QStringLiteral("XHC2"), 2, QStringLiteral("20"));
        const QString hs02 = usbPortStableID(first, first.ports.at(1));
        const QString hs03 = usbPortStableID(first, first.ports.at(2));
        // The first port is left unticked and the last identifier matches no port; neither may
        // appear in the result.
        const PortIDSet selected{hs02, hs03, QStringLiteral("stale|id")};
        // The second choice belongs to an unticked port. A connector choice alone must not bring a
        // port into the result.
        const ConnectorOverrides overrides{{hs03, 255}, {usbPortStableID(second, second.ports.at(0)), 10}};

        const QList<USBControllerMap> result = controllersForGeneration({first, second}, selected, overrides);
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.at(0).ports.size(), 2);
        QCOMPARE(result.at(0).ports.at(0).name, QStringLiteral("HS02"));
        // No choice was made for HS02, so it keeps the connector it was built with.
        QCOMPARE(result.at(0).ports.at(0).connector, qint64(3));
        QCOMPARE(result.at(0).ports.at(1).connector, qint64(255));
        QCOMPARE(result.at(0).name, first.name);
        QCOMPARE(result.at(0).ioNameMatch, first.ioNameMatch);
        // A controller with nothing ticked stays in the list with no ports, so result positions
        // still match the input.
        QVERIFY(result.at(1).ports.isEmpty());
        QCOMPARE(result.at(1).name, QStringLiteral("XHC2"));
    }

    void effectiveConnectorPrefersChoice()
    {
        const USBControllerMap c = controller(0x8086, QStringLiteral("XHC"), 2);
        const ConnectorOverrides overrides{{usbPortStableID(c, c.ports.at(0)), 9}};
        QCOMPARE(effectiveConnector(c, c.ports.at(0), overrides), qint64(9));
        QCOMPARE(effectiveConnector(c, c.ports.at(1), overrides), qint64(3));
    }

    void selectionAfterScanResetsOrUnites()
    {
        const PortIDSet previous{QStringLiteral("a"), QStringLiteral("gone")};
        const PortIDSet active{QStringLiteral("b")};
        // Without the flag the active ports replace the old selection. With it the two sets are
        // united, and "gone" survives although the scan did not report it as active.
        QCOMPARE(selectionAfterScan(previous, active, false), active);
        QCOMPARE(selectionAfterScan(previous, active, true),
                 (PortIDSet{QStringLiteral("a"), QStringLiteral("gone"), QStringLiteral("b")}));
    }

    // A device name made only of spaces, tabs or line breaks counts as no device, so its port
    // stays unticked.
    void editingScanTicksOnlyRealDevices_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("active");
        QTest::newRow("name") << "USB Receiver" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("line breaks and tab") << "\n\r\t " << false;
        QTest::newRow("padded name") << "  Keyboard \n" << true;
    }

    void editingScanTicksOnlyRealDevices()
    {
        QFETCH(QString, device);
        QFETCH(bool, active);
        USBControllerMap c = controller(0x1B21, QStringLiteral("XHC"), 1);
        c.ports[0].activeDevice = device;
        const EditingScan scan = prepareScanForEditing({c});
        QCOMPARE(scan.activePortIDs.contains(usbPortStableID(c, c.ports.at(0))), active);
        // Trimming serves the decision only; the name on the port keeps its padding.
        QCOMPARE(scan.controllers.at(0).ports.at(0).activeDevice, device);
    }

    // A port the firmware says nothing is wired to is not ticked, whatever
    // seems to be on it.
    void editingScanLeavesPortsWiredToNothingUnticked()
    {
        USBControllerMap c = controller(0x1B21, QStringLiteral("XHC"), 2);
        c.ports[0].activeDevice = QStringLiteral("USB Receiver");
        c.ports[0].connectable = false;
        c.ports[1].activeDevice = QStringLiteral("Keyboard");
        const EditingScan scan = prepareScanForEditing({c});
        // The second port shows that the scan still ticks others: only the unconnectable one is
        // left out.
        QCOMPARE(scan.activePortIDs, PortIDSet{usbPortStableID(c, c.ports.at(1))});
    }

    void editingScanFillsTemplatesUnticked()
    {
        // Having no ports is what lets a template step in. The three controllers cover an ID with
        // a template, an ID without one, and a controller that lists its own ports.
        USBControllerMap templated = controller(0x8086, QStringLiteral("XHC"), 0); // 8086:a36d has a template
        USBControllerMap unknown = controller(0x1B21, QStringLiteral("XHC"), 0);
        unknown.deviceID = 0x2142;
        const USBControllerMap own = controller(0x1B21, QStringLiteral("XHC2"), 2);
        const EditingScan scan = prepareScanForEditing({templated, unknown, own});
        QCOMPARE(scan.controllers.size(), 3);
        QCOMPARE(scan.controllers.at(0).ports.size(), 24);
        // Ports from a template carry this location in place of a real one, while the third
        // controller keeps its own.
        QCOMPARE(scan.controllers.at(0).ports.first().location, QStringLiteral("template"));
        QVERIFY(scan.controllers.at(1).ports.isEmpty());
        QCOMPARE(scan.controllers.at(2).ports.size(), 2);
        QCOMPARE(scan.controllers.at(2).ports.first().location, own.ports.first().location);
        // Filled-in ports have no device on them, so they are offered for editing but not ticked.
        QVERIFY(scan.activePortIDs.isEmpty());
    }

    void summaryCountsDistinctActivePorts()
    {
        USBControllerMap c = controller(0x1B21, QStringLiteral("XHC"), 3);
        c.ports[0].activeDevice = QStringLiteral("A");
        c.ports[2].activeDevice = QStringLiteral("B");
        // Appended after the device was set, so the copy carries it too: three active entries, two
        // distinct identifiers.
        c.ports.append(c.ports.at(0)); // same identifier twice counts once
        // The added controller has no active port but still counts, which makes two controllers in
        // the text.
        const EditingScan scan = prepareScanForEditing({c, controller(0x1B21, QStringLiteral("XHC9"), 0)});
        QCOMPARE(editingScanSummary(scan),
                 QStringLiteral("USB ports reset: 2 controller(s), 2 active USB port(s) selected automatically."));
        QCOMPARE(editingScanSummary(prepareScanForEditing({})),
                 QStringLiteral("USB ports reset: 0 controller(s), 0 active USB port(s) selected automatically."));
    }
};

// Runs with a core application instead of a GUI one, so no display is needed. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPortSelection)
#include "tst_portselection.moc"
