/*
 * Turns an errno value into an exception object, which the caller throws.
 */
#include "ArchiveFailure.h"

#include <cstring>

namespace portsmith::ditto {

ArchiveFailure systemFailure(const std::string& what, int errorNumber)
{
    return ArchiveFailure(what + ": " + std::strerror(errorNumber));
}

} // namespace portsmith::ditto
