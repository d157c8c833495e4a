#pragma once

#include <QString>

namespace portsmith {

// Masks serial numbers, UUIDs and hardware addresses with the fixed rule
// table. Never fails.
QString redactSensitiveText(const QString& text);

// Masks one file in place: .plist/.spx/.xml are first normalised to XML with
// `propertyListTool -convert xml1`; unreadable or non-UTF-8 files are left as
// they are, and so is a symbolic link (it may point out of the folder).
// Throws PlatformError only when writing the file back fails.
void sanitizeTextLikeFile(const QString& path, const QString& propertyListTool);

// Masks every text-like file below `folder` (recursively, hidden entries
// skipped, linked folders not entered). Reports nothing.
void sanitizeDirectory(const QString& folder, const QString& propertyListTool);

} // namespace portsmith
