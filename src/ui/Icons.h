#pragma once

#include <QIcon>
#include <QString>

namespace portsmith {

// The icon of the desktop's theme with that freedesktop name, else our own
// small one of the same name from the resources.
QIcon themeIcon(const QString& freedesktopName);

// The application's icon: ours from the resources, else the theme's
// "portsmith", else the application's window icon; null without any.
QIcon applicationIcon();

} // namespace portsmith
