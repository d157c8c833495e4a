/*
 * Answers registry queries from a tree held in memory: a handle's token is the address of its
 * RegistryTreeEntry, and the keeper holds the tree that entry lives in. The queries take no lock,
 * so a tree must not change once handles to it are out.
 */
#include "registry/RegistryTree.h"

namespace portsmith {

namespace {

// Needs a handle made by handleOf; an empty one has no entry behind it.
const RegistryTreeEntry& treeEntry(const RegistryEntryHandle& entry)
{
    return *static_cast<const RegistryTreeEntry*>(entry.token());
}

} // namespace

std::optional<PropertyDictionary> TreeRegistry::properties(const RegistryEntryHandle& entry) const
{
    return treeEntry(entry).properties;
}

std::optional<QString> TreeRegistry::className(const RegistryEntryHandle& entry) const
{
    return treeEntry(entry).className;
}

std::optional<std::vector<RegistryEntryHandle>> TreeRegistry::children(const RegistryEntryHandle& entry) const
{
    const std::vector<RegistryTreeEntry>& children = treeEntry(entry).children;
    std::vector<RegistryEntryHandle> handles;
    handles.reserve(children.size());
    // Children lie inside their parent's vector, so the parent's keeper covers them too.
    for (const RegistryTreeEntry& child : children)
        handles.push_back(handleOf(child, entry.keeper()));
    return handles;
}

RegistryEntryHandle TreeRegistry::handleOf(const RegistryTreeEntry& entry, std::shared_ptr<const void> keeper)
{
    return RegistryEntryHandle(&entry, std::move(keeper));
}

} // namespace portsmith
