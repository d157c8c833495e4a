#pragma once

#include <QString>
#include <QStringList>

namespace portsmith {

// Masks every occurrence of the `knownValues` (identifiers read from the
// machine, such as device serial numbers, of four characters or more), also
// as a report shows them with their control characters escaped, then
// serial numbers, UUIDs and hardware addresses with the fixed rule table.
// Never fails.
QString redactSensitiveText(const QString& text, const QStringList& knownValues = {});

// Compiles the rule table now instead of at the first masking (ICU's data
// is loaded with it), so a caller that knows masking lies ahead can have it
// done off its critical path. Safe from any thread, at any time.
void prepareMasking();

// Masks one file in place, written back as a work-folder file (FileOps.h):
// .plist/.spx/.xml that are not XML text yet are first normalised to XML with
// `propertyListTool -convert xml1`; a property list is masked by its keys and
// string values (known values never in its markup), so it stays one with
// every value's type kept. Unreadable or non-UTF-8 files are left as they
// are, and so is a symbolic link (it may point out of the folder). Throws
// PlatformError when writing the file back fails or a masked property list
// would no longer be valid.
void sanitizeTextLikeFile(const QString& path, const QString& propertyListTool, const QStringList& knownValues = {});

// Masks every text-like file below `folder` (recursively, hidden entries
// skipped, linked folders not entered). A file that fails does not stop the
// walk; the descriptions of the failures are returned.
QStringList sanitizeDirectory(const QString& folder, const QString& propertyListTool,
                              const QStringList& knownValues = {});

} // namespace portsmith
