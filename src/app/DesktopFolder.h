#pragma once

#include <QString>
#include <QStringList>

namespace portsmith {

// The Desktop as the platform names it: the first of its answers, or, when it
// knows none, the home folder with "Desktop" appended.
QString desktopFolderFrom(const QStringList& platformDesktops, const QString& homeFolder);

// The user's Desktop folder now. On Linux Qt reads the XDG user-dirs settings
// (XDG_CONFIG_HOME/user-dirs.dirs) and HOME on every call. Any thread.
QString currentDesktopFolder();

} // namespace portsmith
