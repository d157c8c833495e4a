#include "support/ToolPaths.h"

#include "portsmith/BuildSettings.h"

namespace portsmith {

ToolPaths ToolPaths::installed()
{
    return {settings::archiverPath(), settings::propertyListToolPath(), settings::systemInfoToolPath(),
            settings::registryToolPath()};
}

} // namespace portsmith
