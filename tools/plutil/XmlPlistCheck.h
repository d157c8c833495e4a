#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace portsmith::plutil {

// The XML reader we hand property lists to accepts a lot that is broken
// (a missing end, a second root, bad numbers, truncated base64) and recurses
// on nesting. This pass decides first, without recursion, whether `document`
// is a well-formed XML property list: UTF-8, one value inside <plist>, known
// elements in their places, values that parse, and nesting no deeper than
// `maxDepth`. Returns what is wrong, "line N: ...", or nothing.
std::optional<std::string> xmlPlistFault(std::string_view document, int maxDepth);

} // namespace portsmith::plutil
