#pragma once

#include "model/CollectorError.h"
#include "plist/PropertyValue.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace portsmith {

// A handle of one registry entry: the registry's own token for it, and what
// keeps the entry referenced; that is released when the last copy goes.
// Registries whose entries live as long as they do need no keeper, so their
// handles cost no allocation.
class RegistryEntryHandle {
public:
    RegistryEntryHandle() = default; // no entry
    explicit RegistryEntryHandle(const void* token, std::shared_ptr<const void> keeper = {})
        : m_token(token), m_keeper(std::move(keeper))
    {
    }

    const void* token() const { return m_token; }
    // What keeps the entry referenced; a registry hands it on to the handles
    // of the entry's children.
    const std::shared_ptr<const void>& keeper() const { return m_keeper; }
    explicit operator bool() const { return m_token != nullptr; }

private:
    const void* m_token = nullptr;
    std::shared_ptr<const void> m_keeper;
};

// A registry that should be there could not be read (its source failed);
// the description says why and what to do.
class RegistryUnavailable : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// The registry as the scanner sees it, in the service plane: nothing but the
// root, and per entry its class name, its property map and its children.
// Implementations are safe to read from several threads at once; a source
// may show a newer state at each rootEntry(), never within one tree. They are
// only ever given handles they made themselves.
class Registry {
public:
    virtual ~Registry() = default;

    // No entry when there is no registry to read. Throws RegistryUnavailable
    // when the registry's source fails.
    virtual RegistryEntryHandle rootEntry() const = 0;
    // None when the map cannot be read.
    virtual std::optional<PropertyDictionary> properties(const RegistryEntryHandle& entry) const = 0;
    // None when the registry reports no class.
    virtual std::optional<QString> className(const RegistryEntryHandle& entry) const = 0;
    // In registry order; none when the children cannot be listed.
    virtual std::optional<std::vector<RegistryEntryHandle>> children(const RegistryEntryHandle& entry) const = 0;
};

} // namespace portsmith
