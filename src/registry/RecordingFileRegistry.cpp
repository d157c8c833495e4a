#include "registry/RecordingFileRegistry.h"

#include "registry/RecordedRegistry.h"
#include "registry/RegistryTree.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace portsmith {

namespace {

// What tells one version of the file from the next: replacing gives a new
// file, rewriting a new time (nanoseconds) or size.
struct FileStamp {
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;
    bool exists = false;

    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
    std::error_code error;
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    FileStamp stamp;
    stamp.modified = std::filesystem::last_write_time(file, error);
    if (error)
        return {};
    stamp.size = std::filesystem::file_size(file, error);
    stamp.exists = !error;
    return stamp;
}

class RecordingFileRegistry final : public TreeRegistry {
public:
    explicit RecordingFileRegistry(QString path)
        : m_path(std::move(path)), m_stamp(stampOf(m_path)),
          m_tree(std::make_shared<const RegistryTreeEntry>(loadRecordedTree(m_path)))
    {
    }

    RegistryEntryHandle rootEntry() const override
    {
        const std::shared_ptr<const RegistryTreeEntry> tree = currentTree();
        return handleOf(*tree, tree);
    }

private:
    std::shared_ptr<const RegistryTreeEntry> currentTree() const
    {
        QMutexLocker lock(&m_mutex);
        const FileStamp now = stampOf(m_path);
        if (now.exists && !(now == m_stamp)) {
            try {
                m_tree = std::make_shared<const RegistryTreeEntry>(loadRecordedTree(m_path));
                m_stamp = now;
            } catch (const std::exception&) {
                // Tried again by the next scan; until then the last good version stands.
            }
        }
        return m_tree;
    }

    const QString m_path;
    mutable QMutex m_mutex;
    mutable FileStamp m_stamp;
    mutable std::shared_ptr<const RegistryTreeEntry> m_tree;
};

} // namespace

std::shared_ptr<const Registry> recordingFileRegistry(const QString& path)
{
    // Opening a pipe again would wait for a writer that is long gone.
    if (!QFileInfo(path).isFile())
        return loadRecordedRegistry(path);
    return std::make_shared<const RecordingFileRegistry>(path);
}

} // namespace portsmith
