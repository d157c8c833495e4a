#include "ui/EditorTexts.h"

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
