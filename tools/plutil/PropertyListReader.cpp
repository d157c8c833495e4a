/*
 * Turns bytes into a libplist tree and a tree back into XML text, with a fault check on each way.
 * readPropertyList picks the format by its leading magic and runs that format's check before the
 * library parses anything. toXml works the other way round: the library writes first, and the XML
 * check then judges what it wrote.
 */
#include "PropertyListReader.h"

#include "BinaryPlistCheck.h"
#include "XmlPlistCheck.h"

#include <cstdint>
#include <optional>

namespace portsmith::plutil {

namespace {

constexpr std::string_view binaryMagic = "bplist";

PlistHandle parsedBinary(std::string_view bytes)
{
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistHandle(root);
}

PlistHandle parsedXml(std::string_view bytes)
{
    // The reader trips over a byte-order mark followed by anything but <plist>.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix(byteOrderMark.size());
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return PlistHandle(root);
}

ReadOutcome faulty(std::string fault)
{
    return ReadOutcome{nullptr, std::move(fault)};
}

} // namespace

ReadOutcome readPropertyList(std::string_view bytes)
{
    if (bytes.empty())
        return faulty("the file is empty");
    // The library takes lengths as uint32_t, so this bound keeps the casts in parsedBinary and
    // parsedXml from cutting the size short.
    if (bytes.size() > UINT32_MAX)
        return faulty("the file is too large for a property list");
    const bool binary = bytes.substr(0, binaryMagic.size()) == binaryMagic;
    const std::optional<std::string> fault =
        binary ? binaryPlistFault(bytes, maximumNesting) : xmlPlistFault(bytes, maximumNesting);
    if (fault)
        return faulty(*fault);
    // Bytes that pass the check can still yield no tree; the handle is then null and becomes a
    // fault below.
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
    // Copied out before the library's buffer is freed on the next line.
    XmlText result{std::string(xml, length), {}};
    plist_to_xml_free(xml);
    if (const std::optional<std::string> fault = xmlPlistFault(result.text, maximumNesting))
        result = XmlText{{}, "the list cannot be written as XML: " + *fault};
    return result;
}

} // namespace portsmith::plutil
