#include "support/ToolLaunch.h"

#include <QFile>

#include <cerrno>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace portsmith {

namespace {

// What the child tells us when it cannot become the tool.
struct StartFailure {
    int inWorkingFolder;
    int error;
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Pipe openPipe(const QString& tool, const QString& purpose)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throwLaunchError(tool, QStringLiteral("no pipe for %1: %2").arg(purpose, systemErrorText(errno)));
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// Everything the child needs, prepared before the fork: between fork and
// exec only async-signal-safe calls are allowed.
struct ChildPlan {
    char* const* argv;
    const char* directory; // null: inherit ours
    int output;
    int failureReport;
    pid_t parent;
};

[[noreturn]] void reportAndExit(int failureReport, bool inWorkingFolder, int error)
{
    const StartFailure failure{inWorkingFolder ? 1 : 0, error};
    [[maybe_unused]] const ssize_t written = ::write(failureReport, &failure, sizeof failure);
    ::_exit(127);
}

[[noreturn]] void becomeTool(const ChildPlan& plan)
{
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr);
    // The tool must not outlive us: a killed program leaves no archiver
    // finishing a ZIP behind its back. If we are already gone, stop here.
    // The signal follows the thread that started the tool; that thread waits
    // for it, so only a tool left running after a time-out can meet it early.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != plan.parent)
        ::_exit(127);
    if (::dup2(plan.output, STDOUT_FILENO) < 0 || ::dup2(plan.output, STDERR_FILENO) < 0)
        reportAndExit(plan.failureReport, false, errno);
    ::fcntl(STDOUT_FILENO, F_SETFD, 0);
    ::fcntl(STDERR_FILENO, F_SETFD, 0);
    if (plan.directory && ::chdir(plan.directory) != 0)
        reportAndExit(plan.failureReport, true, errno);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.argv[0], plan.argv, environ);
    reportAndExit(plan.failureReport, false, errno);
}

// With every signal blocked across the fork, no handler of ours runs in the
// child before it has reset them all.
pid_t forkTool(const ChildPlan& plan)
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeTool(plan);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = forkError;
    return pid;
}

// Empty once the tool runs: the report pipe closes on exec.
std::optional<StartFailure> readStartFailure(const FileDescriptor& report)
{
    StartFailure failure{};
    ssize_t count;
    do {
        count = ::read(report.get(), &failure, sizeof failure);
    } while (count < 0 && errno == EINTR);
    if (count != ssize_t(sizeof failure))
        return std::nullopt;
    return failure;
}

void reap(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

} // namespace

LaunchedTool launchTool(const ToolCommand& command)
{
    std::vector<char*> argv;
    for (const QByteArray& arg : command.argv)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    const QByteArray directory = command.directory ? QFile::encodeName(*command.directory) : QByteArray();

    Pipe output = openPipe(command.tool, QStringLiteral("its output"));
    Pipe report = openPipe(command.tool, QStringLiteral("its start"));
    if (::fcntl(output.readEnd.get(), F_SETFL, ::fcntl(output.readEnd.get(), F_GETFL) | O_NONBLOCK) != 0)
        throwLaunchError(command.tool,
                         QStringLiteral("cannot set up the pipe for its output: ") + systemErrorText(errno));

    const ChildPlan plan{argv.data(), command.directory ? directory.constData() : nullptr, output.writeEnd.get(),
                         report.writeEnd.get(), ::getpid()};
    const pid_t pid = forkTool(plan);
    if (pid < 0)
        throwLaunchError(command.tool, systemErrorText(errno));
    output.writeEnd.reset();
    report.writeEnd.reset();
    if (const std::optional<StartFailure> failure = readStartFailure(report.readEnd)) {
        reap(pid);
        throwSpawnError(command, failure->error, failure->inWorkingFolder != 0);
    }
    return {pid, std::move(output.readEnd)};
}

FileDescriptor exitNotifier(pid_t pid)
{
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

} // namespace portsmith
