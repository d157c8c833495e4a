#pragma once

#include <plist/plist.h>

#include <memory>
#include <string>
#include <string_view>

namespace portsmith::plutil {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// Nesting beyond this is refused before any recursive code sees it.
constexpr int maximumNesting = 512;

// A property list read from XML or binary bytes: its tree, or, when the
// bytes are no property list we can read faithfully, what is wrong.
struct ReadOutcome {
    PlistHandle root;
    std::string fault;
};

ReadOutcome readPropertyList(std::string_view bytes);

// The tree as XML property-list text, checked to read back as one; `fault`
// says why not (a value the XML form cannot hold, such as a year before 1000).
struct XmlText {
    std::string text;
    std::string fault;
};

XmlText toXml(plist_t root);

} // namespace portsmith::plutil
