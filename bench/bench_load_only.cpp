// The floor of a command on a recording: a process that loads the recording
// and ends.
//
//   portsmith_bench_load_only FILE

#include "registry/RecordedRegistry.h"

#include <QString>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: portsmith_bench_load_only FILE\n", stderr);
        return 2;
    }
    try {
        portsmith::loadRecordedRegistry(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
