#pragma once

#include <QString>

#include <optional>

namespace portsmith {

class Registry;

// The Mac model a registry carries: the "model" property (zero-terminated
// bytes, as the registry tool records it, or text) of its first platform
// expert entry (class "IOPlatformExpertDevice") that has a usable one. None
// when there is no such entry, or its model is blank or not one line. Never
// fails.
std::optional<QString> registryMachineModel(const Registry& registry);

} // namespace portsmith
