/*
 * Checks the command line against one fixed form and takes the two paths from it, or gives nothing
 * back.
 */
#include "ArchiveRequest.h"

#include <array>

namespace portsmith::ditto {

std::optional<ArchiveRequest> parseArguments(const std::vector<std::string>& arguments)
{
    static const std::array<std::string, 4> options = {"-c", "-k", "--sequesterRsrc", "--keepParent"};
    // Four options and two paths make six arguments, without the program's name, so indexes 4 and
    // 5 exist below.
    if (arguments.size() != options.size() + 2)
        return std::nullopt;
    for (size_t i = 0; i < options.size(); ++i) {
        if (arguments[i] != options[i])
            return std::nullopt;
    }
    ArchiveRequest request{arguments[4], arguments[5]};
    if (request.source.empty() || request.destination.empty())
        return std::nullopt;
    return request;
}

std::string usageText()
{
    return "usage: ditto -c -k --sequesterRsrc --keepParent SRC DST\n"
           "Packs the folder SRC, as the one top-level folder, into the ZIP archive DST.\n";
}

} // namespace portsmith::ditto
