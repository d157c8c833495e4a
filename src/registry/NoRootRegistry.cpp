#include "registry/NoRootRegistry.h"

namespace portsmith {

namespace {

class NoRootRegistry final : public Registry {
public:
    RegistryEntryHandle rootEntry() const override { return {}; }
    std::optional<PropertyDictionary> properties(const RegistryEntryHandle&) const override { return std::nullopt; }
    std::optional<QString> className(const RegistryEntryHandle&) const override { return std::nullopt; }
    std::optional<std::vector<RegistryEntryHandle>> children(const RegistryEntryHandle&) const override
    {
        return std::nullopt;
    }
};

} // namespace

std::shared_ptr<const Registry> noRootRegistry()
{
    static const auto registry = std::make_shared<const NoRootRegistry>();
    return registry;
}

} // namespace portsmith
