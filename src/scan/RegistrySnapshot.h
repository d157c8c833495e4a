#pragma once

#include "scan/NativeUSBNode.h"

#include <QString>

#include <memory>
#include <vector>

namespace portsmith {

class Registry;
class RegistryEntryHandle;

// One scan's copy of the whole registry. Dropping it drops every node.
// Movable; node addresses stay valid across moves.
class RegistrySnapshot {
public:
    RegistrySnapshot() = default;
    RegistrySnapshot(RegistrySnapshot&&) = default;
    RegistrySnapshot& operator=(RegistrySnapshot&&) = default;

    // Copies the registry; a registry without a root gives an empty snapshot.
    static RegistrySnapshot take(const Registry& registry);

    // Null for an empty snapshot.
    const NativeUSBNode* root() const { return m_size == 0 ? nullptr : &m_chunks.front()[0]; }
    qsizetype size() const { return m_size; }

    // A node for an entry with the given map and class, name and location
    // derived, linked below `parent` (the root when parent is null).
    NativeUSBNode& addNode(const PropertyDictionary& properties, const QString& className, NativeUSBNode* parent);

    // Copies the whole subtree of `entry` below `node`, depth first in
    // registry order. A failed child listing leaves a node without children.
    void fillChildren(NativeUSBNode& node, const Registry& registry, const RegistryEntryHandle& entry);

private:
    // Fixed-size chunks: nodes never move, and a large registry costs a few
    // hundred allocations instead of one per entry.
    static constexpr qsizetype chunkSize = 1024;
    std::vector<std::unique_ptr<NativeUSBNode[]>> m_chunks;
    qsizetype m_size = 0;
};

} // namespace portsmith
