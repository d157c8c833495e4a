#pragma once

#include <string_view>

namespace portsmith::plutil {

// The text forms of the scalar values of an XML property list. Each takes the
// element's decoded content; white space around numbers and dates is allowed.

// Decimal or 0x-hexadecimal, optionally signed, from -2^63 to 2^64-1.
bool isIntegerText(std::string_view text);
// What strtod reads in full, including "nan", "inf" and "+infinity".
bool isRealText(std::string_view text);
// "YYYY-MM-DDTHH:MM:SSZ" naming a real day and time.
bool isDateText(std::string_view text);
// Padded base64; white space anywhere is ignored.
bool isBase64Text(std::string_view text);

} // namespace portsmith::plutil
