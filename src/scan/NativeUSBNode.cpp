#include "scan/NativeUSBNode.h"

namespace portsmith {

std::vector<const NativeUSBNode*> flatten(const NativeUSBNode& node)
{
    std::vector<const NativeUSBNode*> order;
    std::vector<const NativeUSBNode*> pending{&node};
    while (!pending.empty()) {
        const NativeUSBNode* next = pending.back();
        pending.pop_back();
        order.push_back(next);
        pending.insert(pending.end(), next->children.rbegin(), next->children.rend());
    }
    return order;
}

} // namespace portsmith
