#include "ui/FileManagerRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace portsmith {

namespace {

constexpr int answerTimeoutMs = 5000;

void openFolderOf(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

FileManagerRevealer::FileManagerRevealer(QDBusConnection bus) : m_bus(std::move(bus)) { }

void FileManagerRevealer::revealFile(const QString& path)
{
    if (!m_bus.isConnected()) {
        openFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher* done) {
        if (done->isError())
            openFolderOf(path);
        done->deleteLater();
    });
}

std::shared_ptr<FileRevealer> fileManagerRevealer()
{
    return std::make_shared<FileManagerRevealer>(QDBusConnection::sessionBus());
}

} // namespace portsmith
