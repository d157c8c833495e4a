#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace portsmith {

// Holds a Desktop's output for one run: another run on the same Desktop, in
// this process or another, cannot take it until this one is released. A lock
// left by a run that died is taken over.
class DesktopLock {
public:
    // Takes the lock at once or throws CollectorError saying another run is
    // writing to the Desktop (PlatformError when the lock file cannot be made).
    explicit DesktopLock(const QString& desktop);

    static QString lockFilePath(const QString& desktop);

private:
    std::unique_ptr<QLockFile> m_file;
};

} // namespace portsmith
