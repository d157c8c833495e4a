#pragma once

#include <QString>

namespace portsmith {

// The text as one line: line breaks, tabs and other control characters
// become spaces. For text from files and users that goes into a line of a
// log, a report or a listing, where a line break would start a line of its own.
QString oneLineText(const QString& text);

} // namespace portsmith
