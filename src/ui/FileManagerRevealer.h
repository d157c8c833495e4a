#pragma once

#include "app/FileRevealer.h"

#include <QDBusConnection>

#include <memory>

namespace portsmith {

// Shows a file selected in the desktop's file manager through the freedesktop
// interface org.freedesktop.FileManager1 (ShowItems) on `bus`; where no file
// manager answers, opens the file's folder with the default handler instead;
// shown is false only when neither worked. Returns at once: the answer is
// awaited on the event loop.
class FileManagerRevealer final : public FileRevealer {
public:
    explicit FileManagerRevealer(QDBusConnection bus);
    void revealFile(const QString& path, std::function<void(bool shown)> done) override;

private:
    QDBusConnection m_bus;
};

// The revealer on the session bus.
std::shared_ptr<FileRevealer> fileManagerRevealer();

} // namespace portsmith
