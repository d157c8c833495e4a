/*
 * Builds one log entry by joining bracketed time, text and closing line feed.
 */
#include "app/ActivityLogLine.h"

namespace portsmith {

QString activityLogLine(const QTime& time, const QString& text)
{
    return QLatin1Char('[') + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") + text
        + QLatin1Char('\n');
}

} // namespace portsmith
