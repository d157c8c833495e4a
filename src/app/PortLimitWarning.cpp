#include "app/PortLimitWarning.h"

#include "model/PortLimit.h"
#include "support/ShownText.h"

#include <QStringList>

namespace portsmith {

QString portLimitWarningTitle()
{
    return QStringLiteral("USB Port Limit Warning");
}

QString portLimitWarningMessage()
{
    return QStringLiteral("This Intel XHC/XHCI controller has reached %1 selected USB ports. macOS normally enforces a "
                          "%1-port limit for this controller. If you keep enabling ports beyond this point, the XHCI "
                          "port-limit patch must be enabled or excess ports may not work correctly.")
        .arg(systemPortLimit);
}

QString portLimitWarningDetails(const QList<USBControllerMap>& controllers, const PortIDSet& selected)
{
    QStringList lines;
    for (const ControllerTicks& reached : controllersAtPortLimit(controllers, selected)) {
        QString line = QStringLiteral("%1: %2/%3 ticked")
                           .arg(shownText(controllerLabel(reached.controller)))
                           .arg(reached.ticked)
                           .arg(systemPortLimit);
        if (reached.ticked > systemPortLimit)
            line += QStringLiteral(", %1 over").arg(reached.ticked - systemPortLimit);
        lines.append(line);
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("At or over the limit:\n") + lines.join(QLatin1Char('\n'));
}

} // namespace portsmith
