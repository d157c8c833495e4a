#pragma once

#include "registry/HotplugMonitor.h"

#include <QString>

#include <memory>

namespace portsmith {

// Reports a change when the file at `path` is rewritten in place or replaced
// (written beside it and renamed over it, as atomic writers do), or appears
// after being absent. Other files in its folder changing report nothing.
std::unique_ptr<HotplugMonitor> fileWatchHotplugMonitor(const QString& path);

} // namespace portsmith
