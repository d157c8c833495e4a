#pragma once

#include "registry/Registry.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace portsmith {

// One entry of a registry held in memory, with its whole subtree.
struct RegistryTreeEntry {
    std::optional<QString> className;
    PropertyDictionary properties;
    std::vector<RegistryTreeEntry> children;
};

// A registry whose entries are RegistryTreeEntry values. Subclasses say which
// tree a scan reads; each handle carries what keeps its tree alive, so a
// source that builds a fresh tree per scan drops it with the scan.
class TreeRegistry : public Registry {
public:
    std::optional<PropertyDictionary> properties(const RegistryEntryHandle& entry) const final;
    std::optional<QString> className(const RegistryEntryHandle& entry) const final;
    std::optional<std::vector<RegistryEntryHandle>> children(const RegistryEntryHandle& entry) const final;

protected:
    static RegistryEntryHandle handleOf(const RegistryTreeEntry& entry, std::shared_ptr<const void> keeper);
};

} // namespace portsmith
