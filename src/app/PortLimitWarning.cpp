#include "app/PortLimitWarning.h"

#include "model/PortLimit.h"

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

} // namespace portsmith
