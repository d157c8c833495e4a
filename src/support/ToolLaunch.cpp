#include "support/ToolLaunch.h"

#include "support/ProcessRunner.h"

#include <QDir>
#include <QFile>

#include <system_error>

namespace portsmith {

QString systemErrorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

void throwLaunchError(const QString& tool, const QString& reason)
{
    throw ProcessLaunchError(QStringLiteral("Could not start %1: %2").arg(tool, reason));
}

void throwSpawnError(const ToolCommand& command, int error, bool inWorkingFolder)
{
    if (inWorkingFolder && command.directory)
        throwLaunchError(command.tool,
                         QStringLiteral("working folder %1: %2").arg(*command.directory, systemErrorText(error)));
    throwLaunchError(command.tool, systemErrorText(error));
}

ToolCommand ToolCommand::from(const QString& tool, const QStringList& args, const std::optional<QString>& directory)
{
    if (!QDir::isAbsolutePath(tool))
        throwLaunchError(tool, QStringLiteral("the tool path is not absolute"));
    ToolCommand command{tool, {}, directory};
    command.argv.reserve(size_t(args.size()) + 1);
    command.argv.push_back(QFile::encodeName(tool));
    for (const QString& arg : args)
        command.argv.push_back(arg.toUtf8());
    for (const QByteArray& arg : command.argv) {
        if (arg.contains('\0'))
            throwLaunchError(tool, QStringLiteral("an argument contains a NUL character"));
    }
    return command;
}

} // namespace portsmith
