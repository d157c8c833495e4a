#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace portsmith {

// What the window is opened on: a registry recording, a sysfs tree, or this machine.
struct WindowRequest {
    QString registryFile; // empty: no recording
    QString sysfsRoot;    // empty: no other sysfs tree
};

// The window is what `portsmith` alone, `portsmith --registry FILE` and
// `portsmith --sysfs DIR` ask for (either also as --option=VALUE); every
// other invocation is the headless program's (none here).
std::optional<WindowRequest> windowRequestFrom(const QStringList& arguments);

// Whether the environment names a display the window can open on.
bool hasDisplay();
// The one line printed when it does not.
QString noDisplayMessage();

// Runs the window until it is closed and returns the exit status: 2 without
// a display, with a recording that cannot be read or a sysfs folder that is not there. `argc`/`argv` go to
// the application object, which keeps referring to them.
int runWindowProgram(int& argc, char** argv, const WindowRequest& request);

} // namespace portsmith
