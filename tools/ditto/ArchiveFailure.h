#pragma once

#include <stdexcept>
#include <string>

namespace portsmith::ditto {

// A fault that stops the archive; the message names what went wrong and where.
class ArchiveFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "what: reason" with the text of the C library's errno value.
ArchiveFailure systemFailure(const std::string& what, int errorNumber);

} // namespace portsmith::ditto
