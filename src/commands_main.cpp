#include "cli/CommandLine.h"

#include <QCoreApplication>

// The commands: `portsmith` becomes this program for anything but the
// window, so no command loads the window's libraries.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    return portsmith::runCommandLine(QCoreApplication::arguments());
}
