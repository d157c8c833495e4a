#pragma once

#include "scan/RegistryValue.h"

#include <QString>

#include <memory>
#include <vector>

namespace portsmith {

class Registry;
class RegistryEntry;

// One registry entry in a scan's snapshot. Each node owns its children; the
// parent link does not own, so the root owns the whole tree. Not changed once
// the snapshot is complete.
struct NativeUSBNode {
    QString name;       // registryName over the properties, class as fallback; may hold "@location"
    QString location;   // registryLocation; upper case; may be empty
    QString className;  // empty when the registry reports none
    RegistryDictionary properties;  // empty when unreadable
    const NativeUSBNode* parent = nullptr;
    std::vector<std::unique_ptr<NativeUSBNode>> children;  // registry order
};

// A node for an entry with the given map and class, name and location derived.
std::unique_ptr<NativeUSBNode> makeNativeUSBNode(const RegistryDictionary& properties, const QString& className,
                                                 const NativeUSBNode* parent);

// Copies the whole subtree of `entry` below `node`, depth first in registry
// order. A failed child listing leaves a node without children.
void fillChildren(NativeUSBNode& node, const Registry& registry, const RegistryEntry& entry);

// The snapshot of the whole registry; null when it has no root.
std::unique_ptr<NativeUSBNode> takeRegistrySnapshot(const Registry& registry);

// The node and its whole subtree in pre-order: parents before descendants,
// siblings in registry order.
std::vector<const NativeUSBNode*> flatten(const NativeUSBNode& node);

} // namespace portsmith
