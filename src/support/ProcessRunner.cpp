#include "support/ProcessRunner.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace portsmith {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto terminationGrace = std::chrono::milliseconds(2000);
// Without a pidfd the end of the child is noticed by looking every so often.
constexpr int exitCheckIntervalMs = 10;
// Far beyond any real limit, but small enough for the clock arithmetic.
constexpr double longestTimeoutSeconds = 1.0e7;

QString systemErrorText(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A tool that ignored the termination request keeps running; somebody must
// still collect its exit status, or it stays behind as a zombie.
void reapInBackground(pid_t pid) noexcept
{
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        }).detach();
    } catch (...) {
        // No thread to spare: a zombie is a lesser harm than a crash.
    }
}

// A descriptor that becomes readable when the process ends; -1 where the
// kernel has none (the caller then looks now and then instead).
int openPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// The launched tool. Whatever way the run ends, the child is reaped: here if
// it has ended, in the background otherwise.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : m_pid(pid), m_pidfd(openPidfd(pid)) { }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess()
    {
        if (!m_reaped)
            reapInBackground(m_pid);
    }

    int pidfd() const { return m_pidfd.get(); }
    bool succeeded() const { return m_status && WIFEXITED(*m_status) && WEXITSTATUS(*m_status) == 0; }

    bool tryReap()
    {
        if (m_reaped)
            return true;
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(m_pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        // ECHILD: somebody else collected it (SIGCHLD ignored); its status
        // is unknown, so it counts as failed.
        if (result == m_pid || (result < 0 && errno == ECHILD)) {
            m_reaped = true;
            if (result == m_pid)
                m_status = status;
            m_pidfd.reset();
        }
        return m_reaped;
    }

    void requestTermination() { ::kill(m_pid, SIGTERM); }

private:
    pid_t m_pid;
    FileDescriptor m_pidfd;
    bool m_reaped = false;
    std::optional<int> m_status;
};

// The read end of the output pipe and everything that came through it.
class OutputCollector {
public:
    explicit OutputCollector(int fd) : m_fd(fd) { }

    // -1 once the pipe is at its end, so poll() leaves it alone.
    int pollFd() const { return m_atEnd ? -1 : m_fd.get(); }
    bool atEnd() const { return m_atEnd; }
    const QByteArray& bytes() const { return m_bytes; }

    // Takes what is in the pipe now, without waiting.
    void readAvailable()
    {
        char chunk[65536];
        while (!m_atEnd) {
            const ssize_t count = ::read(m_fd.get(), chunk, sizeof chunk);
            if (count > 0) {
                m_bytes.append(chunk, count);
            } else if (count == 0) {
                m_atEnd = true;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            } else if (errno != EINTR) {
                m_atEnd = true;
            }
        }
    }

    void close() { m_fd.reset(); }

private:
    FileDescriptor m_fd;
    QByteArray m_bytes;
    bool m_atEnd = false;
};

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// Waits for readable output or the child's end, at most until `deadline`.
void waitForActivity(const ChildProcess& child, const OutputCollector& output, Clock::time_point deadline)
{
    pollfd fds[2] = {{output.pollFd(), POLLIN, 0}, {child.pidfd(), POLLIN, 0}};
    int timeoutMs = millisecondsUntil(deadline);
    if (child.pidfd() < 0)
        timeoutMs = std::min(timeoutMs, exitCheckIntervalMs);
    ::poll(fds, 2, timeoutMs);
}

// Collects output until the child has ended (true) or `deadline` passed (false).
bool collectUntilExit(ChildProcess& child, OutputCollector& output, Clock::time_point deadline)
{
    for (;;) {
        output.readAvailable();
        if (child.tryReap())
            return true;
        if (Clock::now() >= deadline)
            return false;
        waitForActivity(child, output, deadline);
    }
}

// The child has ended, but a process it started may still hold the pipe open:
// read to the end of the output, yet not past the deadline.
void drainOutput(OutputCollector& output, Clock::time_point deadline)
{
    for (;;) {
        output.readAvailable();
        if (output.atEnd() || Clock::now() >= deadline)
            return;
        pollfd fd = {output.pollFd(), POLLIN, 0};
        ::poll(&fd, 1, millisecondsUntil(deadline));
    }
}

