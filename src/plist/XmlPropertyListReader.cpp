#include "plist/PropertyListReader.h"

#include "plist/PropertyValueSyntax.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portsmith {

namespace {

// Texts longer than this are rarely repeated; they are not shared.
constexpr size_t internLimit = 64;

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isSpace);
}

enum NameClass : quint8 { NotName = 0, NameChar = 1, NameStart = 2 | NameChar };

constexpr std::array<quint8, 256> nameClasses()
{
    std::array<quint8, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':')
            table[size_t(c)] = NameStart;
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            table[size_t(c)] = NameChar;
    }
    return table;
}

constexpr std::array<quint8, 256> nameClass = nameClasses();

bool isNameStart(char c)
{
    return nameClass[quint8(c)] == NameStart;
}

bool isNameChar(char c)
{
    return nameClass[quint8(c)] != NotName;
}

bool isXmlCharacter(char32_t code)
{
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    return code <= 0xD7FF || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Bytes a document may hold as they are: printable ASCII and the three
// white-space controls. Everything else needs a closer look.
bool isPlainByte(unsigned char c)
{
    return (c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r';
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The code point of the UTF-8 sequence at `at` and its length; length 0 for
// bytes that are no valid (shortest, non-surrogate) sequence.
std::pair<char32_t, size_t> decodeUtf8(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > text.size())
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

std::string quoted(std::string_view text)
{
    constexpr size_t shown = 40;
    std::string out = "'";
    out += text.substr(0, shown);
    if (text.size() > shown)
        out += "...";
    return out + "'";
}

std::string element(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '<';
    out += name;
    out += '>';
    return out;
}

enum class Kind { Plist, Dict, Array, Text, Key, Integer, Real, Date, Data, Boolean };

// The value an element names; nothing for any other element.
std::optional<Kind> valueKind(std::string_view name)
{
    switch (name.size()) {
    case 3:
        if (name == "key")
            return Kind::Key;
        break;
    case 4:
        if (name == "dict")
            return Kind::Dict;
        if (name == "data")
            return Kind::Data;
        if (name == "date")
            return Kind::Date;
        if (name == "real")
            return Kind::Real;
        if (name == "true")
            return Kind::Boolean;
        break;
    case 5:
        if (name == "array")
            return Kind::Array;
        if (name == "false")
            return Kind::Boolean;
        break;
    case 6:
        if (name == "string")
            return Kind::Text;
        break;
    case 7:
        if (name == "integer")
            return Kind::Integer;
        break;
    default:
        break;
    }
    return std::nullopt;
}

struct StartTag {
    std::string_view name;
    bool selfClosing = false;
};

// An open <plist>, <dict> or <array> and what it holds so far.
struct Frame {
    Frame(std::string_view name, Kind kind, const char* start) : name(name), kind(kind), start(start) { }

    std::string_view name;
    Kind kind = Kind::Plist;
    const char* start = nullptr;
    bool awaitingValue = false; // <dict>: a key was read, its value is next
    bool hasValue = false;      // <plist>
    QString key;
    std::vector<PropertyValue> items;
    std::vector<PropertyDictionaryEntry> entries;
    PropertyValue value; // <plist>
};

// One forward pass with an explicit stack of open containers, so the nesting
// of the file never reaches the machine stack. Faults carry the line they
// were found on.
class XmlReader {
public:
    explicit XmlReader(const QByteArray& bytes)
        : m_doc(bytes.constData(), size_t(bytes.size())), m_begin(m_doc.data()), m_pos(m_begin),
          m_end(m_begin + m_doc.size())
    {
    }

    PropertyValue read()
    {
        checkCharacters();
        if (lookingAt("\xEF\xBB\xBF"))
            m_pos += 3;
        if (lookingAt("<?xml") && m_end - m_pos > 5 && (isSpace(m_pos[5]) || m_pos[5] == '?'))
            readDeclaration();
        skipMisc(true);
        if (atEnd())
            fail(m_pos, "there is no <plist> element");
        if (!lookingAt("<") || lookingAt("</") || lookingAt("<!"))
            fail(m_pos, "expected the <plist> element");
        const char* rootStart = m_pos++;
        const StartTag root = readStartTag(rootStart);
        if (root.name != "plist")
            fail(rootStart, "the root element is " + element(root.name) + ", not <plist>");
        PropertyValue value = readBody(rootStart, root);
        skipMisc(false);
        if (!atEnd())
            fail(m_pos, "content after </plist>");
        return value;
    }

private:
    [[noreturn, gnu::cold]] void fail(const char* position, const std::string& message) const
    {
        throw PropertyListError(
            QStringLiteral("line %1: %2").arg(lineOf(position)).arg(QString::fromStdString(message)));
    }

    qsizetype lineOf(const char* position) const { return 1 + std::count(m_begin, position, '\n'); }

    bool atEnd() const { return m_pos >= m_end; }
    bool lookingAt(std::string_view text) const
    {
        return size_t(m_end - m_pos) >= text.size() && std::memcmp(m_pos, text.data(), text.size()) == 0;
    }
    std::string_view rest() const { return std::string_view(m_pos, size_t(m_end - m_pos)); }

    bool skipSpaces()
    {
        const char* start = m_pos;
        while (m_pos < m_end && isSpace(*m_pos))
            ++m_pos;
        return m_pos > start;
    }

    // Moves past `terminator`, searched `skip` bytes on; fails at the start without one.
    void skipPast(size_t skip, std::string_view terminator, const char* what)
    {
        const char* start = m_pos;
        const size_t found = rest().find(terminator, skip);
        if (found == std::string_view::npos)
            fail(start, std::string("unterminated ") + what);
        m_pos += found + terminator.size();
    }

    // Plain bytes are checked sixteen at a time (the compiler's vector
    // extension, so it stays portable) and the common case costs next to
    // nothing; only blocks holding anything else are decoded.
    void checkCharacters() const
    {
        using Block = unsigned char __attribute__((vector_size(16)));
        constexpr size_t block = sizeof(Block);
        const size_t size = m_doc.size();
        size_t at = 0;
        while (at < size) {
            if (size - at >= block) {
                Block c;
                std::memcpy(&c, m_begin + at, block);
                const Block odd = (c >= 0x80) | ((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r'));
                quint64 halves[2];
                std::memcpy(halves, &odd, block);
                if ((halves[0] | halves[1]) == 0) {
                    at += block;
                    continue;
                }
            }
            const size_t stop = std::min(size, at + block);
            while (at < stop)
                at += checkedCharacter(at);
        }
    }

    size_t checkedCharacter(size_t at) const
    {
        if (isPlainByte(static_cast<unsigned char>(m_doc[at])))
            return 1;
        const auto [code, length] = decodeUtf8(m_doc, at);
        if (length == 0)
            fail(m_begin + at, "the text is not valid UTF-8");
        if (!isXmlCharacter(code))
            fail(m_begin + at, "a character not allowed in XML (code " + std::to_string(code) + ")");
        return length;
    }

    void readDeclaration()
    {
        const char* start = m_pos;
        skipPast(2, "?>", "XML declaration");
        const std::string_view declaration(start, size_t(m_pos - start));
        const size_t key = declaration.find("encoding");
        if (key == std::string_view::npos)
            return;
        const size_t open = declaration.find_first_of("\"'", key);
        const size_t close = open == std::string_view::npos ? open : declaration.find(declaration[open], open + 1);
        if (close == std::string_view::npos)
            fail(start, "malformed XML declaration");
        std::string encoding(declaration.substr(open + 1, close - open - 1));
        std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                       [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (encoding != "utf-8" && encoding != "utf8")
            fail(start, "the encoding is " + quoted(encoding) + "; only UTF-8 is read");
    }

    // White space, comments and processing instructions; before the root
    // also one document type declaration.
    void skipMisc(bool beforeRoot)
    {
        bool doctypeSeen = false;
        for (;;) {
            skipSpaces();
            if (lookingAt("<!--")) {
                skipPast(4, "-->", "comment");
            } else if (lookingAt("<?")) {
                skipPast(2, "?>", "processing instruction");
            } else if (beforeRoot && !doctypeSeen && lookingAt("<!DOCTYPE")) {
                skipDoctype();
                doctypeSeen = true;
            } else {
                return;
            }
        }
    }

    // Entity declarations would change what the text means; they are refused.
    void skipDoctype()
    {
        const char* start = m_pos;
        char quote = 0;
        for (m_pos += 9; !atEnd(); ++m_pos) {
            const char c = *m_pos;
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                fail(start, "a DOCTYPE with an internal subset is not supported");
            } else if (c == '>') {
                ++m_pos;
                return;
            }
        }
        fail(start, "unterminated DOCTYPE");
    }

    std::string_view readName()
    {
        const char* start = m_pos;
        if (!atEnd() && isNameStart(*m_pos)) {
            while (!atEnd() && isNameChar(*m_pos))
                ++m_pos;
        }
        return std::string_view(start, size_t(m_pos - start));
    }

    // After "<": the name, the attributes (checked for form only) and the end.
    StartTag readStartTag(const char* tagStart)
    {
        StartTag tag;
        tag.name = readName();
        if (tag.name.empty())
            fail(tagStart, "malformed tag");
        for (;;) {
            const bool spaced = skipSpaces();
            if (lookingAt("/>")) {
                m_pos += 2;
                tag.selfClosing = true;
                return tag;
            }
            if (lookingAt(">")) {
                ++m_pos;
                return tag;
            }
            if (atEnd())
                fail(tagStart, "unterminated " + element(tag.name) + " tag");
            if (!spaced || readName().empty())
                fail(tagStart, "malformed " + element(tag.name) + " tag");
            readAttributeValue(tagStart, tag.name);
        }
    }

    void readAttributeValue(const char* tagStart, std::string_view tagName)
    {
        skipSpaces();
        if (!lookingAt("="))
            fail(tagStart, "malformed attribute in " + element(tagName));
        ++m_pos;
        skipSpaces();
        if (atEnd() || (*m_pos != '"' && *m_pos != '\''))
            fail(tagStart, "unquoted attribute value in " + element(tagName));
        const size_t close = rest().find(*m_pos, 1);
        if (close == std::string_view::npos)
            fail(tagStart, "unterminated attribute value in " + element(tagName));
        if (rest().substr(0, close).find('<') != std::string_view::npos)
            fail(tagStart, "a '<' inside an attribute value of " + element(tagName));
        m_pos += close + 1;
    }

    // After "</": the name and the end of the tag.
    std::string_view readEndTag(const char* tagStart)
    {
        const std::string_view name = readName();
        skipSpaces();
        if (atEnd())
            fail(tagStart, "the file ends inside an end tag");
        if (name.empty() || *m_pos != '>')
            fail(tagStart, "malformed end tag");
        ++m_pos;
        return name;
    }

    void closeTag(std::string_view open, const char* openStart)
    {
        const char* tagStart = m_pos;
        m_pos += 2;
        const std::string_view name = readEndTag(tagStart);
        if (name != open)
            fail(tagStart,
                 "</" + std::string(name) + "> does not close " + element(open) + " opened on line "
                     + std::to_string(lineOf(openStart)));
    }

    [[noreturn, gnu::cold]] void failEndsInside(std::string_view name, const char* start) const
    {
        fail(m_pos, "the file ends inside " + element(name) + " opened on line " + std::to_string(lineOf(start)));
    }

    PropertyValue readBody(const char* rootStart, const StartTag& root)
    {
        m_stack.emplace_back(root.name, Kind::Plist, rootStart);
        if (root.selfClosing)
            fail(rootStart, "<plist> holds no value");
        for (;;) {
            Frame& frame = m_stack.back();
            skipSpaces();
            if (atEnd())
                failEndsInside(frame.name, frame.start);
            if (*m_pos != '<') {
                readTextBetweenValues(frame.name);
            } else if (m_pos + 1 < m_end && m_pos[1] != '/' && m_pos[1] != '!' && m_pos[1] != '?') {
                openElement();
            } else if (lookingAt("<!--")) {
                skipPast(4, "-->", "comment");
            } else if (lookingAt("<?")) {
                skipPast(2, "?>", "processing instruction");
            } else if (lookingAt("<![CDATA[")) {
                const char* start = m_pos;
                skipPast(9, "]]>", "CDATA section");
                if (!isBlank(std::string_view(start + 9, size_t(m_pos - start - 12))))
                    fail(start, "text outside a value in " + element(frame.name));
            } else if (lookingAt("</")) {
                closeTag(frame.name, frame.start);
                PropertyValue done = finish();
                if (m_stack.empty())
                    return done;
                deliver(std::move(done));
            } else if (lookingAt("<!")) {
                fail(m_pos, "unexpected markup");
            } else {
                openElement();
            }
        }
    }

    // Closes the top container and returns its value.
    PropertyValue finish()
    {
        Frame& frame = m_stack.back();
        PropertyValue done;
        switch (frame.kind) {
        case Kind::Plist:
            if (!frame.hasValue)
                fail(frame.start, "<plist> holds no value");
            done = std::move(frame.value);
            break;
        case Kind::Dict:
            if (frame.awaitingValue)
                fail(m_pos,
                     "the last <key> of the <dict> opened on line " + std::to_string(lineOf(frame.start))
                         + " has no value");
            done = PropertyValue::dictionary(PropertyDictionary(std::move(frame.entries)));
            break;
        default:
            done = PropertyValue::array(PropertyArray(std::move(frame.items)));
            break;
        }
        m_stack.pop_back();
        return done;
    }

    void deliver(PropertyValue&& value)
    {
        Frame& frame = m_stack.back();
        if (frame.kind == Kind::Dict)
            frame.entries.push_back({std::move(frame.key), std::move(value)});
        else if (frame.kind == Kind::Array)
            frame.items.push_back(std::move(value));
        else
            frame.value = std::move(value);
    }

    void openElement()
    {
        const char* tagStart = m_pos++;
        const StartTag tag = readStartTag(tagStart);
        const std::optional<Kind> kind = valueKind(tag.name);
        if (!kind)
            fail(tagStart, "the unknown element " + element(tag.name) + " is not a property-list value");
        place(tag.name, *kind, tagStart);
        // The <plist> frame is no value; everything above it is one level.
        if (int(m_stack.size()) > maximumPropertyListDepth)
            fail(tagStart, "values nested deeper than " + std::to_string(maximumPropertyListDepth) + " levels");
        if (*kind == Kind::Dict || *kind == Kind::Array) {
            if (tag.selfClosing) {
                deliver(*kind == Kind::Dict ? PropertyValue::dictionary({}) : PropertyValue::array({}));
            } else {
                m_stack.emplace_back(tag.name, *kind, tagStart);
            }
            return;
        }
        const std::string_view content = tag.selfClosing ? std::string_view() : readContent(tag.name, tagStart);
        if (*kind == Kind::Key)
            m_stack.back().key = text(content);
        else
            deliver(scalar(tag.name, *kind, content, tagStart));
    }

    void place(std::string_view name, Kind kind, const char* tagStart)
    {
        Frame& parent = m_stack.back();
        const bool isKey = kind == Kind::Key;
        if (parent.kind == Kind::Dict) {
            if (!parent.awaitingValue && !isKey)
                fail(tagStart, element(name) + " where a <key> was expected");
            if (parent.awaitingValue && isKey)
                fail(tagStart, "<key> where the value of the previous <key> was expected");
            parent.awaitingValue = !parent.awaitingValue;
            return;
        }
        if (isKey)
            fail(tagStart, "<key> outside a <dict>");
        if (parent.kind == Kind::Plist) {
            if (parent.hasValue)
                fail(tagStart, "a second value inside <plist>");
            parent.hasValue = true;
        }
    }

    PropertyValue scalar(std::string_view name, Kind kind, std::string_view content, const char* tagStart) const
    {
        switch (kind) {
        case Kind::Text:
            return PropertyValue::text(text(content));
        case Kind::Integer: {
            std::optional<PropertyValue> value = integerValue(content);
            if (!value)
                fail(tagStart, element(name) + " holds no integer in range: " + quoted(content));
            return *value;
        }
        case Kind::Real:
            if (!isRealText(content))
                fail(tagStart, element(name) + " holds no number: " + quoted(content));
            return {};
        case Kind::Date:
            if (!isDateText(content))
                fail(tagStart, element(name) + " holds no date of the form YYYY-MM-DDTHH:MM:SSZ: " + quoted(content));
            return {};
        case Kind::Data: {
            std::optional<QByteArray> bytes = base64Bytes(content);
            if (!bytes)
                fail(tagStart, element(name) + " holds no valid base64: " + quoted(content));
            return PropertyValue::bytes(std::move(*bytes));
        }
        default:
            if (!isBlank(content))
                fail(tagStart, element(name) + " must be empty");
            return PropertyValue::integer(name == "true" ? 1 : 0);
        }
    }

    // The decoded character data of a scalar up to its end tag. Points into
    // the document when nothing needed decoding, into a buffer otherwise; it
    // is valid until the next scalar is read.
    std::string_view readContent(std::string_view name, const char* openStart)
    {
        const void* lt = std::memchr(m_pos, '<', size_t(m_end - m_pos));
        if (!lt)
            failEndsInside(name, openStart);
        const char* stop = static_cast<const char*>(lt);
        const std::string_view raw(m_pos, size_t(stop - m_pos));
        if (stop + 1 < m_end && stop[1] == '/' && raw.find('&') == std::string_view::npos
            && raw.find('\r') == std::string_view::npos) {
            m_pos = stop;
            closeTag(name, openStart);
            return raw;
        }
        m_text.clear();
        for (;;) {
            if (atEnd())
                failEndsInside(name, openStart);
            if (lookingAt("<!--")) {
                skipPast(4, "-->", "comment");
            } else if (lookingAt("<?")) {
                skipPast(2, "?>", "processing instruction");
            } else if (lookingAt("<![CDATA[")) {
                const char* start = m_pos;
                skipPast(9, "]]>", "CDATA section");
                m_text.append(start + 9, size_t(m_pos - start - 12));
            } else if (lookingAt("</")) {
                closeTag(name, openStart);
                return m_text;
            } else if (lookingAt("<")) {
                const char* tagStart = m_pos++;
                fail(tagStart, element(readStartTag(tagStart).name) + " inside " + element(name));
            } else {
                decodeText(m_text);
            }
        }
    }

    // Character data up to the next '<' into `out`: references resolved,
    // line ends normalised to "\n".
    void decodeText(std::string& out)
    {
        const char* stop = m_pos;
        while (stop < m_end && *stop != '<')
            ++stop;
        while (m_pos < stop) {
            const char c = *m_pos;
            if (c == '&') {
                decodeReference(stop, out);
            } else if (c == '\r') {
                out += '\n';
                ++m_pos;
                if (m_pos < stop && *m_pos == '\n')
                    ++m_pos;
            } else {
                out += c;
                ++m_pos;
            }
        }
    }

    void readTextBetweenValues(std::string_view container)
    {
        const char* start = m_pos;
        m_text.clear();
        decodeText(m_text);
        if (!isBlank(m_text))
            fail(start, "text outside a value in " + element(container) + ": " + quoted(m_text));
    }

    void decodeReference(const char* stop, std::string& out)
    {
        const char* amp = m_pos;
        const void* found = std::memchr(amp, ';', size_t(stop - amp));
        const char* semicolon = static_cast<const char*>(found);
        if (!semicolon || semicolon - amp > 12)
            fail(amp, "an '&' that starts no entity");
        m_pos = semicolon + 1;
        const std::string_view name(amp + 1, size_t(semicolon - amp - 1));
        static constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, character] : named) {
            if (name == entity) {
                out += character;
                return;
            }
        }
        if (name.size() < 2 || name[0] != '#')
            fail(amp, "unknown entity &" + std::string(name) + ";");
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        char32_t code = 0;
        for (char c : digits) {
            const bool decimal = c >= '0' && c <= '9';
            const bool hexLetter = hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
            if ((!decimal && !hexLetter) || code > 0x10FFFF)
                fail(amp, "malformed character reference &" + std::string(name) + ";");
            const char32_t digit = decimal ? char32_t(c - '0') : char32_t((c | 0x20) - 'a' + 10);
            code = code * (hex ? 16 : 10) + digit;
        }
        if (digits.empty() || !isXmlCharacter(code))
            fail(amp, "character reference &" + std::string(name) + "; names no allowed character");
        appendUtf8(out, code);
    }

    // Only texts read straight from the document are shared: the cache
    // keeps views of them, which stay valid while the document is read.
    QString text(std::string_view content) const
    {
        const bool inDocument = content.data() >= m_begin && content.data() < m_end;
        return inDocument && content.size() <= internLimit
            ? interned(content)
            : QString::fromUtf8(content.data(), qsizetype(content.size()));
    }

    // Keys and short texts repeat across entries; sharing one QString each
    // saves an allocation per occurrence. A small direct-mapped cache keeps
    // the common ones without growing with the unique ones.
    QString interned(std::string_view raw) const
    {
        quint32 hash = 2166136261u;
        for (char c : raw)
            hash = (hash ^ quint8(c)) * 16777619u;
        InternSlot& slot = m_interned[hash & (internSlots - 1)];
        if (slot.raw == raw && !slot.text.isNull())
            return slot.text;
        slot.raw = raw;
        slot.text = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        return slot.text;
    }

    std::string_view m_doc;
    const char* m_begin;
    const char* m_pos;
    const char* m_end;
    std::vector<Frame> m_stack;
    std::string m_text;
    struct InternSlot {
        std::string_view raw;
        QString text;
    };
    static constexpr size_t internSlots = 4096;
    mutable std::vector<InternSlot> m_interned = std::vector<InternSlot>(internSlots);
};

} // namespace

PropertyValue readXmlPropertyList(const QByteArray& bytes)
{
    return XmlReader(bytes).read();
}

} // namespace portsmith
