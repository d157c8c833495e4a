#include "cli/CommandLine.h"
#include "ui/WindowProgram.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

// `portsmith` alone or with --registry FILE opens the window; every command
// runs headless.
int main(int argc, char* argv[])
{
    if (const auto window = portsmith::windowRequestFrom(argumentsOf(argc, argv)))
        return portsmith::runWindowProgram(argc, argv, *window);
    QCoreApplication application(argc, argv);
    return portsmith::runCommandLine(QCoreApplication::arguments());
}
