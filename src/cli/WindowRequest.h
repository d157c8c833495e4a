#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace portsmith {

// The program's arguments as text, the program name first.
QStringList programArguments(int argc, char* argv[]);

// What the window is opened on: a registry recording, a sysfs tree, or this machine.
struct WindowRequest {
    QString registryFile; // empty: no recording
    QString sysfsRoot;    // empty: no other sysfs tree
};

// The window is what `portsmith` alone, `portsmith --registry FILE` and
// `portsmith --sysfs DIR` ask for (either also as --option=VALUE); every
// other invocation is a command's (none here). The rules are those of
// cli/WindowArguments.h, which the launcher follows.
std::optional<WindowRequest> windowRequestFrom(const QStringList& arguments);

// Whether the environment names a display the window can open on.
bool hasDisplay();
// The one line printed when it does not.
QString noDisplayMessage();

} // namespace portsmith
