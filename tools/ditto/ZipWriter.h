#pragma once

#include "FolderListing.h"

#include <string>
#include <vector>

namespace portsmith::ditto {

// Writes `entries` as a deflated ZIP to `destination`: first to a temporary
// file in the same folder, then renamed over `destination`, so the path holds
// either its old content or the complete new archive. Unix modes, link
// entries and modification times are kept. On failure the temporary file is
// removed, `destination` is untouched, and ArchiveFailure is thrown.
// The entries must stay alive until the call returns.
void writeZipAtomically(const std::string& destination, const std::vector<ArchiveEntry>& entries);

} // namespace portsmith::ditto
