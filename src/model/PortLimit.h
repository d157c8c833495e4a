#pragma once

namespace portsmith {

// macOS serves at most this many ports of an Intel XHCI controller without a
// port-limit patch; reaching it raises a warning, nothing is refused.
inline constexpr int systemPortLimit = 15;

} // namespace portsmith
