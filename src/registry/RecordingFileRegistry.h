#pragma once

#include "registry/Registry.h"

#include <QString>

#include <memory>

namespace portsmith {

// The recording in the file at `path`, read again by the first scan after
// the file has been rewritten or replaced, so a fresh recording shows up
// without a restart. A version that cannot be read leaves the last good one
// in place (a half-written file stays unseen until it is whole). A pipe
// can be read only once: what it gave at first stays. Throws
// RegistryLoadError when the first reading fails.
std::shared_ptr<const Registry> recordingFileRegistry(const QString& path);

} // namespace portsmith
