#include "support/ShownText.h"

namespace portsmith {

namespace {

// Characters with no glyph that change how the text around them is laid out.
bool isLayoutControl(char16_t c)
{
    return c == 0x2028 || c == 0x2029                // line and paragraph separators
        || c == 0x061C || c == 0x200E || c == 0x200F // direction marks
        || (c >= 0x202A && c <= 0x202E)              // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069)              // isolates
        || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

QString upperHex(char16_t c, int digits)
{
    return QString::number(c, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

QString shownText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown.append(text.at(i));
            shown.append(text.at(++i));
        } else if (c == u'\\') {
            shown.append(QLatin1String("\\\\"));
        } else if (c == u'\n') {
            shown.append(QLatin1String("\\n"));
        } else if (c == u'\r') {
            shown.append(QLatin1String("\\r"));
        } else if (c == u'\t') {
            shown.append(QLatin1String("\\t"));
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            shown.append(QLatin1String("\\x") + upperHex(c, 2));
        } else if (isLayoutControl(c) || QChar::isSurrogate(c)) {
            shown.append(QLatin1String("\\u{") + upperHex(c, 4) + QLatin1Char('}'));
        } else {
            shown.append(QChar(c));
        }
    }
    return shown;
}

} // namespace portsmith
