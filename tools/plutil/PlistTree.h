#pragma once

#include <QByteArray>

#include "plist/PlistHandle.h"

#include <plist/plist.h>

#include <memory>
#include <string>

namespace portsmith::plutil {

using portsmith::PlistHandle;

// A property list read from XML or binary bytes: its tree, or, when the
// bytes are no property list we can read faithfully, what is wrong.
struct ReadOutcome {
    PlistHandle root;
    std::string fault;
};

// The writing library's own reader is lenient and recursive (it takes broken
// XML, overflows its stack on deep binary nesting, and mistakes integers
// above 2^63-1 for negative ones), so it only sees bytes our strict reader
// has accepted.
ReadOutcome readPlistTree(const QByteArray& bytes);

// The tree as XML property-list text, checked to read back as one; `fault`
// says why not (a value the XML form cannot hold, such as a year before 1000).
struct XmlText {
    std::string text;
    std::string fault;
};

XmlText toXml(plist_t root);

} // namespace portsmith::plutil
