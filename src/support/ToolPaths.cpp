#include "support/ToolPaths.h"

#include "portsmith/BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace portsmith {

namespace {

// The tool of that compiled-in path in `toolsFolder`, if it is there; the
// compiled-in path otherwise, and always where the system's tools are used.
QString inToolsFolder(const QString& toolsFolder, const QString& compiledIn)
{
    if (toolsFolder.isEmpty() || settings::toolsFolderFromProgram().isEmpty())
        return compiledIn;
    const QFileInfo tool(QDir::cleanPath(QDir(toolsFolder).filePath(QFileInfo(compiledIn).fileName())));
    return tool.isFile() && tool.isExecutable() ? tool.filePath() : compiledIn;
}

} // namespace

ToolPaths ToolPaths::installed()
{
    // Without an application object there is no program folder to start from.
    return foundFrom(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

ToolPaths ToolPaths::foundFrom(const QString& programFolder)
{
    const QString relativeFolder = settings::toolsFolderFromProgram();
    return foundInToolsFolder(
        programFolder.isEmpty() || relativeFolder.isEmpty() ? QString() : QDir(programFolder).filePath(relativeFolder));
}

ToolPaths ToolPaths::foundInToolsFolder(const QString& toolsFolder)
{
    return {inToolsFolder(toolsFolder, settings::archiverPath()),
            inToolsFolder(toolsFolder, settings::propertyListToolPath()), settings::systemInfoToolPath(),
            settings::registryToolPath()};
}

} // namespace portsmith
