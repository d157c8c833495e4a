#include "app/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("portsmith"));
    return portsmith::runCommandLine(QCoreApplication::arguments());
}
