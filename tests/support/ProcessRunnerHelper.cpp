// Runs one long tool through the process runner and never returns on its
// own: the test kills this program and looks whether the tool went with it.
// Argument: the file the tool writes its process id to.
#include "support/ProcessRunner.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: process_runner_helper PIDFILE\n", stderr);
        return 2;
    }
    const QStringList args{QStringLiteral("-c"), QStringLiteral("echo $$ > \"$1\"; exec sleep 120"),
                           QStringLiteral("sh"), QString::fromLocal8Bit(argv[1])};
    try {
        portsmith::runProcess(QStringLiteral("/bin/sh"), args, std::nullopt, 300);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
