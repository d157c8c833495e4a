/*
 * Checks an XML property list in a single forward walk, using a cursor and an explicit stack of
 * open elements in place of recursion. The whole text is first tested as UTF-8; then the prologue,
 * the root tag, the body and whatever trails it are read in that order, each step leaving the
 * cursor where the next one starts. Text inside a scalar is decoded into that element's frame and
 * judged when the element closes. The first fault is thrown from wherever it is found and becomes
 * the returned "line N" message in xmlPlistFault, so the steps between pass no errors along.
 */
#include "XmlPlistCheck.h"

#include "PlistValueSyntax.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace portsmith::plutil {

namespace {

// Carries a byte offset; the line number is worked out only when the fault is reported.
struct Fault {
    std::size_t position;
    std::string message;
};

enum class Kind { Plist, Dict, Array, Text, Integer, Real, Date, Data, Boolean };

struct ValueElement {
    std::string_view name;
    Kind kind;
};

// A key is decoded like a string, and placeValue alone enforces where it may stand. The plist
// element is absent on purpose of the lookup: nested inside itself, it is refused as no value.
constexpr ValueElement valueElements[] = {
    {"dict", Kind::Dict},       {"array", Kind::Array}, {"string", Kind::Text}, {"key", Kind::Text},
    {"data", Kind::Data},       {"date", Kind::Date},   {"integer", Kind::Integer}, {"real", Kind::Real},
    {"true", Kind::Boolean},    {"false", Kind::Boolean},
};

// One open element. The name is a view into the document, and start is the offset of its '<', kept
// for messages about an element that turns out wrong later.
struct Frame {
    Frame(std::string_view name, Kind kind, std::size_t start) : name(name), kind(kind), start(start) {}

    std::string_view name;
    Kind kind;
    std::size_t start;
    int values = 0;             // <plist>: how many it holds
    bool awaitingValue = false; // <dict>: a key was read, its value is next
    std::string content;        // scalars: the decoded text
};

struct StartTag {
    std::string_view name;
    bool selfClosing = false;
};

bool isContainer(Kind kind)
{
    return kind == Kind::Plist || kind == Kind::Dict || kind == Kind::Array;
}

// The four white-space characters of XML, without the locale dependence of std::isspace.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True for empty text as well, which lets a boolean written as a start and end tag pass.
bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isSpace);
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Applied to raw characters and to character references alike, so a reference cannot bring in a
// control character, a surrogate or U+FFFE that the raw text may not hold.
bool isXmlCharacter(std::uint32_t code)
{
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    return code <= 0xD7FF || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Expects a code that isXmlCharacter has accepted. For example 0xE9 takes the two-byte branch:
// 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point of the UTF-8 sequence at `at`, with its length; 0 length
// for bytes that are no valid (shortest, non-surrogate) sequence.
std::pair<std::uint32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at)
{
    // Without the cast, a signed char would make bytes from 0x80 up negative and they would pass
    // as ASCII below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The lowest code that needs this many bytes. The bytes C0 80 decode to 0, which is below
    // 0x80, and so are refused as an overlong form.
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        // A continuation byte standing alone (0x80 to 0xBF) or a lead of 0xF8 and above.
        return {0, 0};
    }
    if (at + length > text.size())
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The bit pattern alone admits surrogates: ED A0 80 decodes to 0xD800 and is stopped here.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

std::string quoted(std::string_view text)
{
    // Counted in bytes; keeps the message short when a data element holds a long text.
    constexpr std::size_t shown = 40;
    std::string out = "'";
    out += text.substr(0, shown);
    if (text.size() > shown)
        out += "...";
    return out + "'";
}

std::string element(std::string_view name)
{
    return "<" + std::string(name) + ">";
}

// Good for one run, since the cursor is not reset. lineOf can still be called after run has
// thrown, because it depends only on the document and the given offset.
class Checker {
public:
    Checker(std::string_view document, int maxDepth) : m_doc(document), m_maxDepth(maxDepth) {}

