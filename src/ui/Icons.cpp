#include "ui/Icons.h"

#include <QApplication>
#include <QFile>

namespace portsmith {

namespace {

constexpr int applicationIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

} // namespace

QIcon themeIcon(const QString& freedesktopName)
{
    return QIcon::fromTheme(freedesktopName, QIcon(QStringLiteral(":/portsmith/ui/%1.png").arg(freedesktopName)));
}

QIcon applicationIcon()
{
    QIcon icon;
    for (int size : applicationIconSizes) {
        const QString file = QStringLiteral(":/portsmith/icons/%1/portsmith.png").arg(size);
        if (QFile::exists(file))
            icon.addFile(file, QSize(size, size));
    }
    if (!icon.isNull())
        return icon;
    icon = QIcon::fromTheme(QStringLiteral("portsmith"));
    if (!icon.isNull())
        return icon;
    return QApplication::windowIcon();
}

} // namespace portsmith
