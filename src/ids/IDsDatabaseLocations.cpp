/*
 * Resolves a database's file name to a path on disk. standard() picks the folders; toolsFolder()
 * and localDatabaseURL() then work from those fields and look at the disk anew on each call, so a
 * copy stored by a download is found by the next call with nothing to refresh. The downloaded copy
 * wins over installed ones.
 */
#include "ids/IDsDatabaseLocations.h"

#include "model/CollectorError.h"
#include "portsmith/BuildSettings.h"
#include "support/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>

namespace portsmith {

namespace {

std::optional<QString> fileIn(const QString& folder, const QString& named)
{
    const QString path = QDir(folder).filePath(named);
    // A folder that bears the database's name does not count as a copy.
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

} // namespace

IDsDatabaseLocations IDsDatabaseLocations::standard()
{
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a user data folder there is no Tools folder, not a relative one.
    return IDsDatabaseLocations{
        userData.isEmpty() ? QString() : QDir(userData).filePath(QStringLiteral("Portsmith/Tools")),
        {settings::idsDataFolder(), QStringLiteral("/usr/share/misc"), QStringLiteral("/usr/share/hwdata")},
    };
}

QString IDsDatabaseLocations::toolsFolder() const
{
    if (toolsFolderPath.isEmpty())
        throw PlatformError(QStringLiteral("This user has no data folder to keep the downloaded ID databases in."));
    createFolder(toolsFolderPath);
    return toolsFolderPath;
}

std::optional<QString> IDsDatabaseLocations::localDatabaseURL(const QString& named) const
{
    try {
        // Tested first because toolsFolder() throws on an empty path; a user without a data folder
        // goes straight to the installed copies.
        if (!toolsFolderPath.isEmpty()) {
            if (auto downloaded = fileIn(toolsFolder(), named))
                return downloaded;
        }
    } catch (const std::exception&) {
        // No Tools folder: the installed copies still serve.
    }
    for (const QString& folder : installedFolders) {
        if (auto installed = fileIn(folder, named))
            return installed;
    }
    return std::nullopt;
}

} // namespace portsmith
