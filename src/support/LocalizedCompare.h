#pragma once

#include <QString>

namespace portsmith {

// The ordering a file browser uses for names, through ICU collation in the
// user's locale: case-insensitive, runs of digits compared by numeric value
// (HS2 before HS10). Negative, zero or positive like strcmp. Equal names
// compare 0, so stable sorts keep their order. Safe on any thread.
int localizedStandardCompare(const QString& left, const QString& right);

// For std::stable_sort and friends.
inline bool localizedStandardLess(const QString& left, const QString& right)
{
    return localizedStandardCompare(left, right) < 0;
}

} // namespace portsmith
