#include "cli/WindowRequest.h"
#include "ui/WindowProgram.h"

#include <cstdio>

// The window: `portsmith` becomes this program when no command is given, so
// it is the only one that loads the window's libraries.
int main(int argc, char* argv[])
{
    const std::optional<portsmith::WindowRequest> request =
        portsmith::windowRequestFrom(portsmith::programArguments(argc, argv));
    if (!request) {
        std::fputs("portsmith-window opens the window only (portsmith, portsmith --registry FILE or portsmith "
                   "--sysfs DIR); the commands are portsmith's: see 'portsmith --help'.\n",
                   stderr);
        return 2;
    }
    return portsmith::runWindowProgram(argc, argv, *request);
}