QString decodedOutput(const QByteArray& bytes)
{
    // A leading byte-order mark is output like any other.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

QString commandLine(const QString& tool, const QStringList& args)
{
    return tool + QLatin1Char(' ') + args.join(QLatin1Char(' '));
}

double usableTimeout(double timeoutSeconds)
{
    if (!(timeoutSeconds > 0))
        return 0;
    return std::min(timeoutSeconds, longestTimeoutSeconds);
}

[[noreturn]] void throwLaunchError(const QString& tool, const QString& reason)
{
    throw ProcessLaunchError(QStringLiteral("Could not start %1: %2").arg(tool, reason));
}

std::vector<QByteArray> argumentVector(const QString& tool, const QStringList& args)
{
    std::vector<QByteArray> vector;
    vector.reserve(args.size() + 1);
    vector.push_back(QFile::encodeName(tool));
    for (const QString& arg : args)
        vector.push_back(arg.toUtf8());
    for (const QByteArray& arg : vector) {
        if (arg.contains('\0'))
            throwLaunchError(tool, QStringLiteral("an argument contains a NUL character"));
    }
    return vector;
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

struct Launched {
    pid_t pid;
    int outputFd;
};

// Starts the tool with the pipe's write end as its standard output and error.
// Every other descriptor of ours is close-on-exec, so the tool gets no more.
Launched launch(const QString& tool, const QStringList& args, const std::optional<QString>& currentDirectory)
{
    if (!QDir::isAbsolutePath(tool))
        throwLaunchError(tool, QStringLiteral("the tool path is not absolute"));
    const std::vector<QByteArray> argBytes = argumentVector(tool, args);
    std::vector<char*> argv;
    for (const QByteArray& arg : argBytes)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throwLaunchError(tool, QStringLiteral("no pipe for its output: ") + systemErrorText(errno));
    FileDescriptor readEnd(fds[0]);
    FileDescriptor writeEnd(fds[1]);
    // Only our end waits politely; the tool's end stays blocking.
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    SpawnSettings settings;
    ::posix_spawn_file_actions_adddup2(settings.actions(), writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(settings.actions(), writeEnd.get(), STDERR_FILENO);
    const QByteArray directory = currentDirectory ? QFile::encodeName(*currentDirectory) : QByteArray();
    if (currentDirectory)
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
    if (error != 0) {
        if (currentDirectory && !QFileInfo(*currentDirectory).isDir())
            throwLaunchError(tool,
                             QStringLiteral("working folder %1: %2").arg(*currentDirectory, systemErrorText(error)));
        throwLaunchError(tool, systemErrorText(error));
    }
    return {pid, readEnd.release()};
}

} // namespace

QString runProcess(const QString& tool, const QStringList& args, const std::optional<QString>& currentDirectory,
                   double timeoutSeconds)
{
    const double timeout = usableTimeout(timeoutSeconds);
    const Launched launched = launch(tool, args, currentDirectory);
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    OutputCollector output(launched.outputFd);
    ChildProcess child(launched.pid);

    if (!collectUntilExit(child, output, deadline)) {
        child.requestTermination();
        collectUntilExit(child, output, Clock::now() + terminationGrace);
        output.close();
        throw CollectorError::operationFailed(QStringLiteral("Timeout after %1s: %2\n%3")
                                                  .arg(QString::number(static_cast<qint64>(std::trunc(timeout))),
                                                       commandLine(tool, args), decodedOutput(output.bytes())));
    }
    drainOutput(output, deadline);
    output.close();
    const QString text = decodedOutput(output.bytes());
    if (!child.succeeded())
        throw CollectorError::operationFailed(
            QStringLiteral("Command failed: %1\n%2").arg(commandLine(tool, args), text));
    return text;
}

QString runProcessCapturing(const QString& tool, const QStringList& args, double timeoutSeconds)
{
    try {
        return runProcess(tool, args, std::nullopt, timeoutSeconds);
    } catch (...) {
        return QStringLiteral("Failure/timeout while running %1").arg(commandLine(tool, args));
    }
}

} // namespace portsmith
