#include "ui/EditorTexts.h"

#include "model/PortLimit.h"
#include "selection/PortSelection.h"

#include <QStringList>

namespace portsmith {

QString controllerTitle(const USBControllerMap& controller)
{
    return controller.name.isEmpty() ? QStringLiteral("USB Controller") : controller.name;
}

QString pciIdentity(const USBControllerMap& controller)
{
    return hexField(controller.vendorID, 4, true) + QLatin1Char(':') + hexField(controller.deviceID, 4, true);
}

QString portCountText(const USBControllerMap& controller)
{
    return QString::number(controller.ports.size()) + QStringLiteral(" port(s)");
}

QString tickedCountText(const USBControllerMap& controller, int ticked)
{
    if (!shouldWarnAboutSystemPortLimit(controller))
        return QStringLiteral("%1 ticked").arg(ticked);
    return QStringLiteral("%1/%2 ticked").arg(ticked).arg(systemPortLimit);
}

QString portSourceNote(const USBControllerMap& controller)
{
    if (controller.portSource != USBControllerMap::PortSource::Template)
        return {};
    return QStringLiteral("Template ports \u2014 with none ticked, the whole template is written");
}

QString controllerToolTip(const USBControllerMap& controller)
{
    QStringList lines;
    if (controller.portSource == USBControllerMap::PortSource::Template)
        lines.append(QStringLiteral("The registry shows no port tree for this controller, so its ports are the "
                                    "built-in template's for %1. Tick the ports to write; with none ticked, the "
                                    "whole template is written.")
                         .arg(pciIdentity(controller)));
    if (shouldWarnAboutSystemPortLimit(controller))
        lines.append(QStringLiteral("macOS serves at most %1 ports of this controller without the XHCI port-limit "
                                    "patch.")
                         .arg(systemPortLimit));
    return lines.join(QLatin1Char('\n'));
}

QString portDataText(const USBPortMap& port)
{
    return QStringLiteral("port ") + portDataHex(port.portData);
}

QString attachedDeviceText(const USBPortMap& port)
{
    if (!port.activeDevice.isEmpty())
        return port.activeDevice;
    return port.connectable ? QStringLiteral("No active device") : QStringLiteral("Not connectable");
}

QString selectionCounterText(qsizetype selected, qsizetype total)
{
    return QString::number(selected) + QLatin1Char('/') + QString::number(total) + QStringLiteral(" selected");
}

QString portDescription(const USBControllerMap& controller, const USBPortMap& port)
{
    return QStringLiteral("%1, %2, of %3 %4")
        .arg(port.name, portDataText(port), controllerTitle(controller), pciIdentity(controller));
}

} // namespace portsmith
