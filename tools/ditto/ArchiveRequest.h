#pragma once

#include <optional>
#include <string>
#include <vector>

namespace portsmith::ditto {

// What the command line asks for: pack `source` into the ZIP `destination`.
struct ArchiveRequest {
    std::string source;
    std::string destination;
};

// Only the one form the program is run with is accepted, in this order:
//   -c -k --sequesterRsrc --keepParent SRC DST
// Anything else gives none.
std::optional<ArchiveRequest> parseArguments(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace portsmith::ditto
