#include "app/DesktopLock.h"

#include "model/CollectorError.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portsmith {

namespace {

// Another run removes the lock file as it lets go, so a file opened just
// before that is no longer the one at the path; taking it again settles it.
// More rounds than that mean the path keeps changing under us.
constexpr int attemptsToTake = 8;

[[noreturn]] void failToCreate(const QByteArray& path, const QString& reason)
{
    throw PlatformError(
        QStringLiteral("Could not create the lock file %1 on the Desktop: %2.").arg(QFile::decodeName(path), reason));
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path still names the file open as `fd`.
bool pathNamesOpenFile(const QByteArray& path, int fd)
{
    struct stat open { };
    struct stat named { };
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && isSameFile(open, named);
}

// The lock file at `path`, opened and locked, or none when the path stopped
// naming it before the lock was taken. Never follows a link or waits on a
// FIFO planted in its place.
FileDescriptor lockedFileAt(const QByteArray& path, const QString& desktop)
{
    FileDescriptor file(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file.get() < 0)
        failToCreate(path, qt_error_string(errno));
    struct stat info { };
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        failToCreate(path, QStringLiteral("something other than a file is there"));
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            throw CollectorError::operationFailed(
                QStringLiteral("Another Portsmith run is writing to %1 right now; wait until it has finished and "
                               "generate again.")
                    .arg(desktop));
        failToCreate(path, qt_error_string(errno));
    }
    if (!pathNamesOpenFile(path, file.get()))
        return {};
    return file;
}

} // namespace

DesktopLock::DesktopLock(const QString& desktop) : m_path(QFile::encodeName(lockFilePath(desktop)))
{
    for (int attempt = 0; attempt < attemptsToTake && m_file.get() < 0; ++attempt)
        m_file = lockedFileAt(m_path, desktop);
    if (m_file.get() < 0)
        failToCreate(m_path, QStringLiteral("other programs keep replacing it"));
}

DesktopLock::~DesktopLock()
{
    // Removed while still held: a run that opened it meanwhile finds the
    // path changed once it gets the lock, and takes the new file instead.
    if (m_file.get() >= 0 && pathNamesOpenFile(m_path, m_file.get()))
        ::unlink(m_path.constData());
}

QString DesktopLock::lockFilePath(const QString& desktop)
{
    return QDir(desktop).filePath(QStringLiteral(".Portsmith.lock"));
}

} // namespace portsmith
