/*
 * Turns a property list recorded with ioreg into an in-memory Registry. The three loading
 * functions form a chain from path to bytes to parsed value, so a caller can enter at the stage it
 * has data for, and the problems they detect end in failLoad with the origin in the message.
 * makeEntry copies the recorded dictionaries into a tree of RecordedEntry values owned by
 * RecordedRegistry. Handles and child iterators merely refer into that tree, so the registry must
 * outlive them.
 */
#include "scan/RecordedRegistry.h"

#include "scan/PropertyListReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace portsmith {

namespace {

// Larger files are refused before reading; real recordings are a few MB.
constexpr qint64 maximumFileSize = qint64(1) << 30;

const QString classKey = QStringLiteral("IOObjectClass");
const QString childrenKey = QStringLiteral("IORegistryEntryChildren");

// Keys ioreg adds to each entry that are not registry properties.
bool isRecorderKey(const QString& key)
{
    static const QStringList keys{
        QStringLiteral("IOObjectClass"),        QStringLiteral("IORegistryEntryChildren"),
        QStringLiteral("IORegistryEntryName"),  QStringLiteral("IORegistryEntryLocation"),
        QStringLiteral("IORegistryEntryID"),    QStringLiteral("IOObjectRetainCount"),
        QStringLiteral("IOServiceState"),       QStringLiteral("IOServiceBusyState"),
        QStringLiteral("IOServiceBusyTime"),    QStringLiteral("IOObjectInheritance"),
    };
    // The prefix test turns away other keys before the linear search. It relies on each listed key
    // starting with "IO"; a listed key without that prefix would never match.
    return key.startsWith(QLatin1String("IO")) && keys.contains(key);
}

struct RecordedEntry {
    // None when the recording has no text under the class key; an empty text is kept as an empty
    // name.
    std::optional<QString> className;
    RegistryDictionary properties;
    // Held by value, and handles refer straight to these elements, so the vector must not change
    // once the registry is built. A vector of the still incomplete type is allowed since C++17.
    std::vector<RecordedEntry> children;
};

// The entry dictionaries below one "IORegistryEntryChildren" value, in order;
// anything that is not a dictionary is no entry and is passed over.
std::vector<const RegistryDictionary*> childDictionaries(const RegistryValue* children)
{
    // The pointers lead into the storage behind `children`, which must stay alive while the result
    // is used.
    std::vector<const RegistryDictionary*> found;
    if (!children)
        return found;
    // A lone dictionary counts as a list of one.
    if (const RegistryDictionary* single = children->asDictionary()) {
        found.push_back(single);
    } else if (const RegistryArray* list = children->asArray()) {
        found.reserve(size_t(list->size()));
        for (const RegistryValue& item : list->items()) {
            if (const RegistryDictionary* entry = item.asDictionary())
                found.push_back(entry);
        }
    }
    return found;
}

// Depth is bounded by the reader's nesting limit, so recursion is safe here.
RecordedEntry makeEntry(const RegistryDictionary& recorded)
{
    RecordedEntry entry;
    if (const RegistryValue* name = recorded.find(classKey); name && name->asText())
        entry.className = *name->asText();
    std::vector<RegistryDictionaryEntry> properties;
    properties.reserve(recorded.entries().size());
    for (const RegistryDictionaryEntry& item : recorded.entries()) {
        // The class and the children get fields of their own; the other recorder keys are dropped,
        // so looking up "IORegistryEntryName" in the finished map finds nothing.
        if (!isRecorderKey(item.key))
            properties.push_back(item);
    }
    entry.properties = RegistryDictionary(std::move(properties));
    // Looked up in `recorded`, since the filter above has removed this key from entry.properties.
    const std::vector<const RegistryDictionary*> children = childDictionaries(recorded.find(childrenKey));
    entry.children.reserve(children.size());
    for (const RegistryDictionary* child : children)
        entry.children.push_back(makeEntry(*child));
    return entry;
}

// Refers to an entry without copying or owning it, so creating a handle costs the same however
// large the subtree is.
class RecordedHandle final : public RegistryEntry {
public:
    explicit RecordedHandle(const RecordedEntry& entry) : entry(entry) {}
    const RecordedEntry& entry;
};

class RecordedChildIterator final : public RegistryChildIterator {
public:
    explicit RecordedChildIterator(const std::vector<RecordedEntry>& children) : m_children(children) {}
    RegistryEntryHandle next() override
    {
        // m_next stays put at the end, so further calls keep giving null.
        if (m_next >= m_children.size())
            return nullptr;
        return std::make_unique<RecordedHandle>(m_children[m_next++]);
    }

private:
    const std::vector<RecordedEntry>& m_children;
    size_t m_next = 0;
};

class RecordedRegistry final : public Registry {
public:
    explicit RecordedRegistry(RecordedEntry root) : m_root(std::move(root)) {}

