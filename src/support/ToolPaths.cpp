#include "support/ToolPaths.h"

#include "portsmith/BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace portsmith {

namespace {

// Where the tool of that compiled-in path lies relative to `programFolder`,
// if it is there; the compiled-in path otherwise.
QString besideProgram(const QString& programFolder, const QString& compiledIn)
{
    const QString relativeFolder = settings::toolsFolderFromProgram();
    if (programFolder.isEmpty() || relativeFolder.isEmpty())
        return compiledIn;
    const QString candidate = QDir::cleanPath(
        QDir(programFolder).filePath(relativeFolder + QLatin1Char('/') + QFileInfo(compiledIn).fileName()));
    const QFileInfo tool(candidate);
    return tool.isFile() && tool.isExecutable() ? candidate : compiledIn;
}

} // namespace

ToolPaths ToolPaths::installed()
{
    // Without an application object there is no program folder to start from.
    return foundFrom(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

ToolPaths ToolPaths::foundFrom(const QString& programFolder)
{
    return {besideProgram(programFolder, settings::archiverPath()),
            besideProgram(programFolder, settings::propertyListToolPath()), settings::systemInfoToolPath(),
            settings::registryToolPath()};
}

} // namespace portsmith
