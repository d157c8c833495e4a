#include "support/ToolLaunch.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace portsmith {

namespace {

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Pipe openPipe(const QString& tool)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throwLaunchError(tool, QStringLiteral("no pipe for its output: %1").arg(systemErrorText(errno)));
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// Everything the child needs, prepared before it is started, and what it
// says back when it cannot become the tool. The child shares our memory and
// we are held until it has exec'd or ended (CLONE_VM | CLONE_VFORK, as the C
// library's own posix_spawn does, without copying the page tables of a large
// program as fork would), so it writes its answer straight in here.
struct ChildPlan {
    char* const* argv;
    const char* directory; // null: inherit ours
    int output;
    pid_t parent;
    int failure = 0; // the errno that stopped it
    bool failedInWorkingFolder = false;
};

// The child runs on a borrowed stack in our memory, so it makes its system
// calls through syscall() and touches nothing but its plan and errno (that
// of the thread that started it, which waits): no other C library state and
// no sanitizer bookkeeping, which are ours.
[[gnu::no_sanitize("address", "undefined")]] long call(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
    return ::syscall(number, a, b, c, d);
}

// The kernel's signal set is (NSIG - 1) bits; the C library's sigset_t is larger.
constexpr long kernelSignalSetSize = (NSIG - 1) / 8;

[[noreturn, gnu::no_sanitize("address", "undefined")]] void failChild(ChildPlan& plan, bool inWorkingFolder,
                                                                      long result)
{
    plan.failure = int(-result > 0 ? -result : EINVAL);
    plan.failedInWorkingFolder = inWorkingFolder;
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// syscall() answers -1 and leaves the reason in errno; the child's calls
// give it back as -errno, as the kernel does.
[[gnu::no_sanitize("address", "undefined")]] long checked(long result)
{
    return result == -1 ? -long(errno) : result;
}

[[gnu::no_sanitize("address", "undefined")]] int becomeTool(void* argument)
{
    ChildPlan& plan = *static_cast<ChildPlan*>(argument);
    // Every handler back to its default: all bits zero is SIG_DFL with no
    // flags and an empty mask in the kernel's layout on every architecture.
    const unsigned long defaults[8] = {};
    for (long signal = 1; signal < NSIG; ++signal)
        call(SYS_rt_sigaction, signal, long(defaults), 0, kernelSignalSetSize);
    // The tool must not outlive us: a killed program leaves no archiver
    // finishing a ZIP behind its back. If we are already gone, stop here.
    // The signal follows the thread that started the tool; that thread waits
    // for it, so only a tool left running after a time-out can meet it early.
    call(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    if (call(SYS_getppid) != plan.parent)
        ::syscall(SYS_exit_group, 127);
    // The output goes to both; where the pipe already is one of them (we
    // were started without it), it only loses its close-on-exec flag.
    for (const long target : {long(STDOUT_FILENO), long(STDERR_FILENO)}) {
        const long result = checked(plan.output == target ? call(SYS_fcntl, target, F_SETFD, 0)
                                                          : call(SYS_dup3, plan.output, target, 0));
        if (result < 0)
            failChild(plan, false, result);
    }
    // A descriptor some library of ours opened without close-on-exec (a
    // lock, a socket) is not the tool's to hold: only the three standard
    // ones go with it. Kernels before close_range keep relying on the flag.
    call(SYS_close_range, 3, long(~0U), 0);
    if (plan.directory) {
        const long result = checked(call(SYS_chdir, long(plan.directory)));
        if (result < 0)
            failChild(plan, true, result);
    }
    const unsigned long none[2] = {};
    call(SYS_rt_sigprocmask, SIG_SETMASK, long(none), 0, kernelSignalSetSize);
    const long result = checked(call(SYS_execve, long(plan.argv[0]), long(plan.argv), long(environ)));
    failChild(plan, false, result);
}

// With every signal blocked across the start, no handler of ours runs in the
// child, on our memory, before it has reset them all.
pid_t startChild(ChildPlan& plan)
{
    // The child's stack: this thread's own, idle while the child runs, for
    // clone() returns only once the child has exec'd or ended.
    alignas(64) static thread_local char stack[32 * 1024];
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::clone(becomeTool, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = cloneError;
    return pid;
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

    Pipe output = openPipe(command.tool);
    if (::fcntl(output.readEnd.get(), F_SETFL, ::fcntl(output.readEnd.get(), F_GETFL) | O_NONBLOCK) != 0)
        throwLaunchError(command.tool,
                         QStringLiteral("cannot set up the pipe for its output: ") + systemErrorText(errno));

    ChildPlan plan{argv.data(), command.directory ? directory.constData() : nullptr, output.writeEnd.get(), ::getpid()};
    const pid_t pid = startChild(plan);
    if (pid < 0)
        throwLaunchError(command.tool, systemErrorText(errno));
    output.writeEnd.reset();
    if (plan.failure != 0) {
        reap(pid);
        throwSpawnError(command, plan.failure, plan.failedInWorkingFolder);
    }
    return {pid, std::move(output.readEnd)};
}

FileDescriptor exitNotifier(pid_t pid)
{
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

} // namespace portsmith
