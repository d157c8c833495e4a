#pragma once

#include <QString>

namespace portsmith {

// The "Target model" the user last typed, kept across starts in
// {config}/Portsmith/portsmith.conf. The location is looked up on each call,
// so it follows the user's XDG config folder.
QString rememberedTargetModel();
void rememberTargetModel(const QString& model);

} // namespace portsmith
