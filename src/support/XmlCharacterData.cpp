#include "support/XmlCharacterData.h"

namespace portsmith {

namespace {

// Where the markup starting at `at` ("<" or "&") ends: one past its last
// character, or the end of the text.
qsizetype markupEnd(const QString& xml, qsizetype at)
{
    const auto through = [&](QLatin1String closing, qsizetype from) {
        const qsizetype found = xml.indexOf(closing, from);
        return found < 0 ? xml.size() : found + closing.size();
    };
    if (xml[at] == u'&')
        return through(QLatin1String(";"), at + 1);
    if (QStringView(xml).sliced(at).startsWith(u"<!--"))
        return through(QLatin1String("-->"), at + 4);
    if (QStringView(xml).sliced(at).startsWith(u"<?"))
        return through(QLatin1String("?>"), at + 2);
    // A tag, or a declaration such as the document type with its internal
    // subset: the first ">" outside quotes and brackets.
    QChar quote;
    int brackets = 0;
    for (qsizetype i = at + 1; i < xml.size(); ++i) {
        const QChar c = xml[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']' && brackets > 0) {
            --brackets;
        } else if (c == u'>' && brackets == 0) {
            return i + 1;
        }
    }
    return xml.size();
}

} // namespace

QString withCharacterDataReplaced(const QString& xml, const std::function<QString(const QString&)>& replace)
{
    static const QLatin1String cdataOpening("<![CDATA[");
    static const QLatin1String cdataClosing("]]>");
    QString result;
    result.reserve(xml.size());
    qsizetype at = 0;
    while (at < xml.size()) {
        qsizetype next = at;
        while (next < xml.size() && xml[next] != u'<' && xml[next] != u'&')
            ++next;
        if (next > at)
            result += replace(xml.sliced(at, next - at));
        if (next == xml.size())
            break;
        if (QStringView(xml).sliced(next).startsWith(cdataOpening)) {
            const qsizetype contentStart = next + cdataOpening.size();
            qsizetype contentEnd = xml.indexOf(cdataClosing, contentStart);
            if (contentEnd < 0)
                contentEnd = xml.size();
            result += cdataOpening;
            result += replace(xml.sliced(contentStart, contentEnd - contentStart));
            result += QStringView(xml).sliced(contentEnd, std::min(cdataClosing.size(), xml.size() - contentEnd));
            at = std::min(contentEnd + cdataClosing.size(), xml.size());
            continue;
        }
        const qsizetype end = markupEnd(xml, next);
        result += QStringView(xml).sliced(next, end - next);
        at = end;
    }
    return result;
}

} // namespace portsmith
