#pragma once

#include <QString>

#include <optional>

namespace portsmith {

// Reading single sysfs attributes. A device can go away at any moment, so
// every read may find nothing: a missing or unreadable file, a dangling link,
// or text that is not UTF-8 all give none.

// The attribute's text without its closing line feed.
std::optional<QString> readSysfsText(const QString& path);

// A hexadecimal attribute such as "0x0c0330" or "046d".
std::optional<qint64> readSysfsHex(const QString& path);

// A decimal attribute such as "480".
std::optional<qint64> readSysfsDecimal(const QString& path);

// The firmware's (ACPI) name of the device in `folder`: the last segment of
// its firmware_node/path without the "_" padding ("\_SB_.PCI0.XHC_" gives
// XHC); none without a node or for a name of padding only.
std::optional<QString> readSysfsFirmwareName(const QString& folder);

// The folder a link points to; none for a missing or dangling link.
std::optional<QString> resolvedSysfsLink(const QString& path);

} // namespace portsmith
