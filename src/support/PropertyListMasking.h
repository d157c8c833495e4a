#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace portsmith {

// Masks a property list value by value: every key and string passes through
// `maskText`, the string or data of an identifying key and the "_value" of an
// identifying system-report item become "XX-MASKED-XX". Every other value
// keeps its type and content; of two keys of one dictionary that mask alike,
// the later gets " (2)" (" (3)", ...) added. The result is XML, checked to
// read back as a property list. None when `bytes` are no property list we can
// read; throws PlatformError when the masked list does not read back.
std::optional<QByteArray> maskedPropertyList(const QByteArray& bytes,
                                             const std::function<QString(const QString&)>& maskText);

} // namespace portsmith
