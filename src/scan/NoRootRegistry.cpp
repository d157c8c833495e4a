#include "scan/NoRootRegistry.h"

namespace portsmith {

namespace {

class NoRootRegistry final : public Registry {
public:
    RegistryEntryHandle rootEntry() const override { return nullptr; }
    std::optional<RegistryDictionary> properties(const RegistryEntry&) const override { return std::nullopt; }
    std::optional<QString> className(const RegistryEntry&) const override { return std::nullopt; }
    std::unique_ptr<RegistryChildIterator> children(const RegistryEntry&) const override { return nullptr; }
};

} // namespace

std::shared_ptr<const Registry> noRootRegistry()
{
    static const auto registry = std::make_shared<const NoRootRegistry>();
    return registry;
}

} // namespace portsmith
