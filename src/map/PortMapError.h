#pragma once

#include "model/CollectorError.h"

namespace portsmith {

// A file that is not a port map we can read, or one that cannot be read at
// all. The description names the file and says what is wrong with it.
class PortMapError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

} // namespace portsmith
