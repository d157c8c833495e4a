#pragma once

#include "cli/WindowRequest.h"

namespace portsmith {

// Runs the window until it is closed and returns the exit status: 2 without
// a display, with a recording that cannot be read or a sysfs folder that is not there. `argc`/`argv` go to
// the application object, which keeps referring to them.
int runWindowProgram(int& argc, char** argv, const WindowRequest& request);

} // namespace portsmith
