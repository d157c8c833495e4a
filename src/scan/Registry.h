#pragma once

#include "scan/RegistryValue.h"

#include <QString>

#include <memory>
#include <optional>

namespace portsmith {

// A handle of one registry entry. Whatever it holds on to is released when the
// handle goes.
class RegistryEntry {
public:
    virtual ~RegistryEntry() = default;
};

using RegistryEntryHandle = std::unique_ptr<const RegistryEntry>;

// Walks the children of one entry in registry order.
class RegistryChildIterator {
public:
    virtual ~RegistryChildIterator() = default;
    // The next child; null at the end.
    virtual RegistryEntryHandle next() = 0;
};

// The registry as the scanner sees it, in the service plane: nothing but the
// root, and per entry its class name, its property map and its children.
// Implementations are immutable and safe to read from several threads.
class Registry {
public:
    virtual ~Registry() = default;

    // Null when there is no registry to read.
    virtual RegistryEntryHandle rootEntry() const = 0;
    // None when the map cannot be read.
    virtual std::optional<RegistryDictionary> properties(const RegistryEntry& entry) const = 0;
    // None when the registry reports no class.
    virtual std::optional<QString> className(const RegistryEntry& entry) const = 0;
    // Null when the children cannot be listed.
    virtual std::unique_ptr<RegistryChildIterator> children(const RegistryEntry& entry) const = 0;
};

} // namespace portsmith
