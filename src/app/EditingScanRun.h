#pragma once

#include "scan/USBTreeScanner.h"

namespace portsmith {

class ModelLink;

// How one scan for editing treats what the user had.
struct EditingScanFlags {
    bool preserveExistingSelection = false; // old ticks united with the active ports, else the active ports alone
    bool resetConnectorOverrides = false;   // forget the user's connector choices
    bool silent = false;                    // no log lines
};

// "Reset Ports": full reset, logged.
inline constexpr EditingScanFlags fullResetScan{false, true, false};
// Hotplug and ID-update refresh: keeps ticks and connector choices, no log lines.
inline constexpr EditingScanFlags silentRefreshScan{true, false, true};

// The scan for editing, called from a background task, which it blocks until
// the result is published: scans and prepares off the main thread, publishes
// on the model's thread in one step. When the registry cannot be read, a
// logged scan writes "ERROR: " and why, then publishes an empty list; a
// silent one keeps the list as it is. Returns whether the registry could be
// read. Throws ModelGone when the model goes before it is done.
bool runUSBScanForEditing(const ModelLink& model, const USBTreeScanner& scanner, EditingScanFlags flags);

} // namespace portsmith
