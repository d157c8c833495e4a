#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace portsmith::ditto {

struct ArchiveEntry {
    enum class Kind { Folder, File, Link };

    Kind kind = Kind::File;
    std::string name;       // path inside the archive; folders end in '/'
    std::string sourcePath; // where a file's bytes are read from
    std::string linkTarget; // a link's own text, never what it points to
    mode_t mode = 0;        // type and permission bits as on disk
    std::time_t modified = 0;
};

struct FolderListing {
    std::vector<ArchiveEntry> entries; // every folder before what it holds
    std::vector<std::string> skipped;  // paths left out, with the reason
};

// Names one file on disk regardless of the path used to reach it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The identity of a regular file at `path`, or none.
std::optional<FileIdentity> regularFileIdentity(const std::string& path);

// Lists the folder `source` under its own last path component, to any depth,
// children in byte order of their names. Symbolic links below it are listed
// as links and never entered or read through, so nothing outside the folder
// gets in. Hidden entries are kept. Devices, pipes and sockets are skipped, as
// is the file `leaveOut` (the archive itself, when it lies in the folder).
// Throws ArchiveFailure when the folder or an entry cannot be read.
FolderListing listFolder(const std::string& source, const std::optional<FileIdentity>& leaveOut);

} // namespace portsmith::ditto
