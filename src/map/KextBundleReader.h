#pragma once

#include <QByteArray>
#include <QString>

namespace portsmith {

// Files larger than this are not a port map or a kext's Info.plist and are
// not read (a ZIP's entry counts by its unpacked size).
inline constexpr qint64 portMapFileSizeLimit = 16 * 1024 * 1024;

// The bytes of a kext's Info.plist, found at `path`: a .kext folder (its
// Contents/Info.plist), a folder holding .kext folders (the first by name),
// or a ZIP holding a kext (the first entry ending in
// ".kext/Contents/Info.plist", resource-fork copies left out). Throws
// PortMapError saying what was looked for and why it was not read.
QByteArray kextInfoFromFolder(const QString& path);
QByteArray kextInfoFromZip(const QString& path);

// At most `limit` bytes of a regular file; more is refused. Throws PortMapError.
QByteArray readLimitedFile(const QString& path, qint64 limit = portMapFileSizeLimit);

} // namespace portsmith
