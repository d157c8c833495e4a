#pragma once

#include "plist/PropertyValue.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace portsmith {

// Typed readers over registry property maps. Pure; none fails: what cannot
// be read gives none (or the stated empty result).

// First non-empty of: "IOName" text, "name" text, "name" bytes and
// "compatible" bytes (each through stringFromNullTerminatedData), else the
// fallback class. Not trimmed.
QString registryName(const PropertyDictionary& properties, const QString& fallbackClass);

// "location" text or bytes in upper case, else the first readable of
// "locationID", "port", "usb-port-number" as %08X of its low 32 bits, else "".
QString registryLocation(const PropertyDictionary& properties);

// A number as is, bytes through usbPortNumber, a text trimmed and read as a
// decimal integer (optional sign) or, after a lower-case "0x", a hexadecimal
// one. Malformed texts, overflow and other kinds give none.
std::optional<qint64> intProperty(QStringView key, const PropertyDictionary& properties);

// Bytes as they are; a number in 0..4294967295 as four little-endian bytes
// (numbers outside have no such form and give none); anything else none.
std::optional<QByteArray> dataProperty(QStringView key, const PropertyDictionary& properties);

// The bytes before the first zero byte as UTF-8, or failing that as Latin-1;
// none when that leaves nothing.
std::optional<QString> stringFromNullTerminatedData(const QByteArray& bytes);

// A dictionary as it is (registry keys are always text); anything else empty.
PropertyDictionary normalizedDictionary(const PropertyValue* value);

// The part of a registry name before the first at-sign, unchanged; without an
// at-sign the whole name trimmed of white space and line breaks.
QString registryBaseName(const QString& name);

// The text of an integer in `base` (10 or 16) with an optional leading sign;
// none for an empty text, any other character or overflow of 64 bits.
std::optional<qint64> parseSignedInteger(QStringView text, int base);

} // namespace portsmith
