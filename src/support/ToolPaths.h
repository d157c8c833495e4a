#pragma once

#include <QString>

namespace portsmith {

// The absolute paths of the outside tools the program runs. The real set comes
// from the build settings; tests hand in their own stand-ins.
struct ToolPaths {
    QString archiver;         // "-c -k --sequesterRsrc --keepParent SRC DST"
    QString propertyListTool; // "-lint FILE", "-convert xml1 FILE"
    QString systemInfoTool;   // "-n hw.model"
    QString registryTool;     // "-a -l -w0": the live registry as a recording

    static ToolPaths installed();
};

} // namespace portsmith
