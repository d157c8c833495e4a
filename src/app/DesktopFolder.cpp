/*
 * Picks the first non-empty platform answer, so an empty string followed by "/home/u/Desk" gives
 * "/home/u/Desk"; with none, it builds "Desktop" below the home folder.
 */
#include "app/DesktopFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace portsmith {

QString desktopFolderFrom(const QStringList& platformDesktops, const QString& homeFolder)
{
    for (const QString& candidate : platformDesktops) {
        if (!candidate.isEmpty())
            return candidate;
    }
    return QDir(homeFolder).filePath(QStringLiteral("Desktop"));
}

QString currentDesktopFolder()
{
    return desktopFolderFrom(QStandardPaths::standardLocations(QStandardPaths::DesktopLocation), QDir::homePath());
}

} // namespace portsmith