    void run()
    {
        // Comes first because the later steps search for single bytes such as '<' and '&'. In
        // valid UTF-8 those never occur inside a multi-byte character.
        checkCharacters();
        if (lookingAt("\xEF\xBB\xBF"))
            m_pos = 3;
        // The character after the five matched ones tells a declaration from a processing
        // instruction whose name merely begins with xml, such as xml-stylesheet; skipMisc passes
        // over the latter.
        if (lookingAt("<?xml") && m_doc.size() > m_pos + 5 && (isSpace(m_doc[m_pos + 5]) || m_doc[m_pos + 5] == '?'))
            readDeclaration();
        skipMisc(true);
        if (atEnd())
            fail(m_pos, "there is no <plist> element");
        // Stray text, an end tag, or a second DOCTYPE that skipMisc left in place all stop here,
        // so readStartTag is entered only after a plain '<'.
        if (!lookingAt("<") || lookingAt("</") || lookingAt("<!"))
            fail(m_pos, "expected the <plist> element");
        const std::size_t rootStart = m_pos++;
        const StartTag root = readStartTag(rootStart);
        if (root.name != "plist")
            fail(rootStart, "the root element is " + element(root.name) + ", not <plist>");
        readBody(rootStart, root);
        skipMisc(false);
        if (!atEnd())
            fail(m_pos, "content after </plist>");
    }

    std::size_t lineOf(std::size_t position) const
    {
        return 1 + static_cast<std::size_t>(std::count(m_doc.begin(), m_doc.begin() + position, '\n'));
    }

private:
    [[noreturn]] void fail(std::size_t position, std::string message) const
    {
        throw Fault{position, std::move(message)};
    }

    bool atEnd() const { return m_pos >= m_doc.size(); }
    // Near the end substr returns fewer characters and the comparison is simply false. It would
    // throw for a cursor beyond the end, so m_pos must never pass m_doc.size().
    bool lookingAt(std::string_view text) const { return m_doc.substr(m_pos, text.size()) == text; }

    // Tells whether anything was skipped; readStartTag needs that to insist on space before an
    // attribute.
    bool skipSpaces()
    {
        const std::size_t start = m_pos;
        while (!atEnd() && isSpace(m_doc[m_pos]))
            ++m_pos;
        return m_pos > start;
    }

    // Moves past `terminator`, searched from `from`; fails at `start` without one.
    void skipPast(std::size_t start, std::size_t from, std::string_view terminator, const char* what)
    {
        // Callers pass a `from` beyond the opening marker, so the dashes that open a comment
        // cannot also serve to close it.
        const std::size_t end = m_doc.find(terminator, from);
        if (end == std::string_view::npos)
            fail(start, std::string("unterminated ") + what);
        m_pos = end + terminator.size();
    }

    void checkCharacters() const
    {
        for (std::size_t at = 0; at < m_doc.size();) {
            const auto [code, length] = decodeUtf8(m_doc, at);
            // Stopping on length 0 also guarantees that the loop moves forward by at least one
            // byte each time.
            if (length == 0)
                fail(at, "the text is not valid UTF-8");
            if (!isXmlCharacter(code))
                fail(at, "a character not allowed in XML (code " + std::to_string(code) + ")");
            at += length;
        }
    }

    void readDeclaration()
    {
        const std::size_t start = m_pos;
        skipPast(start, start + 2, "?>", "XML declaration");
        const std::string_view declaration = m_doc.substr(start, m_pos - start);
        const std::size_t key = declaration.find("encoding");
        // A declaration that names no encoding leaves the XML default, UTF-8, which
        // checkCharacters has already confirmed.
        if (key == std::string_view::npos)
            return;
        const std::size_t open = declaration.find_first_of("\"'", key);
        // The closing quote must be the same character as the opening one. With no opening quote,
        // npos is carried over into `close` and reported as malformed.
        const std::size_t close = open == std::string_view::npos ? open : declaration.find(declaration[open], open + 1);
        if (close == std::string_view::npos)
            fail(start, "malformed XML declaration");
        std::string encoding(declaration.substr(open + 1, close - open - 1));
        // Encoding names ignore case, so "UTF-8" is compared as "utf-8".
        std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (encoding != "utf-8" && encoding != "utf8")
            fail(start, "the encoding is " + quoted(encoding) + "; only UTF-8 is read");
    }

    // White space, comments and processing instructions, and before the root
    // one document type declaration.
    void skipMisc(bool beforeRoot)
    {
        // After one DOCTYPE a second is no longer skipped; the loop returns at it and the caller
        // reports it.
        bool doctypeSeen = false;
        for (;;) {
            skipSpaces();
            if (lookingAt("<!--")) {
                skipPast(m_pos, m_pos + 4, "-->", "comment");
            } else if (lookingAt("<?")) {
                skipPast(m_pos, m_pos + 2, "?>", "processing instruction");
            } else if (beforeRoot && !doctypeSeen && lookingAt("<!DOCTYPE")) {
                skipDoctype();
                doctypeSeen = true;
            } else {
                return;
            }
        }
    }

