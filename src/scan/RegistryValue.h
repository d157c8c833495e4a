#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <variant>
#include <vector>

namespace portsmith {

class RegistryValue;
struct RegistryDictionaryEntry;

// An immutable list of values; copies share one body.
class RegistryArray {
public:
    RegistryArray();
    explicit RegistryArray(std::vector<RegistryValue> items);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const RegistryValue& at(qsizetype index) const;
    const std::vector<RegistryValue>& items() const;

private:
    std::shared_ptr<const std::vector<RegistryValue>> m_items;
};

// An immutable map from text keys to values that remembers the order it was
// read in. A key given twice keeps its first place and its last value. Copies
// share one body, so handing a property map around costs nothing.
class RegistryDictionary {
public:
    RegistryDictionary();
    explicit RegistryDictionary(std::vector<RegistryDictionaryEntry> entries);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // Exact, case-sensitive key match; nullptr when absent. The pointer lives
    // as long as any copy of this dictionary.
    const RegistryValue* find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    // In read order.
    const std::vector<RegistryDictionaryEntry>& entries() const;

private:
    struct Body;
    std::shared_ptr<const Body> m_body;
};

// One registry property value. The kinds are those the readers tell apart;
// everything else a registry can hold (dates, reals, integers too large for
// 64 bits) is Unusable and every reader passes it over.
class RegistryValue {
public:
    enum class Kind { Unusable, Text, Bytes, Integer, Array, Dictionary };

    RegistryValue() = default;  // Unusable
    static RegistryValue text(QString value);
    static RegistryValue bytes(QByteArray value);
    static RegistryValue integer(qint64 value);  // booleans arrive as 1 and 0
    static RegistryValue array(RegistryArray value);
    static RegistryValue dictionary(RegistryDictionary value);

    Kind kind() const { return Kind(m_value.index()); }

    // The value when it is of that kind, nullptr otherwise.
    const QString* asText() const { return std::get_if<QString>(&m_value); }
    const QByteArray* asBytes() const { return std::get_if<QByteArray>(&m_value); }
    const qint64* asInteger() const { return std::get_if<qint64>(&m_value); }
    const RegistryArray* asArray() const { return std::get_if<RegistryArray>(&m_value); }
    const RegistryDictionary* asDictionary() const { return std::get_if<RegistryDictionary>(&m_value); }

    bool operator==(const RegistryValue& other) const;

private:
    using Storage = std::variant<std::monostate, QString, QByteArray, qint64, RegistryArray, RegistryDictionary>;
    explicit RegistryValue(Storage value) : m_value(std::move(value)) {}

    Storage m_value;
};

struct RegistryDictionaryEntry {
    QString key;
    RegistryValue value;
};

} // namespace portsmith
