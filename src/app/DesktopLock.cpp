#include "app/DesktopLock.h"

#include "model/CollectorError.h"

#include <QDir>
#include <QFile>

namespace portsmith {

namespace {

// The lock file gives no reason of its own; a plain file opened in its place
// gets the system's words for it (a read-only or full Desktop, say).
QString whyNotCreatable(const QString& path)
{
    QFile probe(path);
    const bool existed = probe.exists();
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
        return probe.errorString();
    probe.close();
    if (!existed)
        probe.remove();
    return QStringLiteral("the lock could not be taken");
}

} // namespace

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
    const QString path = lockFilePath(desktop);
    throw PlatformError(
        QStringLiteral("Could not create the lock file %1 on the Desktop: %2.").arg(path, whyNotCreatable(path)));
}

QString DesktopLock::lockFilePath(const QString& desktop)
{
    return QDir(desktop).filePath(QStringLiteral(".Portsmith.lock"));
}

} // namespace portsmith
