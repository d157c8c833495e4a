#pragma once

#include "app/AppTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace portsmith::test {

struct CliOutcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The user's data folder inside `home`, and the ID databases' Tools folder in it.
inline QString dataFolder(const ScopedHome& home)
{
    return QDir(home.home()).filePath(QStringLiteral(".local/share"));
}

inline QString toolsFolder(const ScopedHome& home)
{
    return QDir(dataFolder(home)).filePath(QStringLiteral("Portsmith/Tools"));
}

// This environment with HOME and the XDG settings and data inside `home`,
// without the variables named in `unset`.
inline QProcessEnvironment portsmithEnvironment(const ScopedHome& home, const QStringList& unset = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : unset)
        environment.remove(variable);
    environment.insert(QStringLiteral("HOME"), home.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configFolder());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder(home));
    return environment;
}

// Runs the built `portsmith` in that environment, reading the file
// `standardInput` when one is named, under the program and arguments
// `wrapper` when given (a tracer).
inline CliOutcome runPortsmith(const ScopedHome& home, const QStringList& arguments, const QStringList& unset = {},
                               const QString& standardInput = {}, const QStringList& wrapper = {})
{
    QProcess process;
    if (!standardInput.isEmpty())
        process.setStandardInputFile(standardInput);
    process.setProcessEnvironment(portsmithEnvironment(home, unset));
    if (wrapper.isEmpty())
        process.start(QStringLiteral(PORTSMITH_CLI), arguments);
    else
        process.start(wrapper.constFirst(), wrapper.mid(1) + QStringList{QStringLiteral(PORTSMITH_CLI)} + arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    CliOutcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Where a run inside `home` writes its ZIP.
inline QString zipOn(const ScopedHome& home)
{
    return QDir(home.desktop()).filePath(QStringLiteral("Portwright.zip"));
}

// The stand-in tools (the archiver given, else the built one), and a
// system-information tool in `folder` that names a machine.
inline QStringList toolArguments(const ScopedTempDir& folder, const QString& archiver = {})
{
    const ToolPaths tools = builtTools();
    return {QStringLiteral("--archiver"),
            archiver.isEmpty() ? tools.archiver : archiver,
            QStringLiteral("--property-list-tool"),
            tools.propertyListTool,
            QStringLiteral("--system-info-tool"),
            writeScript(folder.filePath(QStringLiteral("sysctl")), "echo Macmini8,1")};
}

// The same with empty downloaded ID databases, which win over the system's
// copies, so the names a listing shows are the source's own only.
inline CliOutcome runPortsmithIn(const ScopedHome& home, const QStringList& arguments)
{
    QDir().mkpath(toolsFolder(home));
    for (const char* database : {"pci.ids", "usb.ids"})
        writeFile(QDir(toolsFolder(home)).filePath(QString::fromLatin1(database)), {});
    return runPortsmith(home, arguments);
}

} // namespace portsmith::test