    RegistryEntryHandle rootEntry() const override { return std::make_unique<RecordedHandle>(m_root); }
    std::optional<RegistryDictionary> properties(const RegistryEntry& entry) const override
    {
        // Always a map: an entry without properties gives an empty one, not the none that stands
        // for an unreadable map.
        return recorded(entry).properties;
    }
    std::optional<QString> className(const RegistryEntry& entry) const override
    {
        return recorded(entry).className;
    }
    std::unique_ptr<RegistryChildIterator> children(const RegistryEntry& entry) const override
    {
        // Not null for a leaf either; its iterator is simply at the end from the start.
        return std::make_unique<RecordedChildIterator>(recorded(entry).children);
    }

private:
    // Handles come only from this registry.
    static const RecordedEntry& recorded(const RegistryEntry& entry)
    {
        // static_cast checks nothing at run time, so a handle of another Registry class would be
        // undefined behaviour here.
        return static_cast<const RecordedHandle&>(entry).entry;
    }

    // Not changed after construction; the references in handles and iterators and the reads from
    // several threads depend on that.
    RecordedEntry m_root;
};

// [[noreturn]] lets recordedRegistryFromValue end in this call without a return statement. The
// two-argument arg() fills both places in one pass, so a path containing "%2" is not taken for a
// placeholder.
[[noreturn]] void failLoad(const QString& origin, const QString& reason)
{
    throw RegistryLoadError(QStringLiteral("Cannot load the recorded registry \"%1\": %2.").arg(origin, reason));
}

} // namespace

std::shared_ptr<const Registry> recordedRegistryFromValue(const RegistryValue& top, const QString& origin)
{
    if (const RegistryDictionary* root = top.asDictionary())
        return std::make_shared<const RecordedRegistry>(makeEntry(*root));
    if (top.asArray()) {
        // A Registry has one root, so the dictionaries of an array are gathered below a made-up
        // one. This holds for an array of one as well, whose entry then sits one level below the
        // root. An array without dictionaries falls through to the failure at the end.
        const std::vector<const RegistryDictionary*> subtrees = childDictionaries(&top);
        if (!subtrees.empty()) {
            RecordedEntry root;
            root.className = QStringLiteral("IORegistryEntry");
            root.children.reserve(subtrees.size());
            for (const RegistryDictionary* subtree : subtrees)
                root.children.push_back(makeEntry(*subtree));
            return std::make_shared<const RecordedRegistry>(std::move(root));
        }
    }
    failLoad(origin, QStringLiteral("it holds no registry entry at the top (expected the dictionary, or the "
                                    "array of dictionaries, that \"ioreg -a -l\" writes)"));
}

std::shared_ptr<const Registry> recordedRegistryFromBytes(const QByteArray& bytes, const QString& origin)
{
    // all_of is true for an empty range, so zero bytes and nothing but white space are reported
    // alike.
    const bool blank = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return QChar::isSpace(uchar(c)); });
    if (blank)
        failLoad(origin, QStringLiteral("the file is empty"));
    RegistryValue top;
    try {
        top = readPropertyList(bytes);
    } catch (const PropertyListError& error) {
        failLoad(origin, QStringLiteral("it is not a readable property list (%1)").arg(error.reason()));
    }
    return recordedRegistryFromValue(top, origin);
}

std::shared_ptr<const Registry> loadRecordedRegistry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        failLoad(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        failLoad(path, QStringLiteral("it is a folder, not a file"));
    // Tested before readAll() puts the whole file in memory; exactly 1 GiB still passes.
    if (info.size() > maximumFileSize)
        failLoad(path, QStringLiteral("the file is larger than 1 GiB, far more than any recorded registry"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failLoad(path, QStringLiteral("the file cannot be opened (%1)").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result of its own and may return just part of the data, so without
    // this test a cut-off file would go on to the parser.
    if (file.error() != QFileDevice::NoError)
        failLoad(path, QStringLiteral("the file cannot be read (%1)").arg(file.errorString()));
    return recordedRegistryFromBytes(bytes, path);
}

} // namespace portsmith
