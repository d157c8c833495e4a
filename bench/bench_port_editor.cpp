// Fills the port editor with 40 controllers of 26 ports and prints how long
// it takes to build the list, to apply one tick and to apply a silent refresh
// of the same list, each until the view has laid out and painted. The aim for
// a tick and a refresh is one frame (16 ms).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench/portsmith_bench_port_editor

#include "BenchTiming.h"
#include "app/CollectorModel.h"
#include "registry/NoRootRegistry.h"
#include "selection/EditingScan.h"
#include "ui/PortEditorCard.h"
#include "ui/PortEditorView.h"

#include <QApplication>

#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace portsmith;
using namespace portsmith::bench;

namespace {

constexpr int controllerCount = 40;
constexpr int portsPerController = 26;

QList<USBControllerMap> manyControllers()
{
    QList<USBControllerMap> controllers;
    for (int c = 0; c < controllerCount; ++c) {
        USBControllerMap controller;
        controller.name = QStringLiteral("XHC%1").arg(c);
        controller.location = QStringLiteral("%1").arg(c + 0x14, 2, 16, QLatin1Char('0'));
        controller.vendorID = 0x8086;
        controller.deviceID = 0xa36d + c;
        controller.ioNameMatch = QStringLiteral("pci8086,%1").arg(controller.deviceID, 4, 16, QLatin1Char('0'));
        controller.usbDeviceName = QStringLiteral("USB 3.1 xHCI Host Controller");
        for (int p = 1; p <= portsPerController; ++p) {
            USBPortMap port;
            port.name = QStringLiteral("%1%2")
                            .arg(p <= 14 ? QStringLiteral("HS") : QStringLiteral("SS"))
                            .arg(p, 2, 10, QLatin1Char('0'));
            port.location = QStringLiteral("%1").arg(p, 8, 16, QLatin1Char('0'));
            port.connector = p <= 14 ? 0 : 3;
            port.portData = littleEndianPortData(quint32(p));
            if (p % 5 == 0)
                port.activeDevice = QStringLiteral("USB Device %1").arg(p);
            controller.ports.append(port);
        }
        controllers.append(controller);
    }
    return controllers;
}

// Until the view has laid out everything and painted it all.
void builtAndDrawn(PortEditorView& view)
{
    QApplication::processEvents();
    view.doItemsLayout();
    view.viewport()->repaint();
}

// Until the view has taken a change and painted what it marked for painting,
// as the event loop does after each change.
void drawn()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

// Counts the paints of the list, to show the changes were drawn.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CollectorServices services;
    services.registry = noRootRegistry();
    services.names = noDeviceNames();
    CollectorModel model(services);
    PortEditorCard card(model);
    card.resize(860, 560);
    card.show();
    PortEditorView& view = *card.view();
    builtAndDrawn(view);

    const QList<USBControllerMap> controllers = manyControllers();
    const EditingScan scan = prepareScanForEditing(controllers);
    QElapsedTimer timer;
    timer.start();
    model.publishEditingScan(scan, fullResetScan);
    builtAndDrawn(view);
    const double build = milliseconds(timer);

    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    std::vector<double> ticks;
    for (int i = 0; i < 60; ++i) {
        // Ports in view, so each tick is painted.
        const USBControllerMap& controller = controllers.at(0);
        const USBPortMap& port = controller.ports.at(i % 10);
        timer.restart();
        model.setPortSelected(controller, port, !model.isPortSelected(controller, port));
        drawn();
        ticks.push_back(milliseconds(timer));
    }

    const int tickPaints = std::exchange(counter.paints, 0);
    std::vector<double> refreshes;
    for (int i = 0; i < 20; ++i) {
        timer.restart();
        model.publishEditingScan(scan, silentRefreshScan);
        drawn();
        refreshes.push_back(milliseconds(timer));
    }

    std::printf("port editor, %d controllers x %d ports (%d rows)\n", controllerCount, portsPerController,
                controllerCount * (portsPerController + 1));
    std::printf("  build the list:          %8.2f ms\n", build);
    std::printf("  apply a tick (median):   %8.2f ms  (max %.2f, %zu ticks, %d paints)\n", median(ticks),
                *std::max_element(ticks.begin(), ticks.end()), ticks.size(), tickPaints);
    std::printf("  silent refresh (median): %8.2f ms  (max %.2f)\n", median(refreshes),
                *std::max_element(refreshes.begin(), refreshes.end()));
    return 0;
}
