#include "cli/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    return portsmith::runCommandLine(QCoreApplication::arguments());
}
