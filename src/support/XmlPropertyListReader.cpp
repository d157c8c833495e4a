#include "support/PropertyListReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace portsmith {

namespace {

constexpr std::array<qint8, 256> base64Table()
{
    std::array<qint8, 256> table{};
    for (auto& entry : table)
        entry = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[size_t(quint8(alphabet[i]))] = qint8(i);
    return table;
}

constexpr std::array<qint8, 256> base64Values = base64Table();

// Texts longer than this are rarely repeated; they are not shared.
constexpr size_t internLimit = 64;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == ':' || c == '.';
}

void appendUtf8(QByteArray& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(char(codePoint));
    } else if (codePoint < 0x800) {
        out.append(char(0xC0 | (codePoint >> 6)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(char(0xE0 | (codePoint >> 12)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(char(0xF0 | (codePoint >> 18)));
        out.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(char(0x80 | (codePoint & 0x3F)));
    }
}

// Decimal, or hexadecimal after "0x", with an optional sign. A well-formed
// number outside the signed 64-bit range gives an Unusable value so it can
// never pass for a smaller one; anything malformed gives false.
bool parseInteger(std::string_view text, PropertyValue& value)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    bool overflow = false;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        if (overflow)
            continue;
        if (magnitude > (limit - digit) / base)
            overflow = true;
        else
            magnitude = magnitude * base + digit;
    }
    if (overflow) {
        value = PropertyValue();
        return true;
    }
    value = PropertyValue::integer(negative ? qint64(0 - magnitude) : qint64(magnitude));
    return true;
}

// A single forward pass with an explicit stack of open containers, so the
// nesting of the file never reaches the machine stack.
class XmlReader {
public:
    explicit XmlReader(const QByteArray& bytes)
        : m_begin(bytes.constData()), m_pos(m_begin), m_end(m_begin + bytes.size())
    {
    }

    PropertyValue read()
    {
        skipProlog();
        if (atEnd())
            fail(QStringLiteral("no property list in it"));
        Tag top = readOpenTag();
        bool wrapped = false;
        if (top.name == "plist") {
            if (top.selfClosing)
                fail(QStringLiteral("the <plist> element is empty"));
            wrapped = true;
            skipMisc();
            requireMore();
            top = readOpenTag();
        }
        PropertyValue value = readValueTree(top);
        if (wrapped) {
            skipMisc();
            requireMore();
            expectCloseTag("plist");
        }
        skipMisc();
        if (!atEnd())
            fail(QStringLiteral("unexpected content after the property list"));
        return value;
    }

private:
    struct Tag {
        std::string_view name;
        bool selfClosing = false;
    };

    struct Frame {
        bool isDictionary = false;
        std::vector<PropertyDictionaryEntry> entries;
        std::vector<PropertyValue> items;
        QString key;
        bool hasKey = false;
    };

    [[noreturn]] void fail(const QString& what) const
    {
        const qsizetype line = 1 + std::count(m_begin, m_pos, '\n');
        throw PropertyListError(QStringLiteral("line %1: %2").arg(line).arg(what));
    }

    [[noreturn]] void failTruncated() const
    {
        throw PropertyListError(QStringLiteral("it ends before the property list is complete (truncated?)"));
    }

    bool atEnd() const { return m_pos >= m_end; }
    void requireMore() const
    {
        if (atEnd())
            failTruncated();
    }
    bool startsWith(std::string_view text) const
    {
        return size_t(m_end - m_pos) >= text.size() && std::memcmp(m_pos, text.data(), text.size()) == 0;
    }
    // Moves past the next occurrence of `text`.
    void skipPast(std::string_view text)
    {
        const std::string_view rest(m_pos, size_t(m_end - m_pos));
        const size_t found = rest.find(text);
        if (found == std::string_view::npos)
            failTruncated();
        m_pos += found + text.size();
    }

    void skipSpace()
    {
        while (m_pos < m_end && isSpace(*m_pos))
            ++m_pos;
    }

    // White space and comments between elements.
    void skipMisc()
    {
        for (;;) {
            skipSpace();
            if (startsWith("<!--"))
                skipPast("-->");
            else
                return;
        }
    }

    void skipProlog()
    {
        if (startsWith("\xEF\xBB\xBF"))
            m_pos += 3;
        for (;;) {
            skipMisc();
            if (startsWith("<?")) {
                skipPast("?>");
            } else if (startsWith("<!DOCTYPE")) {
                skipDoctype();
            } else {
                return;
            }
        }
    }

    void skipDoctype()
    {
        int brackets = 0;
        for (; m_pos < m_end; ++m_pos) {
            if (*m_pos == '[')
                ++brackets;
            else if (*m_pos == ']')
                --brackets;
            else if (*m_pos == '>' && brackets <= 0) {
                ++m_pos;
                return;
            }
        }
        failTruncated();
    }

    Tag readOpenTag()
    {
        if (*m_pos != '<')
            fail(QStringLiteral("text where an element was expected"));
        ++m_pos;
        if (m_pos < m_end && *m_pos == '/')
            fail(QStringLiteral("a closing tag where a value was expected"));
        const char* nameStart = m_pos;
        while (m_pos < m_end && isNameChar(*m_pos))
            ++m_pos;
        requireMore();
        Tag tag{std::string_view(nameStart, size_t(m_pos - nameStart)), false};
        if (tag.name.empty())
            fail(QStringLiteral("a malformed tag"));
        char quote = 0;
        for (; m_pos < m_end; ++m_pos) {
            const char c = *m_pos;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                tag.selfClosing = m_pos[-1] == '/';
                ++m_pos;
                return tag;
            }
        }
        failTruncated();
    }

    void expectCloseTag(std::string_view name)
    {
        requireMore();
        if (!startsWith("</"))
            fail(QStringLiteral("expected </%1>").arg(QLatin1String(name.data(), qsizetype(name.size()))));
        m_pos += 2;
        const char* nameStart = m_pos;
        while (m_pos < m_end && isNameChar(*m_pos))
            ++m_pos;
        if (std::string_view(nameStart, size_t(m_pos - nameStart)) != name)
            fail(QStringLiteral("expected </%1>").arg(QLatin1String(name.data(), qsizetype(name.size()))));
        skipSpace();
        requireMore();
        if (*m_pos != '>')
            fail(QStringLiteral("a malformed closing tag"));
        ++m_pos;
    }

    // The raw bytes up to the next '<', which must open the closing tag.
    std::string_view readRawUntilClose(std::string_view name)
    {
        const char* start = m_pos;
        const void* lt = std::memchr(m_pos, '<', size_t(m_end - m_pos));
        if (!lt)
            failTruncated();
        m_pos = static_cast<const char*>(lt);
        const std::string_view raw(start, size_t(m_pos - start));
        expectCloseTag(name);
        return raw;
    }

    // Character data of <string> and <key>: entities, character references,
    // CDATA sections and comments are resolved.
    QString readText(std::string_view name, bool intern)
    {
        const char* start = m_pos;
        const void* lt = std::memchr(m_pos, '<', size_t(m_end - m_pos));
        if (!lt)
            failTruncated();
        const char* stop = static_cast<const char*>(lt);
        const std::string_view raw(start, size_t(stop - start));
        if (raw.find('&') == std::string_view::npos && raw.find('\r') == std::string_view::npos) {
            m_pos = stop;
            if (startsWith("</")) {
                expectCloseTag(name);
                return intern && raw.size() <= internLimit ? interned(raw)
                                                     : QString::fromUtf8(raw.data(), qsizetype(raw.size()));
            }
        }
        m_pos = start;
        QByteArray decoded;
        for (;;) {
            requireMore();
            const char c = *m_pos;
            if (c == '&') {
                decodeReference(decoded);
            } else if (c == '\r') {
                decoded.append('\n');
                ++m_pos;
                if (m_pos < m_end && *m_pos == '\n')
                    ++m_pos;
            } else if (c != '<') {
                decoded.append(c);
                ++m_pos;
            } else if (startsWith("<![CDATA[")) {
                m_pos += 9;
                const char* cdata = m_pos;
                skipPast("]]>");
                decoded.append(cdata, qsizetype(m_pos - 3 - cdata));
            } else if (startsWith("<!--")) {
                skipPast("-->");
            } else {
                expectCloseTag(name);
                return QString::fromUtf8(decoded);
            }
        }
    }

    void decodeReference(QByteArray& out)
    {
        const void* semicolon = std::memchr(m_pos, ';', size_t(qMin<qsizetype>(m_end - m_pos, 12)));
        if (!semicolon)
            fail(QStringLiteral("a malformed character reference"));
        const std::string_view reference(m_pos + 1, size_t(static_cast<const char*>(semicolon) - m_pos - 1));
        m_pos = static_cast<const char*>(semicolon) + 1;
        if (reference == "lt")
            out.append('<');
        else if (reference == "gt")
            out.append('>');
        else if (reference == "amp")
            out.append('&');
        else if (reference == "quot")
            out.append('"');
        else if (reference == "apos")
            out.append('\'');
        else if (reference.size() > 1 && reference[0] == '#')
            appendUtf8(out, characterReference(reference.substr(1)));
        else
            fail(QStringLiteral("an unknown entity &%1;")
                     .arg(QString::fromUtf8(reference.data(), qsizetype(reference.size()))));
    }

    char32_t characterReference(std::string_view digits) const
    {
        unsigned base = 10;
        if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
            base = 16;
            digits.remove_prefix(1);
        }
        char32_t value = 0;
        for (char c : digits) {
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                fail(QStringLiteral("a malformed character reference"));
            value = value * base + digit;
            if (value > 0x10FFFF)
                fail(QStringLiteral("a character reference beyond Unicode"));
        }
        if (digits.empty() || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
            fail(QStringLiteral("a malformed character reference"));
        return value;
    }

    // Keys and short texts repeat across entries; sharing one QString each
    // saves an allocation per occurrence. A small direct-mapped cache keeps
    // the common ones without growing with the unique ones.
    QString interned(std::string_view raw)
    {
        quint32 hash = 2166136261u;
        for (char c : raw)
            hash = (hash ^ quint8(c)) * 16777619u;
        InternSlot& slot = m_interned[hash & (internSlots - 1)];
        if (slot.raw.size() == raw.size() && std::memcmp(slot.raw.data(), raw.data(), raw.size()) == 0
            && !slot.text.isNull())
            return slot.text;
        slot.raw = raw;
        slot.text = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        return slot.text;
    }

    QByteArray readData()
    {
        const std::string_view raw = readRawUntilClose("data");
        QByteArray out;
        out.reserve(qsizetype(raw.size() / 4 * 3 + 3));
        quint32 accumulator = 0;
        int bits = 0;
        bool padded = false;
        for (char c : raw) {
            if (isSpace(c))
                continue;
            if (c == '=') {
                padded = true;
                continue;
            }
            const qint8 sextet = base64Values[size_t(quint8(c))];
            if (sextet < 0 || padded)
                fail(QStringLiteral("<data> that is not valid base64"));
            accumulator = (accumulator << 6) | quint32(sextet);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out.append(char((accumulator >> bits) & 0xFF));
            }
        }
        return out;
    }

    PropertyValue readScalar(const Tag& tag)
    {
        const std::string_view name = tag.name;
        if (name == "string")
            return PropertyValue::text(tag.selfClosing ? QString() : readText(name, true));
        if (name == "data")
            return PropertyValue::bytes(tag.selfClosing ? QByteArray() : readData());
        if (name == "integer") {
            if (tag.selfClosing)
                fail(QStringLiteral("an empty <integer>"));
            PropertyValue value;
            if (!parseInteger(readRawUntilClose(name), value))
                fail(QStringLiteral("an <integer> that is not a number"));
            return value;
        }
        if (name == "true" || name == "false") {
            if (!tag.selfClosing) {
                skipSpace();
                expectCloseTag(name);
            }
            return PropertyValue::integer(name == "true" ? 1 : 0);
        }
        if (name == "real" || name == "date") {
            if (!tag.selfClosing)
                readRawUntilClose(name);
            return PropertyValue();
        }
        if (name == "key")
            fail(QStringLiteral("a <key> outside a dictionary"));
        fail(QStringLiteral("an unknown element <%1>").arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    }

    PropertyValue finish(Frame& frame)
    {
        if (frame.isDictionary)
            return PropertyValue::dictionary(PropertyDictionary(std::move(frame.entries)));
        return PropertyValue::array(PropertyArray(std::move(frame.items)));
    }

    void openContainer(bool isDictionary)
    {
        if (int(m_stack.size()) >= maximumPropertyListDepth)
            fail(QStringLiteral("containers nested more than %1 levels deep").arg(maximumPropertyListDepth));
        m_stack.emplace_back();
        m_stack.back().isDictionary = isDictionary;
    }

    // Hands a finished value to the open container; true when it was the top.
    bool deliver(PropertyValue&& value, PropertyValue& top)
    {
        if (m_stack.empty()) {
            top = std::move(value);
            return true;
        }
        Frame& frame = m_stack.back();
        if (frame.isDictionary) {
            frame.entries.push_back({std::move(frame.key), std::move(value)});
            frame.hasKey = false;
        } else {
            frame.items.push_back(std::move(value));
        }
        return false;
    }

    PropertyValue readValueTree(Tag tag)
    {
        PropertyValue top;
        for (;;) {
            const bool isDictionary = tag.name == "dict";
            if (isDictionary || tag.name == "array") {
                if (tag.selfClosing) {
                    PropertyValue empty = isDictionary ? PropertyValue::dictionary({}) : PropertyValue::array({});
                    if (deliver(std::move(empty), top))
                        return top;
                } else {
                    openContainer(isDictionary);
                }
            } else if (deliver(readScalar(tag), top)) {
                return top;
            }
            // Close every container that ends here, then read the next tag.
            for (;;) {
                skipMisc();
                requireMore();
                Frame& frame = m_stack.back();
                if (startsWith("</")) {
                    if (frame.isDictionary && frame.hasKey)
                        fail(QStringLiteral("a <key> without a value"));
                    expectCloseTag(frame.isDictionary ? "dict" : "array");
                    PropertyValue done = finish(frame);
                    m_stack.pop_back();
                    if (deliver(std::move(done), top))
                        return top;
                    continue;
                }
                tag = readOpenTag();
                if (frame.isDictionary && !frame.hasKey) {
                    if (tag.name != "key")
                        fail(QStringLiteral("a value without a <key> in a dictionary"));
                    frame.key = tag.selfClosing ? QString() : readText("key", true);
                    frame.hasKey = true;
                    continue;
                }
                break;
            }
        }
    }

    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    std::vector<Frame> m_stack;
    struct InternSlot {
        std::string_view raw;
        QString text;
    };
    static constexpr size_t internSlots = 4096;
    std::vector<InternSlot> m_interned = std::vector<InternSlot>(internSlots);
};

} // namespace

PropertyValue readXmlPropertyList(const QByteArray& bytes)
{
    return XmlReader(bytes).read();
}

} // namespace portsmith
