#include "support/FileOps.h"

#include "model/CollectorError.h"

#include "support/FileDescriptor.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portsmith {

namespace {

[[noreturn]] void failWrite(const QString& path, const QString& reason)
{
    throw PlatformError(QStringLiteral("Could not write %1: %2").arg(path, reason));
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::generic_category().message(error).c_str());
}

// A new file beside `target`, created with the mode a new file gets (the
// kernel applies the umask) and a name no other writer holds.
FileDescriptor createBeside(const QByteArray& target, QByteArray& temporary)
{
    for (;;) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return FileDescriptor(fd);
    }
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t got = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failWrite(path, systemReason(errno));
        written += got;
    }
}

} // namespace

void writeWorkFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    FileDescriptor file = createBeside(target, temporary);
    if (file.get() < 0)
        failWrite(path, systemReason(errno));
    try {
        struct stat existing { };
        if (::stat(target.constData(), &existing) == 0 && ::fchmod(file.get(), existing.st_mode & 07777) != 0)
            failWrite(path, systemReason(errno));
        writeAll(file.get(), bytes, path);
        // A file system may only say at close that the data had no room.
        if (::close(file.release()) != 0)
            failWrite(path, systemReason(errno));
        if (::rename(temporary.constData(), target.constData()) != 0)
            failWrite(path, systemReason(errno));
    } catch (...) {
        ::unlink(temporary.constData());
        throw;
    }
}

void writeWorkTextFile(const QString& path, const QString& text)
{
    writeWorkFile(path, text.toUtf8());
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered: the bytes go out in this function's writes, not in a flush
    // that would report a short write with no reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failWrite(path, file.errorString());
    // A write that runs into a full disk first comes back short, with no
    // error; the next one fails with the system's reason, so the rest is
    // written on until all is written or a write fails.
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 got = file.write(bytes.constData() + written, bytes.size() - written);
        if (got <= 0)
            failWrite(path, file.errorString());
        written += got;
    }
    // commit() may report success after its own final flush failed (a full
    // disk), so the buffer is flushed here, where a failure still shows.
    if (!file.flush())
        failWrite(path, file.errorString());
    const bool committed = file.commit();
    if (!committed || file.error() != QFileDevice::NoError)
        failWrite(path, file.errorString());
    if (QFileInfo(path).size() != bytes.size())
        failWrite(path, QStringLiteral("the file on disk is shorter than what was written."));
}

void writeTextFileAtomically(const QString& path, const QString& text)
{
    writeFileAtomically(path, text.toUtf8());
}

void writeIntoStream(const QString& path, const QByteArray& bytes)
{
    const FileDescriptor stream(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (stream.get() < 0)
        failWrite(path, systemReason(errno));
    writeAll(stream.get(), bytes, path);
}

void createFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return;
    if (info.exists() || info.isSymLink())
        throw PlatformError(QStringLiteral("Could not create the folder %1: a file is in the way.").arg(path));
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw PlatformError(QStringLiteral("Could not create the folder %1: %2.")
                                .arg(path, QString::fromLocal8Bit(error.message().c_str())));
}

void removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    if (!info.isDir() || info.isSymLink()) {
        QFile file(path);
        if (!file.remove())
            throw PlatformError(QStringLiteral("Could not remove %1: %2").arg(path, file.errorString()));
        return;
    }
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw PlatformError(
            QStringLiteral("Could not remove %1: %2.").arg(path, QString::fromLocal8Bit(error.message().c_str())));
}

} // namespace portsmith
