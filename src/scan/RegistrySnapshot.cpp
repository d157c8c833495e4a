/*
 * Copies a registry into nodes with fixed addresses, so that parents and children can be linked by
 * plain pointers. take() adds the root, then fillChildren walks down from it through entry
 * handles, and both store their nodes through addNode. No handle is kept in the snapshot.
 */
#include "scan/RegistrySnapshot.h"

#include "registry/Registry.h"
#include "scan/RegistryReaders.h"

namespace portsmith {

namespace {

NativeUSBNode& addEntry(RegistrySnapshot& snapshot, const Registry& registry, const RegistryEntryHandle& entry,
                        NativeUSBNode* parent)
{
    // An unreadable map or a missing class becomes an empty one, so the entry and its subtree
    // still appear in the copy.
    return snapshot.addNode(registry.properties(entry).value_or(PropertyDictionary()),
                            registry.className(entry).value_or(QString()), parent);
}

} // namespace

NativeUSBNode& RegistrySnapshot::addNode(const PropertyDictionary& properties, const QString& className,
                                         NativeUSBNode* parent)
{
    // Also true for the first node, as 0 % 1024 is 0. The node added when m_size is 1024 opens the
    // second chunk at slot 0.
    if (m_size % chunkSize == 0)
        m_chunks.push_back(std::make_unique<NativeUSBNode[]>(size_t(chunkSize)));
    NativeUSBNode& node = m_chunks.back()[size_t(m_size % chunkSize)];
    ++m_size;
    node.name = registryName(properties, className);
    node.location = registryLocation(properties);
    node.className = className;
    node.properties = properties;
    node.parent = parent;
    if (parent)
        parent->children.push_back(&node);
    return node;
}

void RegistrySnapshot::fillChildren(NativeUSBNode& node, const Registry& registry, const RegistryEntryHandle& entry)
{
    // An explicit stack keeps the machine stack flat however deep the
    // registry goes; the order is the recursive one: each child's subtree is
    // complete before the next sibling is added.
    struct Level {
        NativeUSBNode* node;
        std::vector<RegistryEntryHandle> children;
        size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({&node, registry.children(entry).value_or(std::vector<RegistryEntryHandle>())});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.children.size()) {
            stack.pop_back();
            continue;
        }
        // Moved out of the list, so the handle is released at the end of this pass and not when
        // the whole level is done.
        const RegistryEntryHandle child = std::move(level.children[level.next++]);
        // True for the first child only, since next has just been advanced.
        if (level.next == 1)
            level.node->children.reserve(level.children.size());
        NativeUSBNode& made = addEntry(*this, registry, child, level.node);
        // This push may reallocate the stack, so `level` must not be used after it; `made` stays
        // valid because nodes never move.
        stack.push_back({&made, registry.children(child).value_or(std::vector<RegistryEntryHandle>())});
    }
}

RegistrySnapshot RegistrySnapshot::take(const Registry& registry)
{
    RegistrySnapshot snapshot;
    const RegistryEntryHandle root = registry.rootEntry();
    if (!root)
        return snapshot;
    NativeUSBNode& node = addEntry(snapshot, registry, root, nullptr);
    snapshot.fillChildren(node, registry, root);
    return snapshot;
}

} // namespace portsmith
