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

    // Our own tools beside the running program (see foundFrom), else the
    // compiled-in paths.
    static ToolPaths installed();
    // Our own tools where an installation or the build tree puts them
    // relative to a program in `programFolder`, each one only where it is
    // an executable file; the compiled-in path otherwise. The system's own
    // tool is always the compiled-in one.
    static ToolPaths foundFrom(const QString& programFolder);
    // The same for a program that lives in our tools folder itself (the
    // window program): our tools beside it.
    static ToolPaths foundInToolsFolder(const QString& toolsFolder);
};

} // namespace portsmith
