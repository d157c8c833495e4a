// Stand-in for the system archiver: packs one folder, as the single top-level
// folder of the archive, into a ZIP file.

#include "ArchiveFailure.h"
#include "ArchiveRequest.h"
#include "FolderListing.h"
#include "ZipWriter.h"

#include <csignal>
#include <iostream>

using namespace portsmith::ditto;

int main(int argc, char** argv)
{
    // A file-size limit must end in a failed write we can clean up after, not
    // in a killed process that leaves its temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto request = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!request) {
        std::cerr << usageText();
        return 2;
    }
    try {
        const FolderListing listing = listFolder(request->source, regularFileIdentity(request->destination));
        for (const std::string& skipped : listing.skipped)
            std::cerr << "ditto: left out " << skipped << "\n";
        writeZipAtomically(request->destination, listing.entries);
    } catch (const ArchiveFailure& failure) {
        std::cerr << "ditto: " << failure.what() << "\n";
        return 1;
    } catch (const std::exception& failure) {
        std::cerr << "ditto: unexpected failure: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