    void skipDoctype()
    {
        const std::size_t start = m_pos;
        // The quote character now open, or 0 outside quotes. A '>' or '[' within a quoted
        // identifier therefore does not count.
        char quote = 0;
        // Starts after the nine characters of the DOCTYPE marker that skipMisc matched.
        for (m_pos += 9; !atEnd(); ++m_pos) {
            const char c = m_doc[m_pos];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                // An internal subset may contain its own '>' and may declare entities, while
                // appendEntity knows only the five predefined ones.
                fail(start, "a DOCTYPE with an internal subset is not supported");
            } else if (c == '>') {
                ++m_pos;
                return;
            }
        }
        fail(start, "unterminated DOCTYPE");
    }

    // Returns an empty view and leaves the cursor alone when no name starts here; callers turn
    // that into a fault at their tag.
    std::string_view readName()
    {
        const std::size_t start = m_pos;
        if (!atEnd() && isNameStart(m_doc[m_pos])) {
            while (!atEnd() && isNameChar(m_doc[m_pos]))
                ++m_pos;
        }
        return m_doc.substr(start, m_pos - start);
    }

    // After "<": the name, the attributes (checked for form only) and the end.
    StartTag readStartTag(std::size_t tagStart)
    {
        StartTag tag;
        tag.name = readName();
        if (tag.name.empty())
            fail(tagStart, "malformed tag");
        for (;;) {
            // The tag's end is tested before the space is demanded, so a tag may close with or
            // without space. Two attributes run together, as in a="1"b="2", fail because `spaced`
            // is false.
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

    void readAttributeValue(std::size_t tagStart, std::string_view tagName)
    {
        skipSpaces();
        if (!lookingAt("="))
            fail(tagStart, "malformed attribute in " + element(tagName));
        ++m_pos;
        skipSpaces();
        if (atEnd() || (m_doc[m_pos] != '"' && m_doc[m_pos] != '\''))
            fail(tagStart, "unquoted attribute value in " + element(tagName));
        // Searches for the same quote that opened the value, so the other kind of quote and a '>'
        // may appear inside it.
        const std::size_t close = m_doc.find(m_doc[m_pos], m_pos + 1);
        if (close == std::string_view::npos)
            fail(tagStart, "unterminated attribute value in " + element(tagName));
        if (m_doc.substr(m_pos, close - m_pos).find('<') != std::string_view::npos)
            fail(tagStart, "a '<' inside an attribute value of " + element(tagName));
        m_pos = close + 1;
    }

    // Entered with the cursor past the "</". Space is accepted after the name but not before it,
    // where readName would come back empty.
    std::string_view readEndTag(std::size_t tagStart)
    {
        const std::string_view name = readName();
        skipSpaces();
        if (atEnd())
            fail(tagStart, "the file ends inside an end tag");
        if (name.empty() || !lookingAt(">"))
            fail(tagStart, "malformed end tag");
        ++m_pos;
        return name;
    }

    // Runs until the root's frame is popped, leaving what follows the root to run(). Every branch
    // either moves the cursor or throws, so the loop ends.
    void readBody(std::size_t rootStart, const StartTag& root)
    {
        std::vector<Frame> stack;
        stack.emplace_back(root.name, Kind::Plist, rootStart);
        // A self-closing root has counted no value, so checkComplete refuses it at once.
        if (root.selfClosing)
            finishTop(stack);
        while (!stack.empty()) {
            if (atEnd()) {
                const Frame& open = stack.back();
                fail(m_pos, "the file ends inside " + element(open.name) + " opened on line "
                                + std::to_string(lineOf(open.start)));
            }
            // The longer markers are tested before "<!" and "<", which are prefixes of them.
            // Comments and processing instructions leave the frame untouched, so an integer
            // written as 1, a comment, then 2 is judged as "12".
            if (lookingAt("<!--")) {
                skipPast(m_pos, m_pos + 4, "-->", "comment");
            } else if (lookingAt("<![CDATA[")) {
                readCharacterData(stack.back());
            } else if (lookingAt("<?")) {
                skipPast(m_pos, m_pos + 2, "?>", "processing instruction");
            } else if (lookingAt("</")) {
                closeElement(stack);
            } else if (lookingAt("<!")) {
                fail(m_pos, "unexpected markup");
            } else if (lookingAt("<")) {
                openElement(stack);
            } else {
                readText(stack.back());
            }
        }
    }

    // Takes the element through its parent's rules before pushing it. The depth test uses the
    // stack size before the push: with a maximum of 2, the third nested value finds the root and
    // two values, 3 frames, and is refused.
    void openElement(std::vector<Frame>& stack)
    {
        const std::size_t tagStart = m_pos++;
        const StartTag tag = readStartTag(tagStart);
        // Valid only until emplace_back below, which may move the frames to new storage.
        Frame& parent = stack.back();
        if (!isContainer(parent.kind))
            fail(tagStart, element(tag.name) + " inside " + element(parent.name));
        const auto rule = std::find_if(std::begin(valueElements), std::end(valueElements),
                                       [&](const ValueElement& value) { return value.name == tag.name; });
        if (rule == std::end(valueElements))
            fail(tagStart, element(tag.name) + " is not a property-list value");
        placeValue(parent, tag.name, tagStart);
        // The <plist> frame is no value; everything above it is one level.
        if (static_cast<int>(stack.size()) > m_maxDepth)
            fail(tagStart, "values nested deeper than " + std::to_string(m_maxDepth) + " levels");
        stack.emplace_back(tag.name, rule->kind, tagStart);
        // No end tag will follow, so the element is judged now, with empty content.
        if (tag.selfClosing)
            finishTop(stack);
    }

    // Updates the parent as well as checking it, so it must run exactly once for each child. In a
    // dict, keys and values alternate; an array takes any number of values but no key.
    void placeValue(Frame& parent, std::string_view name, std::size_t tagStart)
    {
        const bool isKey = name == "key";
        if (parent.kind == Kind::Dict) {
            if (!parent.awaitingValue && !isKey)
                fail(tagStart, element(name) + " where a <key> was expected");
            if (parent.awaitingValue && isKey)
                fail(tagStart, "<key> where the value of the previous <key> was expected");
            // After the two tests above, one flip serves both cases: a key sets the flag and its
            // value clears it.
            parent.awaitingValue = !parent.awaitingValue;
            return;
        }
        if (isKey)
            fail(tagStart, "<key> outside a <dict>");
        // The first value sees a count of 0 and passes, the second sees 1 and fails.
        if (parent.kind == Kind::Plist && parent.values++ > 0)
            fail(tagStart, "a second value inside <plist>");
    }

    void closeElement(std::vector<Frame>& stack)
    {
        const std::size_t tagStart = m_pos;
        m_pos += 2;
        const std::string_view name = readEndTag(tagStart);
        // readBody calls this only while a frame is open, so back() exists.
        const Frame& open = stack.back();
        if (name != open.name)
            fail(tagStart, "</" + std::string(name) + "> does not close " + element(open.name) + " opened on line "
                               + std::to_string(lineOf(open.start)));
        finishTop(stack);
    }

    void finishTop(std::vector<Frame>& stack)
    {
        // The check needs the frame's name, start and content, which pop_back destroys.
        checkComplete(stack.back());
        stack.pop_back();
    }

    // Judges an element once all its content is known. Faults point at the start tag, except for a
    // dict left with a dangling key, which is reported where the dict ends.
    void checkComplete(const Frame& frame) const
    {
        const std::string name = element(frame.name);
        switch (frame.kind) {
        case Kind::Plist:
            if (frame.values == 0)
                fail(frame.start, "<plist> holds no value");
            return;
        case Kind::Dict:
            if (frame.awaitingValue)
                fail(m_pos, "the last <key> of the <dict> opened on line " + std::to_string(lineOf(frame.start))
                                + " has no value");
            return;
        case Kind::Integer:
            if (!isIntegerText(frame.content))
                fail(frame.start, name + " holds no integer in range: " + quoted(frame.content));
            return;
        case Kind::Real:
            if (!isRealText(frame.content))
                fail(frame.start, name + " holds no number: " + quoted(frame.content));
            return;
        case Kind::Date:
            if (!isDateText(frame.content))
                fail(frame.start, name + " holds no date of the form YYYY-MM-DDTHH:MM:SSZ: " + quoted(frame.content));
            return;
        case Kind::Data:
            if (!isBase64Text(frame.content))
                fail(frame.start, name + " holds no valid base64: " + quoted(frame.content));
            return;
        // White space and comments are tolerated inside; any other text is not.
        case Kind::Boolean:
            if (!isBlank(frame.content))
                fail(frame.start, name + " must be empty");
            return;
        // Strings and keys may hold any decoded text, and stray text in an array was already
        // refused as it was read.
        case Kind::Array:
        case Kind::Text:
            return;
        }
    }

    void readCharacterData(Frame& frame)
    {
        const std::size_t start = m_pos;
        skipPast(start, start + 9, "]]>", "CDATA section");
        // The opener takes 9 characters and the terminator 3, hence the 12: a section of 14
        // characters in all holds 2 of data. Entities are not decoded here, so an '&' stays as it
        // is.
        const std::string_view data = m_doc.substr(start + 9, m_pos - start - 12);
        if (isContainer(frame.kind)) {
            if (!isBlank(data))
                fail(start, "text outside a value in " + element(frame.name));
            return;
        }
        // Appended, not assigned, since one value may mix plain text with several CDATA sections.
        frame.content += data;
    }

    void readText(Frame& frame)
    {
        const std::size_t start = m_pos;
        // Without a further '<', find gives npos and the text runs to the end of the document;
        // readBody then reports the element left open.
        const std::size_t end = std::min(m_doc.find('<', start), m_doc.size());
        m_pos = end;
        std::string decoded;
        // Text between a container's children is decoded too, into a scratch string. A malformed
        // entity there is still caught, and a reference to a space still counts as blank.
        decodeText(start, end, isContainer(frame.kind) ? decoded : frame.content);
        if (isContainer(frame.kind) && !isBlank(decoded))
            fail(start, "text outside a value in " + element(frame.name) + ": " + quoted(decoded));
    }

    void decodeText(std::size_t start, std::size_t end, std::string& out) const
    {
        for (std::size_t at = start; at < end;) {
            // An '&' at or beyond `end` belongs to later text and is left for a later call.
            const std::size_t amp = std::min(m_doc.find('&', at), end);
            out += m_doc.substr(at, amp - at);
            if (amp == end)
                return;
            const std::size_t semicolon = m_doc.find(';', amp);
            // Allows at most 11 characters between '&' and ';'. The longest reference without
            // leading zeros, #x10FFFF, needs 8.
            if (semicolon == std::string_view::npos || semicolon >= end || semicolon - amp > 12)
                fail(amp, "an '&' that starts no entity");
            appendEntity(amp, m_doc.substr(amp + 1, semicolon - amp - 1), out);
            at = semicolon + 1;
        }
    }

    void appendEntity(std::size_t position, std::string_view name, std::string& out) const
    {
        static constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, character] : named) {
            if (name == entity) {
                out += character;
                return;
            }
        }
        // Also refuses a lone '#', so name[1] exists below.
        if (name.size() < 2 || name[0] != '#')
            fail(position, "unknown entity &" + std::string(name) + ";");
        // XML takes only a lower-case x. With an upper-case one the name is read as decimal, and
        // the X itself is refused as a digit.
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        for (char c : digits) {
            const bool decimal = c >= '0' && c <= '9';
            const bool hexLetter = hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
            // Testing the code before it grows rules out overflow: the largest result is 0x10FFFF
            // * 16 + 15, well within 32 bits. An excess produced by the last digit is left to
            // isXmlCharacter.
            if ((!decimal && !hexLetter) || code > 0x10FFFF)
                fail(position, "malformed character reference &" + std::string(name) + ";");
            // Setting bit 0x20 lowers the letter: 'F' becomes 'f', and 'f' - 'a' + 10 is 15.
            const std::uint32_t digit = decimal ? static_cast<std::uint32_t>(c - '0')
                                                : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
            code = code * (hex ? 16 : 10) + digit;
        }
        if (digits.empty() || !isXmlCharacter(code))
            fail(position, "character reference &" + std::string(name) + "; names no allowed character");
        appendUtf8(out, code);
    }

    // A view only: the caller's text must outlive the checker and the names held in its frames.
    std::string_view m_doc;
    int m_maxDepth;
    std::size_t m_pos = 0;
};

} // namespace

std::optional<std::string> xmlPlistFault(std::string_view document, int maxDepth)
{
    // Declared outside the try block so that the handler can still ask it for the line. Only Fault
    // is caught; an exception such as std::bad_alloc passes through to the caller.
    Checker checker(document, maxDepth);
    try {
        checker.run();
    } catch (const Fault& fault) {
        return "line " + std::to_string(checker.lineOf(fault.position)) + ": " + fault.message;
    }
    return std::nullopt;
}

} // namespace portsmith::plutil
