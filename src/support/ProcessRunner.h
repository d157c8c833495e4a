#pragma once

#include "model/CollectorError.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace portsmith {

// The tool could not be started (missing, not executable, ...). A platform
// error, not a CollectorError; its description names the tool and the reason.
class ProcessLaunchError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// Runs `tool` (an absolute path) with `args` passed verbatim, no shell.
// Standard output and error share one pipe, so the text keeps write order.
// Blocks until the tool ends or `timeoutSeconds` (from launch) pass.
// Returns the combined output as UTF-8 (invalid UTF-8 gives empty text).
// Throws ProcessLaunchError when it cannot start, and
// CollectorError::operationFailed on time-out ("Timeout after {N}s: ...") or a
// non-zero exit status ("Command failed: ..."). Never call it on the main thread.
QString runProcess(const QString& tool, const QStringList& args, const std::optional<QString>& currentDirectory,
                   double timeoutSeconds);

// As runProcess without a working folder; never throws. Any failure gives
// "Failure/timeout while running {tool} {args}".
QString runProcessCapturing(const QString& tool, const QStringList& args, double timeoutSeconds);

} // namespace portsmith
