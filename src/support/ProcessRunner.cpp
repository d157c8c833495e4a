#include "support/ProcessRunner.h"

#include "support/ToolLaunch.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

namespace portsmith {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto terminationGrace = std::chrono::milliseconds(2000);
// Without an exit notifier the end of the child is noticed by looking every so often.
constexpr int exitCheckIntervalMs = 10;
// Far beyond any real limit, but small enough for the clock arithmetic.
constexpr double longestTimeoutSeconds = 1.0e7;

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

// The launched tool. Whatever way the run ends, the child is reaped: here if
// it has ended, in the background otherwise.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : m_pid(pid), m_exitNotifier(exitNotifier(pid)) { }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess()
    {
        if (!m_reaped)
            reapInBackground(m_pid);
    }

    int exitNotifierFd() const { return m_exitNotifier.get(); }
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
            m_exitNotifier.reset();
        }
        return m_reaped;
    }

    void requestTermination() { ::kill(m_pid, SIGTERM); }

private:
    pid_t m_pid;
    FileDescriptor m_exitNotifier;
    bool m_reaped = false;
    std::optional<int> m_status;
};

// The read end of the output pipe and everything that came through it.
class OutputCollector {
public:
    explicit OutputCollector(FileDescriptor fd) : m_fd(std::move(fd)) { }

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
    pollfd fds[2] = {{output.pollFd(), POLLIN, 0}, {child.exitNotifierFd(), POLLIN, 0}};
    int timeoutMs = millisecondsUntil(deadline);
    if (child.exitNotifierFd() < 0)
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

} // namespace

QString runProcess(const QString& tool, const QStringList& args, const std::optional<QString>& currentDirectory,
                   double timeoutSeconds)
{
    const double timeout = usableTimeout(timeoutSeconds);
    LaunchedTool launched = launchTool(ToolCommand::from(tool, args, currentDirectory));
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    OutputCollector output(std::move(launched.output));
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
