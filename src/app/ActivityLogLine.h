#pragma once

#include <QString>
#include <QTime>

namespace portsmith {

// One entry of the activity log: "[HH:mm:ss] " + text + line feed. The text is
// taken as it is (not trimmed; an inner line feed stays), so one entry may span
// several lines of which only the first carries the stamp.
QString activityLogLine(const QTime& time, const QString& text);

} // namespace portsmith
