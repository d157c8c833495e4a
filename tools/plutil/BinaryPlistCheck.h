#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace portsmith::plutil {

// Checks the frame of a binary property list ("bplist00") before the reader
// sees it: the trailer and offset table, each reachable object's type, extent
// and references, strings the XML form can keep, and a value tree without
// cycles, no deeper than `maxDepth` and, counting shared objects at every use,
// of a size memory holds. Works without recursion. Returns what is wrong, or
// nothing.
std::optional<std::string> binaryPlistFault(std::string_view bytes, int maxDepth);

} // namespace portsmith::plutil
