#include "registry/FileWatchHotplugMonitor.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

namespace portsmith {

namespace {

// One version of the file: a replacement brings a new inode, a rewrite a new
// time or size. Nanoseconds, so two writes within a second differ.
struct FileVersion {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileVersion&) const = default;
};

FileVersion versionOf(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {true,
            status.st_dev,
            status.st_ino,
            status.st_size,
            qint64(status.st_mtim.tv_sec),
            qint64(status.st_mtim.tv_nsec)};
}

class FileWatchHotplugMonitor final : public HotplugMonitor {
public:
    explicit FileWatchHotplugMonitor(QString path)
        : m_path(QFileInfo(path).absoluteFilePath()), m_folder(QFileInfo(m_path).absolutePath())
    {
    }

protected:
    void begin() override
    {
        m_version = versionOf(m_path);
        // The folder's watch sees the file renamed into place; the file's own
        // watch sees it rewritten, and is lost when the file is replaced.
        m_watcher.addPath(m_folder);
        watchFile();
        QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher, [this] { check(); });
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher, [this] { check(); });
    }

private:
    void watchFile()
    {
        if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
            m_watcher.addPath(m_path);
    }

    void check()
    {
        const FileVersion now = versionOf(m_path);
        // A replaced file is a new one; the old watch may still follow the old.
        if (now.inode != m_version.inode || now.device != m_version.device)
            m_watcher.removePath(m_path);
        watchFile();
        if (now == m_version)
            return;
        m_version = now;
        if (now.exists)
            reportChange();
    }

    const QString m_path;
    const QString m_folder;
    QFileSystemWatcher m_watcher;
    FileVersion m_version;
};

} // namespace

std::unique_ptr<HotplugMonitor> fileWatchHotplugMonitor(const QString& path)
{
    return std::make_unique<FileWatchHotplugMonitor>(path);
}

} // namespace portsmith
