/*
 * Decides whether a piece of text is a well-formed integer, real, date or base64 value, answering
 * yes or no without handing back the parsed value. The checks keep no state between calls.
 * Integers, reals and dates may have blanks around them but not inside; base64 may have them
 * anywhere.
 */
#include "PlistValueSyntax.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace portsmith::plutil {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A letter is a digit only if the base reaches it: 'a' is 10 in base 16 but -1 in base 10.
int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The magnitude of unsigned digits, or false when it is empty, not digits or
// beyond 64 bits.
bool parseMagnitude(std::string_view digits, int base, std::uint64_t& magnitude)
{
    if (digits.empty())
        return false;
    magnitude = 0;
    for (char c : digits) {
        const int digit = digitValue(c, base);
        // Tests before multiplying, so nothing wraps. After 1844674407370955161 in base 10, a 5
        // still fits and gives UINT64_MAX, while a 6 fails.
        if (digit < 0 || magnitude > (UINT64_MAX - static_cast<unsigned>(digit)) / static_cast<unsigned>(base))
            return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return true;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be known to be 1 to 12, since it indexes the table.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The number in text[at, at+width), all decimal digits, or -1.
int fixedNumber(std::string_view text, std::size_t at, std::size_t width)
{
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool isBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

bool isIntegerText(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is not taken as a prefix and then fails as decimal, at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    if (!parseMagnitude(text, base, magnitude))
        return false;
    // Positive values may use all 64 bits, negative ones reach down to -2^63: -9223372036854775808
    // passes and -9223372036854775809 does not.
    return !negative || magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1;
}

bool isRealText(std::string_view text)
{
    const std::string number(trimmed(text));
    if (number.empty())
        return false;
    char* end = nullptr;
    // The copy gives strtod the terminating NUL it needs. It must consume the whole text: "12abc"
    // stops after 2 of 5 characters and fails.
    std::strtod(number.c_str(), &end);
    // Too large or too small to hold still reads as infinity or zero.
    return end == number.c_str() + number.size();
}

bool isDateText(std::string_view text)
{
    text = trimmed(text);
    // The length is tested first, which makes the fixed positions here and in fixedNumber valid.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != 'Z')
        return false;
    const int year = fixedNumber(text, 0, 4);
    const int month = fixedNumber(text, 5, 2);
    const int day = fixedNumber(text, 8, 2);
    const int hour = fixedNumber(text, 11, 2);
    const int minute = fixedNumber(text, 14, 2);
    const int second = fixedNumber(text, 17, 2);
    // A field with a non-digit arrives as -1 and fails these range tests. The month is settled
    // here, before daysInMonth uses it.
    if (year < 0 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= daysInMonth(year, month) && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0
        && second < 60;
}

bool isBase64Text(std::string_view text)
{
    std::size_t letters = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (isSpace(c))
            continue;
        if (c == '=') {
            ++padding;
        } else if (!isBase64Letter(c) || padding > 0) {
            return false;
        } else {
            ++letters;
        }
    }
    // "TWE=" has 3 letters and 1 padding sign and passes; "A===" also adds up to 4 but has too
    // much padding. Empty text passes.
    return padding <= 2 && (letters + padding) % 4 == 0;
}

} // namespace portsmith::plutil
