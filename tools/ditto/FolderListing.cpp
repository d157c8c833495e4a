/*
 * Walks a folder and lists what goes into an archive, under names that start with the folder's
 * own. `listFolder` checks the source and hands it to `Lister`, whose two adding methods call each
 * other down the tree. A fault throws and ends the listing, while special files and the archive
 * itself are noted as skipped.
 */
#include "FolderListing.h"

#include "ArchiveFailure.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace portsmith::ditto {

namespace {

// "a/b/" ends in an empty file name, so the step to the parent gives "b". The root has no name at
// all and is refused.
std::string topFolderName(const std::string& source)
{
    fs::path path = fs::absolute(fs::path(source)).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        throw ArchiveFailure("cannot archive " + source + ": it has no folder name to keep");
    return name;
}

std::vector<std::string> sortedChildNames(const std::string& folder)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    std::vector<std::string> names;
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    // A failed step also ends the loop, so a folder read halfway is told from a complete one only
    // here.
    if (error)
        throw ArchiveFailure("cannot read the folder " + folder + ": " + error.message());
    // Directory order is arbitrary; sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void requireReadable(const std::string& path)
{
    // Opened just as a trial, so an unreadable file stops the work during listing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw systemFailure("cannot read " + path, errno);
    ::close(fd);
}

std::string linkText(const std::string& path, const struct stat& info)
{
    // `readlink` cuts long text without a word, so a full buffer may mean a loss. The extra byte
    // lets a 5-byte link fit with length 5 < 6; a reported size of 0 starts at 1 byte and doubles.
    std::string text(size_t(std::max<off_t>(info.st_size, 0)) + 1, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
        if (length < 0)
            throw systemFailure("cannot read the link " + path, errno);
        if (size_t(length) < text.size()) {
            text.resize(size_t(length));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

bool sameFile(const struct stat& info, const std::optional<FileIdentity>& other)
{
    // An inode number is unique only within its device, so both must match.
    return other && info.st_dev == other->device && info.st_ino == other->inode;
}

class Lister {
public:
    explicit Lister(std::optional<FileIdentity> leaveOut) : m_leaveOut(leaveOut) { }

    void addFolder(const std::string& diskPath, const std::string& name, const struct stat& info)
    {
        // The folder's entry goes in before those of its children.
        m_listing.entries.push_back({ArchiveEntry::Kind::Folder, name + "/", {}, {}, info.st_mode, info.st_mtime});
        for (const std::string& child : sortedChildNames(diskPath))
            addChild(diskPath + "/" + child, name + "/" + child);
    }

    // Moves the listing out, so call it once, at the end.
    FolderListing take() { return std::move(m_listing); }

private:
    void addChild(const std::string& diskPath, const std::string& name)
    {
        struct stat info { };
        // `lstat` describes a link itself, so links are not followed and cannot lead the walk in
        // circles.
        if (::lstat(diskPath.c_str(), &info) != 0)
            throw systemFailure("cannot read " + diskPath, errno);
        if (S_ISDIR(info.st_mode)) {
            addFolder(diskPath, name, info);
        } else if (S_ISLNK(info.st_mode)) {
            m_listing.entries.push_back(
                {ArchiveEntry::Kind::Link, name, {}, linkText(diskPath, info), info.st_mode, info.st_mtime});
        } else if (!S_ISREG(info.st_mode)) {
            m_listing.skipped.push_back(diskPath + " (not a file, folder or link)");
        } else if (sameFile(info, m_leaveOut)) {
            m_listing.skipped.push_back(diskPath + " (the archive being written)");
        } else {
            requireReadable(diskPath);
            m_listing.entries.push_back({ArchiveEntry::Kind::File, name, diskPath, {}, info.st_mode, info.st_mtime});
        }
    }

    std::optional<FileIdentity> m_leaveOut;
    FolderListing m_listing;
};

} // namespace

std::optional<FileIdentity> regularFileIdentity(const std::string& path)
{
    // `stat` follows links here. A path where nothing exists yet gives none, and then no file is
    // left out.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

FolderListing listFolder(const std::string& source, const std::optional<FileIdentity>& leaveOut)
{
    const std::string name = topFolderName(source);
    // The folder itself may be reached through a link: naming it is the
    // caller's choice. Only links found inside it are kept as links.
    struct stat info { };
    if (::stat(source.c_str(), &info) != 0)
        throw systemFailure("cannot read " + source, errno);
    if (!S_ISDIR(info.st_mode))
        throw ArchiveFailure("cannot archive " + source + ": it is not a folder");
    Lister lister(leaveOut);
    lister.addFolder(source, name, info);
    return lister.take();
}

} // namespace portsmith::ditto
