#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace portsmith {

// The text with every character that XML 1.0 cannot carry as itself replaced
// by U+FFFD: C0 controls other than TAB and LF, CR too (readers turn it into
// LF, so it would not come back unchanged), U+0000 (the serialiser takes C
// strings), lone surrogates, U+FFFE and U+FFFF. Everything else stays.
QString xmlSafeText(const QString& text);

// An XML property list, version 1.0, UTF-8, of `root`. Values may be QString,
// bool, integers (Int, LongLong, UInt), QByteArray (data) and QVariantMap
// (dict). Keys and strings pass through xmlSafeText. Each dict's keys are
// written in ascending Unicode code point order (not UTF-16 code unit order,
// which differs for characters beyond U+FFFF). Throws PlatformError for any
// other value type, or for two keys of one dict that become equal.
QByteArray xmlPropertyListData(const QVariantMap& root);

} // namespace portsmith
