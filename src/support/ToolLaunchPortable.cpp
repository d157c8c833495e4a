#include "support/ToolLaunch.h"

#include <QFileInfo>

#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace portsmith {

namespace {

// Between pipe() and the close-on-exec flag another of our runs could start
// its tool and hand it our write end, which would keep our pipe open as long
// as that tool lives. Our own runs therefore open their pipes one at a time.
std::mutex& pipeCreation()
{
    static std::mutex mutex;
    return mutex;
}

bool setDescriptorFlag(int fd, int flag)
{
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | flag) == 0;
}

bool setStatusFlag(int fd, int flag)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | flag) == 0;
}

class SpawnSettings {
public:
    SpawnSettings()
    {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawnattr_init(&m_attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings()
    {
        ::posix_spawnattr_destroy(&m_attributes);
        ::posix_spawn_file_actions_destroy(&m_actions);
    }

    posix_spawn_file_actions_t* actions() { return &m_actions; }
    posix_spawnattr_t* attributes() { return &m_attributes; }

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
};

} // namespace

// There is no portable parent-death signal: a tool started here outlives a
// program that is killed while it runs.
LaunchedTool launchTool(const ToolCommand& command)
{
    std::vector<char*> argv;
    for (const QByteArray& arg : command.argv)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);

    const std::lock_guard<std::mutex> oneAtATime(pipeCreation());
    int fds[2];
    if (::pipe(fds) != 0)
        throwLaunchError(command.tool, QStringLiteral("no pipe for its output: ") + systemErrorText(errno));
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);
    if (!setDescriptorFlag(readEnd.get(), FD_CLOEXEC) || !setDescriptorFlag(writeEnd.get(), FD_CLOEXEC)
        || !setStatusFlag(readEnd.get(), O_NONBLOCK))
        throwLaunchError(command.tool,
                         QStringLiteral("cannot set up the pipe for its output: ") + systemErrorText(errno));

    SpawnSettings settings;
    ::posix_spawn_file_actions_adddup2(settings.actions(), writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(settings.actions(), writeEnd.get(), STDERR_FILENO);
#ifdef __GLIBC__
    // Only the three standard descriptors go with the tool, whatever a
    // library of ours opened without close-on-exec; elsewhere the flag alone
    // keeps ours from it.
    ::posix_spawn_file_actions_addclosefrom_np(settings.actions(), STDERR_FILENO + 1);
#endif
    const QByteArray directory = command.directory ? QFile::encodeName(*command.directory) : QByteArray();
    if (command.directory)
        ::posix_spawn_file_actions_addchdir_np(settings.actions(), directory.constData());
    // Signals we block or ignore are ours; the tool starts with the defaults.
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    ::posix_spawnattr_setsigmask(settings.attributes(), &noSignals);
    ::posix_spawnattr_setsigdefault(settings.attributes(), &allSignals);
    ::posix_spawnattr_setflags(settings.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, argv[0], settings.actions(), settings.attributes(), argv.data(), environ);
    if (error != 0)
        throwSpawnError(command, error, command.directory && !QFileInfo(*command.directory).isDir());
    return {pid, std::move(readEnd)};
}

FileDescriptor exitNotifier(pid_t)
{
    return {};
}

} // namespace portsmith
