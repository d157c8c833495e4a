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

// Runs the built `portsmith` with HOME and the XDG settings and data inside
// `home`, without the environment variables named in `unset`, reading the
// file `standardInput` when one is named.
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

inline CliOutcome runPortsmith(const ScopedHome& home, const QStringList& arguments, const QStringList& unset = {},
                               const QString& standardInput = {})
{
    QProcess process;
    if (!standardInput.isEmpty())
        process.setStandardInputFile(standardInput);
    process.setProcessEnvironment(portsmithEnvironment(home, unset));
    process.start(QStringLiteral(PORTSMITH_CLI), arguments);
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
