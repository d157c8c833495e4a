#include "ui/Icons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace portsmith {

namespace {

constexpr int applicationIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// One image file per size, each read only when a pixmap of about its size
// is asked for: Qt's own engine decodes every file as it is added, which for
// the large sizes costs a good part of the window's start.
class SizedFilesIconEngine final : public QIconEngine {
public:
    explicit SizedFilesIconEngine(QMap<int, QString> files)
        : m_files(std::move(files)), m_pixmaps(std::make_shared<QMap<int, QPixmap>>())
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        if (m_files.isEmpty() || size.isEmpty())
            return {};
        const int side = fileSideFor(size);
        QPixmap& read = (*m_pixmaps)[side];
        if (read.isNull())
            read.load(m_files.value(side));
        if (read.isNull() || read.size() == size)
            return read;
        return read.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = m_files.isEmpty() ? 0 : std::min(fileSideFor(size), std::min(size.width(), size.height()));
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : m_files.keys())
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine* clone() const override { return new SizedFilesIconEngine(*this); }
    QString key() const override { return QStringLiteral("SizedFilesIconEngine"); }

private:
    // The smallest file at least as large as asked, else the largest.
    int fileSideFor(const QSize& size) const
    {
        const auto fits = m_files.lowerBound(std::max(size.width(), size.height()));
        return fits != m_files.cend() ? fits.key() : m_files.lastKey();
    }

    QMap<int, QString> m_files;
    // Shared by the copies QIcon makes, so a file is read once.
    std::shared_ptr<QMap<int, QPixmap>> m_pixmaps;
};

} // namespace

QIcon themeIcon(const QString& freedesktopName)
{
    // Our stand-ins are rendered at 32 pixels (src/ui/CMakeLists.txt).
    const QString ownFile = QStringLiteral(":/portsmith/ui/%1.png").arg(freedesktopName);
    const QIcon own = QFile::exists(ownFile) ? QIcon(new SizedFilesIconEngine({{32, ownFile}})) : QIcon();
    return QIcon::fromTheme(freedesktopName, own);
}

QIcon applicationIcon()
{
    QMap<int, QString> files;
    for (int size : applicationIconSizes) {
        const QString file = QStringLiteral(":/portsmith/icons/%1/portsmith.png").arg(size);
        if (QFile::exists(file))
            files.insert(size, file);
    }
    if (!files.isEmpty())
        return QIcon(new SizedFilesIconEngine(std::move(files)));
    QIcon icon = QIcon::fromTheme(QStringLiteral("portsmith"));
    if (!icon.isNull())
        return icon;
    return QApplication::windowIcon();
}

} // namespace portsmith
