#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace portsmith {

// Where the ID databases are kept and found: the Tools folder holds the
// downloaded copies; read-only installed copies stand in until the first
// download.
struct IDsDatabaseLocations {
    QString toolsFolderPath; // empty: none, so nothing can be downloaded
    // Searched in order after the Tools folder: the program's own copies
    // first, then the system's.
    QStringList installedFolders;

    // Portsmith/Tools in the user's data folder (the XDG data home on Linux,
    // Application Support on macOS); the program's data folder; the system's
    // /usr/share/misc and /usr/share/hwdata.
    static IDsDatabaseLocations standard();

    // The Tools folder, created with any missing parents; throws a
    // PlatformError when it cannot be.
    QString toolsFolder() const;

    // The copy to read: the downloaded one, else the first installed one;
    // none when there is neither.
    std::optional<QString> localDatabaseURL(const QString& named) const;
};

} // namespace portsmith
