#pragma once

#include "support/FileDescriptor.h"

#include <QByteArray>
#include <QString>

namespace portsmith {

// Holds a Desktop's output for one run: another run on the same Desktop, in
// this process or another, cannot take it until this one is released. The
// hold is the system's lock on an open file, which ends with the process
// that holds it, so a run that died leaves nothing to take over; and it asks
// the disk for nothing, where a lock written out and synced would cost every
// run a flush of the Desktop's file system.
class DesktopLock {
public:
    // Takes the lock at once or throws CollectorError saying another run is
    // writing to the Desktop (PlatformError when the lock file cannot be made).
    explicit DesktopLock(const QString& desktop);
    // Removes the lock file, if it is still the one this lock holds, then lets go.
    ~DesktopLock();
    DesktopLock(DesktopLock&&) noexcept = default;
    DesktopLock& operator=(DesktopLock&&) = delete;

    static QString lockFilePath(const QString& desktop);

private:
    QByteArray m_path;
    FileDescriptor m_file;
};

} // namespace portsmith
