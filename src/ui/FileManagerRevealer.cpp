#include "ui/FileManagerRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace portsmith {

namespace {

constexpr int answerTimeoutMs = 5000;

bool openFolderOf(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void tell(const std::function<void(bool)>& done, bool shown)
{
    if (done)
        done(shown);
}

} // namespace

FileManagerRevealer::FileManagerRevealer(QDBusConnection bus) : m_bus(std::move(bus)) { }

void FileManagerRevealer::revealFile(const QString& path, std::function<void(bool shown)> done)
{
    if (!m_bus.isConnected()) {
        tell(done, openFolderOf(path));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, done = std::move(done)](QDBusPendingCallWatcher* answered) {
                         tell(done, !answered->isError() || openFolderOf(path));
                         answered->deleteLater();
                     });
}

std::shared_ptr<FileRevealer> fileManagerRevealer()
{
    return std::make_shared<FileManagerRevealer>(QDBusConnection::sessionBus());
}

} // namespace portsmith
