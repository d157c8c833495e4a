#include "support/FileOps.h"

#include "model/CollectorError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace portsmith {

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

void writeTextFileAtomically(const QString& path, const QString& text)
{
    writeFileAtomically(path, text.toUtf8());
}

void createFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists() || info.isSymLink())
        throw PlatformError(QStringLiteral("Could not create the folder %1: a file is in the way.").arg(path));
    if (!QDir().mkpath(path))
        throw PlatformError(
            QStringLiteral("Could not create the folder %1: permission denied or the disk is not writable.").arg(path));
}

void removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    bool removed = false;
    if (info.isDir() && !info.isSymLink())
        removed = QDir(path).removeRecursively();
    else
        removed = QFile::remove(path);
    if (!removed)
        throw PlatformError(QStringLiteral("Could not remove %1: permission denied or the item is in use.").arg(path));
}

} // namespace portsmith
