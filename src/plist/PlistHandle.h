#pragma once

#include <plist/plist.h>

#include <memory>
#include <type_traits>

namespace portsmith {

// Owns a libplist node tree; releasing the handle frees the whole tree.
struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

} // namespace portsmith
