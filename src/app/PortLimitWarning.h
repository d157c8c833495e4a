#pragma once

#include <QString>

namespace portsmith {

// The alert shown while showPortLimitWarning is set; the window and the
// headless command show the same words.
QString portLimitWarningTitle();
QString portLimitWarningMessage();

} // namespace portsmith
