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

// Runs the built `portsmith` with HOME and the XDG settings inside `home`.
inline CliOutcome runPortsmithIn(const ScopedHome& home, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.home());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configFolder());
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
