#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace portsmith {

// What the window is opened on: a registry recording, or this machine.
struct WindowRequest {
    QString registryFile; // empty: this machine
};

// The window is what `portsmith` alone and `portsmith --registry FILE` ask
// for; every other invocation is the headless program's (none here).
std::optional<WindowRequest> windowRequestFrom(const QStringList& arguments);

// Whether the environment names a display the window can open on.
bool hasDisplay();
// The one line printed when it does not.
QString noDisplayMessage();

// Runs the window until it is closed and returns the exit status: 2 without
// a display or with a recording that cannot be read. `argc`/`argv` go to
// the application object, which keeps referring to them.
int runWindowProgram(int& argc, char** argv, const WindowRequest& request);

} // namespace portsmith
