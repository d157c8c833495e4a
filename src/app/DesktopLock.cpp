#include "app/DesktopLock.h"

#include "model/CollectorError.h"

#include <QDir>

namespace portsmith {

DesktopLock::DesktopLock(const QString& desktop) : m_file(std::make_unique<QLockFile>(lockFilePath(desktop)))
{
    // A run can take longer than any fixed age; only a dead owner makes the
    // lock stale.
    m_file->setStaleLockTime(0);
    if (m_file->tryLock(0))
        return;
    if (m_file->error() == QLockFile::LockFailedError)
        throw CollectorError::operationFailed(
            QStringLiteral("Another Portsmith run is writing to %1 right now; wait until it has finished and "
                           "generate again.")
                .arg(desktop));
    throw PlatformError(QStringLiteral("Could not create the lock file %1 on the Desktop.").arg(lockFilePath(desktop)));
}

QString DesktopLock::lockFilePath(const QString& desktop)
{
    return QDir(desktop).filePath(QStringLiteral(".Portsmith.lock"));
}

} // namespace portsmith
