#include "app/PortLimitWarning.h"

namespace portsmith {

QString portLimitWarningTitle()
{
    return QStringLiteral("USB Port Limit Warning");
}

QString portLimitWarningMessage()
{
    return QStringLiteral(
        "This Intel XHC/XHCI controller has reached 15 selected USB ports. macOS normally enforces a 15-port limit for "
        "this controller. If you keep enabling ports beyond this point, the XHCI port-limit patch must be enabled or "
        "excess ports may not work correctly.");
}

} // namespace portsmith
