#include "support/FileDescriptor.h"
#include "support/ProcessRunner.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

using namespace portsmith;

namespace {

const QString shell = QStringLiteral("/bin/sh");

QString runScript(const QString& script, double timeout = 10)
{
    return runProcess(shell, {QStringLiteral("-c"), script}, std::nullopt, timeout);
}

// The message of the CollectorError `run` throws; empty (and a failed check)
// when it throws nothing or something else.
QString collectorErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CollectorError& error) {
        if (error.kind() != CollectorError::Kind::OperationFailed)
            return QStringLiteral("<not operationFailed>");
        return error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("<other error: %1>").arg(QString::fromUtf8(error.what()));
    }
    return QStringLiteral("<no error>");
}

// The description of the ProcessLaunchError `run` throws, or a marker text.
QString launchErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ProcessLaunchError& error) {
        return error.errorDescription();
    } catch (const CollectorError& error) {
        return QStringLiteral("<CollectorError: %1>").arg(error.message());
    } catch (const std::exception& error) {
        return QStringLiteral("<other error: %1>").arg(QString::fromUtf8(error.what()));
    }
    return QStringLiteral("<no error>");
}

// Process state letters as ps shows them ("Z" for a zombie); empty once
// there is no such process.
QString processState(qint64 pid)
{
    const QString state =
        runProcessCapturing(QStringLiteral("/bin/ps"),
                            {QStringLiteral("-o"), QStringLiteral("stat="), QStringLiteral("-p"), QString::number(pid)},
                            10)
            .trimmed();
    return state.startsWith(QLatin1String("Failure/")) ? QString() : state;
}

bool processExists(qint64 pid)
{
    return !processState(pid).isEmpty();
}

// Running, not merely a zombie nobody has collected yet.
bool processRuns(qint64 pid)
{
    const QString state = processState(pid);
    return !state.isEmpty() && !state.startsWith(QLatin1Char('Z'));
}

// The first line of a timeout message's output part: the pid the script echoed.
qint64 echoedPid(const QString& message)
{
    const QStringList lines = message.split(QLatin1Char('\n'));
    return lines.size() > 1 ? lines.at(1).toLongLong() : 0;
}

} // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT

private slots:
    void combinedOutput_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stdout and stderr in write order") << "echo a; echo b >&2; echo c; echo d >&2"
                                                          << "a\nb\nc\nd\n";
        QTest::newRow("silent success") << "exit 0"
                                        << "";
        QTest::newRow("untrimmed") << "printf '  x  \\n\\n'"
                                   << "  x  \n\n";
        QTest::newRow("stderr only") << "echo oops >&2"
                                     << "oops\n";
        QTest::newRow("UTF-8") << "printf 'Gr\\303\\274\\303\\237e'" << QStringLiteral("Grüße");
        QTest::newRow("leading byte-order mark kept") << "printf '\\357\\273\\277x'" << QStringLiteral("\uFEFFx");
        QTest::newRow("invalid UTF-8 gives empty text") << "printf 'ok\\377'"
                                                        << "";
        QTest::newRow("more than a pipe holds") << "head -c 1000000 /dev/zero | tr '\\0' a; echo end >&2"
                                                << QString(1000000, QLatin1Char('a')) + QStringLiteral("end\n");
    }

    void combinedOutput()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QCOMPARE(runScript(script), expected);
        QCOMPARE(runProcessCapturing(shell, {QStringLiteral("-c"), script}, 10), expected);
    }

    void failedCommand_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("output");
        QTest::newRow("exit 1 writing x") << "printf x; exit 1"
                                          << "x";
        QTest::newRow("output of both streams") << "echo a; echo b >&2; exit 7"
                                                << "a\nb\n";
        QTest::newRow("invalid UTF-8, status still decides") << "printf '\\377'; exit 3"
                                                             << "";
        QTest::newRow("killed by a signal") << "echo before; kill -KILL $$"
                                            << "before\n";
    }

    void failedCommand()
    {
        QFETCH(QString, script);
        QFETCH(QString, output);
        QCOMPARE(collectorErrorOf([&] { runScript(script); }),
                 QStringLiteral("Command failed: /bin/sh -c ") + script + QLatin1Char('\n') + output);
        QCOMPARE(runProcessCapturing(shell, {QStringLiteral("-c"), script}, 10),
                 QStringLiteral("Failure/timeout while running /bin/sh -c ") + script);
    }

    void timeoutReportsOutputSoFar()
    {
        const QString script = QStringLiteral("echo $$; echo started >&2; exec sleep 30");
        const QString message = collectorErrorOf([&] { runScript(script, 1.5); });
        const qint64 pid = echoedPid(message);
        QVERIFY2(pid > 0, qPrintable(message));
        QCOMPARE(message, QStringLiteral("Timeout after 1s: /bin/sh -c %1\n%2\nstarted\n").arg(script).arg(pid));
        // It ended on the polite request within the grace period and was reaped.
        QVERIFY2(!processExists(pid), qPrintable(QStringLiteral("state %1").arg(processState(pid))));
        QCOMPARE(runProcessCapturing(shell, {QStringLiteral("-c"), QStringLiteral("exec sleep 30")}, 0.5),
                 QStringLiteral("Failure/timeout while running /bin/sh -c exec sleep 30"));
    }

    void toolIgnoringTerminationIsLeftRunningAndReapedLater()
    {
        const QString script = QStringLiteral("trap '' TERM; echo $$; sleep 6");
        QElapsedTimer clock;
        clock.start();
        const QString message = collectorErrorOf([&] { runScript(script, 1.0); });
        const qint64 elapsed = clock.elapsed();
        const qint64 pid = echoedPid(message);
        QVERIFY2(pid > 0, qPrintable(message));
        QCOMPARE(message, QStringLiteral("Timeout after 1s: /bin/sh -c %1\n%2\n").arg(script).arg(pid));
        QVERIFY2(elapsed >= 2900, qPrintable(QString::number(elapsed))); // the limit and the grace period
        // Not force-killed: still running when the call returned.
        QVERIFY(processRuns(pid));
        // Once it ends by itself nothing is left behind, not even a zombie.
        QTRY_VERIFY2_WITH_TIMEOUT(!processExists(pid), qPrintable(QStringLiteral("state %1").arg(processState(pid))),
                                  30000);
    }

    void launchFailure_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "/no/such/tool" << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("folder") << "/" << QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("relative path") << "bin/sh"
                                       << "the tool path is not absolute";
        QTest::newRow("empty path") << ""
                                    << "the tool path is not absolute";
    }

    void launchFailure()
    {
        QFETCH(QString, tool);
        QFETCH(QString, reason);
        const QStringList args{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(launchErrorOf([&] { runProcess(tool, args, std::nullopt, 5); }),
                 QStringLiteral("Could not start %1: %2").arg(tool, reason));
        QCOMPARE(runProcessCapturing(tool, args, 5), QStringLiteral("Failure/timeout while running %1 a b").arg(tool));
    }

    void notExecutableFile()
    {
        test::ScopedTempDir dir;
        const QString path = dir.filePath(QStringLiteral("plain"));
        QVERIFY(test::writeFile(path, "#!/bin/sh\necho hi\n"));
        QCOMPARE(launchErrorOf([&] { runProcess(path, {}, std::nullopt, 5); }),
                 QStringLiteral("Could not start %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EACCES))));
        // A script without the #! line is not handed to a shell either.
        const QString noInterpreter = dir.filePath(QStringLiteral("bare"));
        QVERIFY(test::writeFile(noInterpreter, "echo hi\n"));
        QFile::setPermissions(noInterpreter, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(launchErrorOf([&] {
                    runProcess(noInterpreter, {}, std::nullopt, 5);
                }).startsWith(QStringLiteral("Could not start ") + noInterpreter + QStringLiteral(": ")));
    }

    void argumentsReachToolVerbatim_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("spaces") << QStringList{"a b", "  lead", "trail  "};
        QTest::newRow("quotes") << QStringList{"\"double\"", "'single'", "mixed \"'\""};
        QTest::newRow("command substitution") << QStringList{"$(echo pwned)", "`echo pwned`", "$HOME"};
        QTest::newRow("shell operators") << QStringList{"a;b", "a|b", "a&&b", ">out", "*", "~"};
        QTest::newRow("empty and dashes") << QStringList{"", "-c", "--", ""};
        QTest::newRow("line breaks and backslashes") << QStringList{"one\ntwo", "back\\slash", "tab\there"};
        QTest::newRow("non-ASCII") << QStringList{QStringLiteral("Grüße"), QStringLiteral("日本")};
    }

    void argumentsReachToolVerbatim()
    {
        QFETCH(QStringList, args);
        QString expected;
        for (const QString& arg : args)
            expected += QLatin1Char('[') + arg + QLatin1Char(']');
        const QStringList all =
            QStringList{QStringLiteral("-c"), QStringLiteral("printf '[%s]' \"$@\""), QStringLiteral("sh")} + args;
        QCOMPARE(runProcess(shell, all, std::nullopt, 10), expected);
    }

    void argumentWithNulIsRefused()
    {
        const QStringList args{QStringLiteral("-c"), QStringLiteral("echo"), QString(QChar(0))};
        QVERIFY(launchErrorOf([&] {
                    runProcess(shell, args, std::nullopt, 5);
                }).startsWith(QStringLiteral("Could not start /bin/sh: ")));
    }

    void emptyArgumentList()
    {
        test::ScopedTempDir dir;
        const QString counter = test::writeScript(dir.filePath(QStringLiteral("count")), "echo \"$#\"");
        QCOMPARE(runProcess(counter, {}, std::nullopt, 10), QStringLiteral("0\n"));
        const QString failing = test::writeScript(dir.filePath(QStringLiteral("fail")), "echo \"$#\"; exit 2");
        QCOMPARE(collectorErrorOf([&] { runProcess(failing, {}, std::nullopt, 10); }),
                 QStringLiteral("Command failed: %1 \n0\n").arg(failing));
        QCOMPARE(runProcessCapturing(failing, {}, 10),
                 QStringLiteral("Failure/timeout while running %1 ").arg(failing));
        const QString sleeper = test::writeScript(dir.filePath(QStringLiteral("sleep")), "exec sleep 30");
        QCOMPARE(collectorErrorOf([&] { runProcess(sleeper, {}, std::nullopt, 0.3); }),
                 QStringLiteral("Timeout after 0s: %1 \n").arg(sleeper));
    }

    void workingFolder()
    {
        test::ScopedTempDir dir;
        const QStringList pwd{QStringLiteral("-c"), QStringLiteral("pwd -P")};
        QCOMPARE(runProcess(shell, pwd, dir.path(), 10), QDir(dir.path()).canonicalPath() + QLatin1Char('\n'));
        QCOMPARE(runProcess(shell, pwd, std::nullopt, 10), QDir::current().canonicalPath() + QLatin1Char('\n'));
        const QString missing = dir.filePath(QStringLiteral("gone"));
        QCOMPARE(launchErrorOf([&] { runProcess(shell, pwd, missing, 10); }),
                 QStringLiteral("Could not start /bin/sh: working folder %1: %2")
                     .arg(missing, QString::fromLocal8Bit(std::strerror(ENOENT))));
    }

    void processHoldingPipeAfterToolEnds()
    {
        // The tool ends at once, but a process it left behind keeps the pipe
        // open: the run still ends, at the deadline, with the tool's result.
        test::ScopedTempDir dir;
        const QString marker = dir.filePath(QStringLiteral("late"));
        const QStringList args{QStringLiteral("-c"), QStringLiteral("( sleep 8; : > \"$1\" ) & echo done"),
                               QStringLiteral("sh"), marker};
        QCOMPARE(runProcess(shell, args, std::nullopt, 1.5), QStringLiteral("done\n"));
        QVERIFY(!QFile::exists(marker));
    }

    // A descriptor this program holds without close-on-exec (a library's,
    // say) never reaches a tool.
    void toolGetsOnlyTheStandardDescriptors()
    {
        FileDescriptor leaked(::open("/dev/null", O_RDONLY)); // no O_CLOEXEC, on purpose
        QVERIFY(leaked.get() > STDERR_FILENO);
        const QString probe = QStringLiteral("for fd in 0 1 2 %1; do [ -L /proc/self/fd/$fd ] && printf '%s ' $fd; "
                                             "done; echo")
                                  .arg(leaked.get());
        QCOMPARE(runProcess(shell, {QStringLiteral("-c"), probe}, std::nullopt, 10), QStringLiteral("0 1 2 \n"));
    }

    // What this program ignores or blocks is its own business: the tool
    // starts with every signal at its default, and a signal ends it.
    void toolStartsWithDefaultSignals_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("ignored here") << int(SIGINT) << "INT";
        QTest::newRow("blocked here") << int(SIGTERM) << "TERM";
    }

    void toolStartsWithDefaultSignals()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previousAction = {};
        sigset_t blocked;
        sigset_t previousMask;
        sigemptyset(&blocked);
        sigaddset(&blocked, signal);
        if (signal == SIGINT)
            ::sigaction(SIGINT, &ignore, &previousAction);
        else
            ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
        const QString script = QStringLiteral("kill -%1 $$; echo survived").arg(name);
        const QString message = collectorErrorOf([&] { runScript(script); });
        if (signal == SIGINT)
            ::sigaction(SIGINT, &previousAction, nullptr);
        else
            ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        QCOMPARE(message, QStringLiteral("Command failed: /bin/sh -c %1\n").arg(script));
    }

    void toolDiesWithTheProgram()
    {
#ifndef PORTSMITH_TEST_PARENT_DEATH_SIGNAL
        QSKIP("This runner has no parent-death signal: a tool outlives a program that is killed.");
#else
        test::ScopedTempDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("tool.pid"));
        QProcess program;
        program.start(QStringLiteral(PORTSMITH_TEST_RUNNER_HELPER), {pidFile});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(test::readFile(pidFile).endsWith('\n'), 20000);
        const qint64 pid = test::readFile(pidFile).trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(processRuns(pid));
        program.kill();
        QVERIFY(program.waitForFinished());
        QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(pid), qPrintable(QStringLiteral("state %1").arg(processState(pid))),
                                  20000);
#endif
    }

    void concurrentRunsKeepTheirOwnOutput()
    {
        constexpr int runs = 8;
        std::vector<QString> results(runs);
        std::vector<std::thread> threads;
        for (int i = 0; i < runs; ++i) {
            threads.emplace_back([i, &results] {
                const QStringList args{QStringLiteral("-c"),
                                       QStringLiteral("for n in 1 2 3; do printf '%s.' \"$1\"; sleep 0.05; done"),
                                       QStringLiteral("sh"), QString::number(i)};
                results[i] = runProcessCapturing(shell, args, 20);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < runs; ++i)
            QCOMPARE(results[i], QStringLiteral("%1.%1.%1.").arg(i));
    }
};

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
