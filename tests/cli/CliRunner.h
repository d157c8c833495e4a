#pragma once

#include "app/AppTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace portsmith::test {

struct CliOutcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built `portsmith` with HOME and the XDG settings and data inside
// `home`. Empty downloaded ID databases there win over the system's copies,
// so the names a listing shows are the source's own only.
inline CliOutcome runPortsmithIn(const ScopedHome& home, const QStringList& arguments)
{
    const QString data = QDir(home.home()).filePath(QStringLiteral(".local/share"));
    const QString tools = QDir(data).filePath(QStringLiteral("Portsmith/Tools"));
    QDir().mkpath(tools);
    for (const char* database : {"pci.ids", "usb.ids"})
        writeFile(QDir(tools).filePath(QString::fromLatin1(database)), {});
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configFolder());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    process.setProcessEnvironment(environment);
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

} // namespace portsmith::test
