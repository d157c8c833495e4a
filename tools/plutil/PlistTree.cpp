/*
 * Turns property-list bytes into a libplist tree and a tree back into XML text, with the strict
 * reader as gatekeeper both ways. Incoming bytes must pass it before libplist parses them, and XML
 * that libplist produced must pass it before it is returned.
 */
#include "PlistTree.h"

#include "plist/PropertyListReader.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace portsmith::plutil {

namespace {

PlistHandle parsedBinary(const QByteArray& bytes)
{
    // Success is judged by this pointer alone: if it is still null after the call, readPlistTree
    // reports a fault.
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistHandle(root);
}

PlistHandle parsedXml(const QByteArray& bytes)
{
    // The library trips over a byte-order mark followed by anything but <plist>.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    plist_t root = nullptr;
    plist_from_xml(text.constData(), static_cast<uint32_t>(text.size()), &root);
    return PlistHandle(root);
}

ReadOutcome faulty(std::string fault)
{
    return ReadOutcome{nullptr, std::move(fault)};
}

// What our reader finds wrong with the bytes, or nothing.
std::optional<std::string> strictFault(const QByteArray& bytes)
{
    // Only a PropertyListError becomes a fault text; other exceptions pass through.
    try {
        readPropertyList(bytes);
    } catch (const PropertyListError& error) {
        return error.reason().toStdString();
    }
    return std::nullopt;
}

} // namespace

ReadOutcome readPlistTree(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return faulty("the file is empty");
    // Must come before parsing, where the size is cast to 32 bits: 4294967297 bytes would be
    // passed on as 1.
    if (static_cast<quint64>(bytes.size()) > std::numeric_limits<uint32_t>::max())
        return faulty("the file is too large for a property list");
    if (const std::optional<std::string> fault = strictFault(bytes))
        return faulty(*fault);
    const bool binary = bytes.startsWith("bplist");
    PlistHandle root = binary ? parsedBinary(bytes) : parsedXml(bytes);
    if (!root)
        return faulty(binary ? "the binary property list could not be read"
                             : "the XML property list could not be read");
    return ReadOutcome{std::move(root), {}};
}

XmlText toXml(plist_t root)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    if (!xml)
        return XmlText{{}, "the list could not be written as XML"};
    // Copies the text, so the library's buffer can be freed at once, before any later return.
    const QByteArray text(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    if (const std::optional<std::string> fault = strictFault(text))
        return XmlText{{}, "the list cannot be written as XML: " + *fault};
    return XmlText{text.toStdString(), {}};
}

} // namespace portsmith::plutil
