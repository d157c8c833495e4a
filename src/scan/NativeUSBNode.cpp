#include "scan/NativeUSBNode.h"

#include "scan/Registry.h"
#include "scan/RegistryReaders.h"

namespace portsmith {

namespace {

std::unique_ptr<NativeUSBNode> nodeForEntry(const Registry& registry, const RegistryEntry& entry,
                                            const NativeUSBNode* parent)
{
    const RegistryDictionary properties = registry.properties(entry).value_or(RegistryDictionary());
    const QString className = registry.className(entry).value_or(QString());
    return makeNativeUSBNode(properties, className, parent);
}

} // namespace

std::unique_ptr<NativeUSBNode> makeNativeUSBNode(const RegistryDictionary& properties, const QString& className,
                                                 const NativeUSBNode* parent)
{
    auto node = std::make_unique<NativeUSBNode>();
    node->name = registryName(properties, className);
    node->location = registryLocation(properties);
    node->className = className;
    node->properties = properties;
    node->parent = parent;
    return node;
}

void fillChildren(NativeUSBNode& node, const Registry& registry, const RegistryEntry& entry)
{
    // An explicit stack keeps the machine stack flat however deep the
    // registry goes; the order is the recursive one: each child's subtree is
    // complete before its next sibling is read.
    struct Level {
        NativeUSBNode* node;
        std::unique_ptr<RegistryChildIterator> children;
        RegistryEntryHandle current;  // kept until its subtree is done
    };
    std::vector<Level> stack;
    stack.push_back({&node, registry.children(entry), nullptr});
    while (!stack.empty()) {
        Level& level = stack.back();
        RegistryEntryHandle child = level.children ? level.children->next() : nullptr;
        if (!child) {
            stack.pop_back();
            continue;
        }
        NativeUSBNode* parent = level.node;
        parent->children.push_back(nodeForEntry(registry, *child, parent));
        NativeUSBNode* made = parent->children.back().get();
        std::unique_ptr<RegistryChildIterator> grandchildren = registry.children(*child);
        stack.push_back({made, std::move(grandchildren), std::move(child)});
    }
}

std::unique_ptr<NativeUSBNode> takeRegistrySnapshot(const Registry& registry)
{
    const RegistryEntryHandle root = registry.rootEntry();
    if (!root)
        return nullptr;
    std::unique_ptr<NativeUSBNode> node = nodeForEntry(registry, *root, nullptr);
    fillChildren(*node, registry, *root);
    return node;
}

std::vector<const NativeUSBNode*> flatten(const NativeUSBNode& node)
{
    std::vector<const NativeUSBNode*> order;
    std::vector<const NativeUSBNode*> pending{&node};
    while (!pending.empty()) {
        const NativeUSBNode* next = pending.back();
        pending.pop_back();
        order.push_back(next);
        for (auto child = next->children.rbegin(); child != next->children.rend(); ++child)
            pending.push_back(child->get());
    }
    return order;
}

} // namespace portsmith
