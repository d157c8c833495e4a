#include "registry/RegistryRecording.h"

#include "model/CollectorError.h"
#include "plist/PlistHandle.h"
#include "plist/PropertyListWriter.h"
#include "registry/RecordedRegistry.h"

#include <plist/plist.h>

#include <memory>

namespace portsmith {

namespace {

struct XmlTextFree {
    void operator()(char* text) const { plist_to_xml_free(text); }
};

QByteArray utf8(const QString& text)
{
    return xmlSafeText(text).toUtf8();
}

PlistHandle valueNode(const PropertyValue& value)
{
    switch (value.kind()) {
    case PropertyValue::Kind::Text:
        return PlistHandle(plist_new_string(utf8(*value.asText()).constData()));
    case PropertyValue::Kind::Bytes: {
        const QByteArray& bytes = *value.asBytes();
        return PlistHandle(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case PropertyValue::Kind::Integer:
        return PlistHandle(plist_new_uint(static_cast<uint64_t>(*value.asInteger())));
    case PropertyValue::Kind::Array: {
        PlistHandle array(plist_new_array());
        for (const PropertyValue& item : value.asArray()->items())
            plist_array_append_item(array.get(), valueNode(item).release());
        return array;
    }
    case PropertyValue::Kind::Dictionary: {
        PlistHandle dict(plist_new_dict());
        for (const PropertyDictionaryEntry& item : value.asDictionary()->entries())
            plist_dict_set_item(dict.get(), utf8(item.key).constData(), valueNode(item.value).release());
        return dict;
    }
    case PropertyValue::Kind::Unusable:
        break;
    }
    return PlistHandle(plist_new_real(0));
}

PlistHandle entryNode(const Registry& registry, const RegistryEntryHandle& entry)
{
    PlistHandle dict(plist_new_dict());
    if (const auto className = registry.className(entry))
        plist_dict_set_item(dict.get(), "IOObjectClass", plist_new_string(utf8(*className).constData()));
    for (const PropertyDictionaryEntry& item : registry.properties(entry).value_or(PropertyDictionary()).entries()) {
        // A key the reader takes for its own would change the entry read back.
        if (!isRecorderKey(item.key))
            plist_dict_set_item(dict.get(), utf8(item.key).constData(), valueNode(item.value).release());
    }
    const auto children = registry.children(entry);
    if (children && !children->empty()) {
        PlistHandle array(plist_new_array());
        for (const RegistryEntryHandle& child : *children)
            plist_array_append_item(array.get(), entryNode(registry, child).release());
        plist_dict_set_item(dict.get(), "IORegistryEntryChildren", array.release());
    }
    return dict;
}

} // namespace

QByteArray registryRecordingXml(const Registry& registry)
{
    const RegistryEntryHandle root = registry.rootEntry();
    PlistHandle top = root ? entryNode(registry, root) : PlistHandle(plist_new_dict());
    if (!root)
        plist_dict_set_item(top.get(), "IOObjectClass", plist_new_string("IORegistryEntry"));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(top.get(), &xml, &length);
    const std::unique_ptr<char, XmlTextFree> owned(xml);
    if (!xml || length == 0)
        throw PlatformError(QStringLiteral("Cannot write the recording: the serialiser produced no output."));
    return QByteArray(xml, qsizetype(length));
}

} // namespace portsmith
