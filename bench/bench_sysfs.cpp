// Scan times of sysfs trees shaped like real machines: controllers with a
// USB 2 and a USB 3 root hub, firmware names on every port, a device on
// every other port and a hub with devices behind it on each controller.
//
//   portsmith_bench_sysfs                  1, 2 and 4 controllers
//   portsmith_bench_sysfs --controllers N  the given sizes
//
// Figures go to standard output; nothing here judges them.

#include "SysfsTree.h"
#include "registry/LinuxSysfsRegistry.h"
#include "scan/USBTreeScanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace portsmith;
using namespace portsmith::test;

namespace {

constexpr int usb2Ports = 16;
constexpr int usb3Ports = 10;
constexpr int rounds = 20;

void addController(SysfsTree& tree, int index)
{
    const QString address = QStringLiteral("0000:%1:00.0").arg(index + 1, 2, 16, QLatin1Char('0'));
    // Distinct IDs: the scan takes equal IDs at one location for one controller.
    const QString pci = tree.pciFunction(address, "0x0c0330", "0x8086", "0xa3" + QByteArray::number(index + 0x10, 16));
    tree.firmwareNode(pci, "\\_SB_.PCI0.XHC" + QByteArray::number(index));
    tree.driver(pci, QStringLiteral("xhci_hcd"));
    const int usb2 = 2 * index + 1;
    const int usb3 = usb2 + 1;
    const QString hub2 = tree.rootHub(pci, usb2, "480", usb2Ports);
    const QString hub3 = tree.rootHub(pci, usb3, "10000", usb3Ports);
    for (int port = 1; port <= usb2Ports; ++port) {
        tree.firmwareNode(SysfsTree::portFolder(hub2, usb2, port), "\\_SB_.XHC.RHUB.HS" + QByteArray::number(port),
                          "0x" + QByteArray::number(port, 16));
        if (port % 2 == 0)
            tree.usbDevice(hub2, QStringLiteral("%1-%2").arg(usb2).arg(port), "046d", "c52b", "USB Receiver",
                           "Logitech", "0123456789");
    }
    for (int port = 1; port <= usb3Ports; ++port)
        tree.firmwareNode(SysfsTree::portFolder(hub3, usb3, port), "\\_SB_.XHC.RHUB.SS" + QByteArray::number(port),
                          "0x" + QByteArray::number(usb2Ports + port, 16));
    const QString hub = tree.usbDevice(hub2, QStringLiteral("%1-1").arg(usb2), "05e3", "0610", "USB2.0 Hub");
    for (int child = 1; child <= 4; ++child)
        tree.usbDevice(hub, QStringLiteral("%1-1.%2").arg(usb2).arg(child), "05ac", "0267", "Magic Keyboard");
}

void measure(int controllers)
{
    QTemporaryDir folder;
    SysfsTree tree(folder.path());
    for (int i = 0; i < controllers; ++i)
        addController(tree, i);
    const USBTreeScanner scanner(linuxSysfsRegistry(folder.path()));
    qint64 best = -1;
    qsizetype ports = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const USBScanResult result = scanner.scan();
        const qint64 elapsed = clock.nsecsElapsed();
        best = best < 0 ? elapsed : std::min(best, elapsed);
        ports = 0;
        for (const USBControllerMap& controller : result)
            ports += controller.ports.size();
    }
    std::printf("%d controller(s), %lld ports: best scan of %d: %.2f ms\n", controllers, qlonglong(ports), rounds,
                double(best) / 1e6);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QList<int> sizes{1, 2, 4};
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype option = arguments.indexOf(QStringLiteral("--controllers"));
    if (option >= 0) {
        sizes.clear();
        for (qsizetype i = option + 1; i < arguments.size(); ++i)
            sizes.append(arguments.at(i).toInt());
    }
    for (int controllers : sizes)
        measure(std::max(1, controllers));
    return 0;
}
