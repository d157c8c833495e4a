#pragma once

#include "support/ToolPaths.h"

#include <QString>

#include <optional>

namespace portsmith {

// The model port maps are built for when no Mac model is known. No Mac has
// it, so macOS applies such a port map nowhere.
QString genericMacModel();

// The one line that says so, and how to choose a model.
QString genericMacModelNotice();

// The Mac model the port-map personalities are for; first answer wins: the
// user's choice, the model the recorded registry carries, this machine's own
// answer (tools.systemInfoTool "-n hw.model"), genericMacModel(). Blank
// answers count as none. Never fails.
QString targetMacModel(const std::optional<QString>& userChoice, const std::optional<QString>& recordedModel,
                       const ToolPaths& tools);

} // namespace portsmith
