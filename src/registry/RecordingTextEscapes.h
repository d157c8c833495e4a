#pragma once

#include "plist/PropertyValue.h"

#include <QString>

namespace portsmith {

// How a recording keeps text that XML cannot hold as it is (control
// characters other than tab and line feed, carriage returns, NUL, U+FFFE,
// U+FFFF, lone surrogates, a leading byte-order mark, which readers take for
// the encoding's): when any text of a recording needs it, the
// recording says so under recordingEscapesKey() in its top entry, and every
// text in it, keys included, is written escaped: such a character as
// \u{HHHH} (its UTF-16 code unit), a backslash as \\. A reader decodes the
// texts only of a recording that says so, so other recordings read as they
// always did.

// The key of the top entry that marks an escaped recording.
QString recordingEscapesKey();

// Whether XML holds the text as it is.
bool xmlHoldsAsIs(const QString& text);

QString escapedRecordingText(const QString& text);
// The text back; a backslash that starts no escape stays as it is.
QString unescapedRecordingText(const QString& text);

// The value with every text in it, dictionary keys included, decoded.
PropertyValue unescapedRecordingValue(const PropertyValue& value);

} // namespace portsmith
