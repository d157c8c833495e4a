#pragma once

#include <QString>

#include <functional>

namespace portsmith {

// The XML text with `replace` applied to each run of character data (the
// text of elements, keys and values of a property list) and everything else
// kept as it is: tags with their attributes, the declaration, the document
// type, comments, processing instructions, entity and character references.
// The content of a CDATA section counts as character data. Text after an
// unterminated piece of markup is kept as markup.
QString withCharacterDataReplaced(const QString& xml, const std::function<QString(const QString&)>& replace);

} // namespace portsmith
