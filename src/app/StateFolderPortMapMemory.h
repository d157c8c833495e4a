#pragma once

#include "app/PortMapMemory.h"

#include <QString>

#include <memory>

namespace portsmith {

// The remembered maps as files in {state}/Portsmith/maps, where {state} is
// $XDG_STATE_HOME, else ~/.local/state; looked up on each call, so the folder
// follows the environment. One file per source, named by a hash of its key,
// written atomically; it records the key, so a stray file is never taken
// for another source's map.
std::shared_ptr<PortMapMemory> stateFolderPortMapMemory();

// {state}/Portsmith/maps as it is now.
QString portMapMemoryFolder();

} // namespace portsmith
