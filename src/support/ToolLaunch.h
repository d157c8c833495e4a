#pragma once

#include "support/FileDescriptor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/types.h>

namespace portsmith {

// What the process runner starts: the tool, its argument vector (tool first,
// no NUL inside) and the working folder, if any.
struct ToolCommand {
    QString tool;
    std::vector<QByteArray> argv;
    std::optional<QString> directory;

    // Throws ProcessLaunchError for a relative tool path or a NUL in an argument.
    static ToolCommand from(const QString& tool, const QStringList& args, const std::optional<QString>& directory);
};

// A started tool: its process and the read end (non-blocking) of the one pipe
// that carries its standard output and error.
struct LaunchedTool {
    pid_t pid;
    FileDescriptor output;
};

// The platform half of the runner, chosen at build time: ToolLaunchLinux.cpp
// where the kernel offers pipe2, pidfds and a parent-death signal (it starts
// the tool as posix_spawn does, without copying our page tables),
// ToolLaunchPortable.cpp elsewhere (or when forced).
//
// Starts the tool with default signal handling, no descriptor of ours but the
// pipe, and the environment of this program. Throws ProcessLaunchError.
LaunchedTool launchTool(const ToolCommand& command);
// A descriptor that becomes readable once `pid` has ended; none where the
// platform has no such thing, and the runner then looks every so often.
FileDescriptor exitNotifier(pid_t pid);

// The texts of launch failures, shared by both halves.
[[noreturn]] void throwLaunchError(const QString& tool, const QString& reason);
[[noreturn]] void throwSpawnError(const ToolCommand& command, int error, bool inWorkingFolder);
QString systemErrorText(int error);

} // namespace portsmith
