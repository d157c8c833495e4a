#include "ZipWriter.h"

#include "ArchiveFailure.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace fs = std::filesystem;

namespace portsmith::ditto {

namespace {

// A temporary file that is removed unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& destination)
    {
        const fs::path target(destination);
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw systemFailure("cannot create a file in the folder " + folder.string(), errno);
        ::close(fd);
        m_path = pattern;
    }
    ~TemporaryFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }

    void renameOver(const std::string& destination)
    {
        if (::rename(m_path.c_str(), destination.c_str()) != 0)
            throw systemFailure("cannot move the archive into place at " + destination, errno);
        m_path.clear();
    }

private:
    std::string m_path;
};

std::string zipError(zip_t* archive)
{
    return zip_strerror(archive);
}

// Exact modification time in UTC beside the two-second local DOS time: the
// extended-timestamp field, holding only the modification time.
void addExactTime(zip_t* archive, zip_uint64_t index, std::time_t modified)
{
    if (modified < 0 || modified > std::numeric_limits<std::int32_t>::max())
        return;
    const auto seconds = std::uint32_t(modified);
    const std::array<zip_uint8_t, 5> field = {0x01, zip_uint8_t(seconds), zip_uint8_t(seconds >> 8),
                                              zip_uint8_t(seconds >> 16), zip_uint8_t(seconds >> 24)};
    zip_file_extra_field_set(archive, index, 0x5455, ZIP_EXTRA_FIELD_NEW, field.data(), zip_uint16_t(field.size()),
                             ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

zip_int64_t addFolder(zip_t* archive, const ArchiveEntry& entry)
{
    std::string name = entry.name;
    name.pop_back(); // zip_dir_add adds the slash itself
    return zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_GUESS);
}

// Adds `source` under the entry's name; the archive owns the source once added.
zip_int64_t addSource(zip_t* archive, const ArchiveEntry& entry, zip_source_t* source, zip_int32_t method)
{
    if (!source)
        return -1;
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        return -1;
    }
    if (zip_set_file_compression(archive, zip_uint64_t(index), method, 0) != 0)
        return -1;
    return index;
}

zip_int64_t addFile(zip_t* archive, const ArchiveEntry& entry)
{
    return addSource(archive, entry, zip_source_file(archive, entry.sourcePath.c_str(), 0, -1), ZIP_CM_DEFLATE);
}

zip_int64_t addLink(zip_t* archive, const ArchiveEntry& entry)
{
    zip_source_t* source = zip_source_buffer(archive, entry.linkTarget.data(), entry.linkTarget.size(), 0);
    return addSource(archive, entry, source, ZIP_CM_STORE);
}

void addEntry(zip_t* archive, const ArchiveEntry& entry)
{
    zip_int64_t index = -1;
    switch (entry.kind) {
    case ArchiveEntry::Kind::Folder:
        index = addFolder(archive, entry);
        break;
    case ArchiveEntry::Kind::File:
        index = addFile(archive, entry);
        break;
    case ArchiveEntry::Kind::Link:
        index = addLink(archive, entry);
        break;
    }
    if (index < 0)
        throw ArchiveFailure("cannot add " + entry.name + " to the archive: " + zipError(archive));
    // Unix mode in the high half; the low byte carries the DOS folder flag.
    zip_uint32_t attributes = zip_uint32_t(entry.mode) << 16;
    if (entry.kind == ArchiveEntry::Kind::Folder)
        attributes |= 0x10;
    if (zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, attributes) != 0
        || zip_file_set_mtime(archive, zip_uint64_t(index), entry.modified, 0) != 0)
        throw ArchiveFailure("cannot record the attributes of " + entry.name + ": " + zipError(archive));
    addExactTime(archive, zip_uint64_t(index), entry.modified);
}

[[noreturn]] void failStart(zip_error_t& error, const std::string& path)
{
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ArchiveFailure("cannot start the archive " + path + ": " + reason);
}

// The finished archive in `buffer`, written over the file at `path`.
void writeOut(zip_source_t* buffer, const std::string& path)
{
    zip_stat_t size;
    zip_stat_init(&size);
    if (zip_source_stat(buffer, &size) != 0 || !(size.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) != 0)
        throw ArchiveFailure("cannot write the archive: it was not kept in memory");
    std::string bytes(size_t(size.size), '\0');
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    if (got != zip_int64_t(bytes.size()))
        throw ArchiveFailure("cannot write the archive: it was not kept in memory");
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw systemFailure("cannot write the archive " + path, errno);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            ::close(fd);
            throw systemFailure("cannot write the archive " + path, error);
        }
        written += size_t(count);
    }
    if (::close(fd) != 0)
        throw systemFailure("cannot write the archive " + path, errno);
}

// The archive is made in memory and written out here: libzip writes files
// through a temporary one of its own, named from the crypto library's
// random source, whose start costs more than packing a work folder.
void writeZip(const std::string& path, const std::vector<ArchiveEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        failStart(error, path);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        failStart(error, path);
    }
    zip_error_fini(&error);
    // Kept past zip_close, which would free it.
    zip_source_keep(buffer);
    try {
        for (const ArchiveEntry& entry : entries)
            addEntry(archive, entry);
    } catch (...) {
        zip_discard(archive);
        zip_source_free(buffer);
        throw;
    }
    // Closing reads every file and writes the archive.
    if (zip_close(archive) != 0) {
        const std::string reason = zipError(archive);
        zip_discard(archive);
        zip_source_free(buffer);
        throw ArchiveFailure("cannot write the archive: " + reason);
    }
    try {
        writeOut(buffer, path);
    } catch (...) {
        zip_source_free(buffer);
        throw;
    }
    zip_source_free(buffer);
}

// Reads the written archive back: a write that failed late (a full disk)
// must not pass for a finished archive.
void checkWritten(const std::string& path, size_t expectedEntries)
{
    int errorCode = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ArchiveFailure("the written archive " + path + " cannot be read back: " + reason);
    }
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    zip_discard(archive);
    if (entries < 0 || size_t(entries) != expectedEntries)
        throw ArchiveFailure("the written archive " + path + " does not hold every entry");
}

// Flushes the finished archive to disk and gives it the mode of a newly
// created file, before it becomes visible under its real name.
void finishFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw systemFailure("cannot reopen the archive " + path, errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool done = ::fsync(fd) == 0 && ::fchmod(fd, 0666 & ~mask) == 0;
    const int error = errno;
    ::close(fd);
    if (!done)
        throw systemFailure("cannot finish the archive " + path, error);
}

} // namespace

void writeZipAtomically(const std::string& destination, const std::vector<ArchiveEntry>& entries)
{
    struct stat info { };
    if (::stat(destination.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw ArchiveFailure("cannot write the archive to " + destination + ": it is a folder");
    TemporaryFile temporary(destination);
    writeZip(temporary.path(), entries);
    finishFile(temporary.path());
    checkWritten(temporary.path(), entries.size());
    temporary.renameOver(destination);
}

} // namespace portsmith::ditto
