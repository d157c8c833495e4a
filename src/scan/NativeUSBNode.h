#pragma once

#include "plist/PropertyValue.h"

#include <QString>

#include <vector>

namespace portsmith {

// One registry entry in a scan's snapshot (RegistrySnapshot owns every node);
// parent and child links never own. Not changed once the snapshot is complete.
struct NativeUSBNode {
    QString name;                  // registryName over the properties, class as fallback; may hold "@location"
    QString location;              // registryLocation; upper case; may be empty
    QString className;             // empty when the registry reports none
    PropertyDictionary properties; // empty when unreadable
    const NativeUSBNode* parent = nullptr;
    std::vector<const NativeUSBNode*> children; // registry order
};

// The node and its whole subtree in pre-order: parents before descendants,
// siblings in registry order.
std::vector<const NativeUSBNode*> flatten(const NativeUSBNode& node);

} // namespace portsmith
