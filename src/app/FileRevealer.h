#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace portsmith {

// Shows a file selected in the desktop's file manager. Called on the main
// thread; must return at once. `done`, when given, is called once on the
// main thread with whether anything could show the file. The window brings
// the real one.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void revealFile(const QString& path, std::function<void(bool shown)> done) = 0;
};

// Reveals nothing, and says so: for the headless command, which has no
// desktop to show.
std::shared_ptr<FileRevealer> noFileRevealer();

} // namespace portsmith
