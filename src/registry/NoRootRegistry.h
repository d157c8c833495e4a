#pragma once

#include "registry/Registry.h"

#include <memory>

namespace portsmith {

// A registry without a root: every scan of it finds nothing. The source on a
// platform that offers no live registry.
std::shared_ptr<const Registry> noRootRegistry();

} // namespace portsmith
