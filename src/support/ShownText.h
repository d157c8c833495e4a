#pragma once

#include <QString>

namespace portsmith {

// The text as a line of `portsmith list`, of the report or of a message may
// show it: characters that would act rather than show are written as
// escapes, so a name cannot move to a new line, retitle or recolour a
// terminal, or turn text around. Line feed, carriage return and tab become
// \n, \r and \t; other C0 and C1 controls and DEL \xHH; line and paragraph
// separators, direction marks and overrides, the byte-order mark, U+FFFE,
// U+FFFF and lone surrogates \u{HHHH}; the backslash itself \\, so every
// escape reads one way. Everything else is kept.
QString shownText(const QString& text);

} // namespace portsmith
