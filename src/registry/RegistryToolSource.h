#pragma once

#include "registry/Registry.h"

#include <QString>

#include <memory>

namespace portsmith {

// The live registry as the system's registry tool prints it. Every rootEntry()
// runs `tool -a -l -w0` (an absolute path, no shell) with a time limit of
// `timeoutSeconds` and reads its output as a recording; the handles it gives
// keep that copy alive. A tool that cannot start, fails, runs past the limit
// or prints no readable registry makes rootEntry() throw RegistryUnavailable
// with one line that says which and how.
std::shared_ptr<const Registry> registryToolSource(const QString& tool, double timeoutSeconds = 60.0);

} // namespace portsmith
