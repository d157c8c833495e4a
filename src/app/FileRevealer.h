#pragma once

#include <QString>

#include <memory>

namespace portsmith {

// Shows a file selected in the desktop's file manager. Called on the main
// thread; must return at once. The window brings the real one.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void revealFile(const QString& path) = 0;
};

// Reveals nothing: for the headless command, which has no desktop to show.
std::shared_ptr<FileRevealer> noFileRevealer();

} // namespace portsmith
