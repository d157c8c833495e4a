/*
 * Converts text between its plain form and the escaped form a recording uses when XML cannot hold
 * some text as it is. xmlHoldsAsIs tells whether a text needs this, escapedRecordingText writes
 * the form, and unescapedRecordingText and unescapedRecordingValue undo it. The functions keep no
 * state and cannot tell escaped text from plain, so a caller must decode just the recordings that
 * carry recordingEscapesKey().
 */
#include "registry/RecordingTextEscapes.h"

#include "plist/PropertyListWriter.h"

#include <vector>

namespace portsmith {

QString recordingEscapesKey()
{
    return QStringLiteral("PortsmithTextEscapes");
}

namespace {

// A text's leading byte-order mark does not come back through a property
// list's reader, which takes it for the mark of the encoding.
bool isLeadingMark(const QString& text, qsizetype at)
{
    return at == 0 && text.startsWith(QChar(0xFEFF));
}

} // namespace

bool xmlHoldsAsIs(const QString& text)
{
    // A backslash does not count against a text here; it is doubled once some other text makes the
    // whole recording an escaped one.
    return xmlSafeText(text) == text && !isLeadingMark(text, 0);
}

QString escapedRecordingText(const QString& text)
{
    const QString safe = xmlSafeText(text);
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit == u'\\')
            escaped.append(QLatin1String("\\\\"));
        else if (safe.at(i) != unit || isLeadingMark(text, i)) // xmlSafeText replaces unit for unit
            escaped.append(QStringLiteral("\\u{%1}").arg(unsigned(unit.unicode()), 4, 16, QLatin1Char('0')));
        else
            escaped.append(unit);
    }
    return escaped;
}

QString unescapedRecordingText(const QString& text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView rest = QStringView(text).sliced(i);
        if (rest.startsWith(u"\\\\")) {
            plain.append(QLatin1Char('\\'));
            ++i;
            continue;
        }
        const qsizetype close = rest.startsWith(u"\\u{") ? rest.indexOf(u'}') : -1;
        bool isHex = false;
        const uint unit = close > 3 && close <= 7 ? rest.sliced(3, close - 3).toUInt(&isHex, 16) : 0;
        if (isHex && unit <= 0xFFFF) {
            plain.append(QChar(char16_t(unit)));
            // Lands on the closing brace; the loop's own step moves past it.
            i += close;
            continue;
        }
        plain.append(text.at(i));
    }
    return plain;
}

PropertyValue unescapedRecordingValue(const PropertyValue& value)
{
    switch (value.kind()) {
    case PropertyValue::Kind::Text:
        return PropertyValue::text(unescapedRecordingText(*value.asText()));
    case PropertyValue::Kind::Array: {
        std::vector<PropertyValue> items;
        items.reserve(size_t(value.asArray()->size()));
        for (const PropertyValue& item : value.asArray()->items())
            items.push_back(unescapedRecordingValue(item));
        return PropertyValue::array(PropertyArray(std::move(items)));
    }
    case PropertyValue::Kind::Dictionary: {
        std::vector<PropertyDictionaryEntry> entries;
        entries.reserve(size_t(value.asDictionary()->size()));
        for (const PropertyDictionaryEntry& entry : value.asDictionary()->entries())
            entries.push_back({unescapedRecordingText(entry.key), unescapedRecordingValue(entry.value)});
        return PropertyValue::dictionary(PropertyDictionary(std::move(entries)));
    }
    default:
        return value;
    }
}

} // namespace portsmith
