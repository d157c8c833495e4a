#pragma once

// Fakes and builders shared by the tests of src/app.

#include "Builders.h"
#include "TestSupport.h"
#include "app/CollectorServices.h"
#include "app/FileRevealer.h"
#include "app/SoundPlayer.h"
#include "model/UsbTopology.h"
#include "registry/NoRootRegistry.h"
#include "registry/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace portsmith::test {

class RecordingSoundPlayer final : public SoundPlayer {
public:
    void playSuccess() override { played.append(QStringLiteral("success")); }
    void playFailure() override { played.append(QStringLiteral("failure")); }
    QStringList played; // main thread only, like the calls
};

// Records what it is asked to show and answers as told: `shows` false
// stands for a desktop where nothing can show a file.
class RecordingFileRevealer final : public FileRevealer {
public:
    void revealFile(const QString& path, std::function<void(bool)> done) override
    {
        revealed.append(path);
        if (done)
            done(shows);
    }
    QStringList revealed;
    bool shows = true;
};

// A registry whose reading waits until the test opens the gate, so a scan can
// be held in flight. It has no root, so every scan finds nothing.
class GatedRegistry final : public Registry {
public:
    RegistryEntryHandle rootEntry() const override
    {
        ++m_reads;
        m_entered.release();
        m_gate.acquire();
        return {};
    }
    std::optional<PropertyDictionary> properties(const RegistryEntryHandle&) const override { return std::nullopt; }
    std::optional<QString> className(const RegistryEntryHandle&) const override { return std::nullopt; }
    std::optional<std::vector<RegistryEntryHandle>> children(const RegistryEntryHandle&) const override
    {
        return std::nullopt;
    }

    void open(int scans = 1) { m_gate.release(scans); }
    // Waits until a scan is inside the registry.
    bool waitUntilEntered(int milliseconds = 10000) { return m_entered.tryAcquire(1, milliseconds); }
    int reads() const { return m_reads; }

private:
    mutable QSemaphore m_gate;
    mutable QSemaphore m_entered;
    mutable std::atomic<int> m_reads{0};
};

// Services for in-process tests: no registry root, a fixed clock, recording
// fakes, and the tools the caller hands in.
inline CollectorServices testServices(const ToolPaths& tools = {})
{
    CollectorServices services;
    services.tools = tools;
    services.registry = noRootRegistry();
    services.names = noDeviceNames();
    services.sounds = std::make_shared<RecordingSoundPlayer>();
    services.fileRevealer = std::make_shared<RecordingFileRevealer>();
    services.clock = [] { return QTime(14, 3, 7); };
    return services;
}

// Points HOME and the XDG settings and state at a fresh folder for the life
// of the object, so the Desktop the model resolves lies inside it.
class ScopedHome {
public:
    explicit ScopedHome(const QString& homeName = QStringLiteral("home"))
        : m_oldHome(savedVariable("HOME")), m_oldConfig(savedVariable("XDG_CONFIG_HOME")),
          m_oldState(savedVariable("XDG_STATE_HOME"))
    {
        m_home = m_root.filePath(homeName);
        QDir().mkpath(m_home);
        QDir().mkpath(configFolder());
        qputenv("HOME", QFile::encodeName(m_home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder()));
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder()));
    }
    ~ScopedHome()
    {
        restore("HOME", m_oldHome);
        restore("XDG_CONFIG_HOME", m_oldConfig);
        restore("XDG_STATE_HOME", m_oldState);
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString home() const { return m_home; }
    QString configFolder() const { return m_root.filePath(QStringLiteral("config")); }
    QString stateFolder() const { return m_root.filePath(QStringLiteral("state")); }
    QString desktop() const { return QDir(m_home).filePath(QStringLiteral("Desktop")); }

private:
    static std::optional<QByteArray> savedVariable(const char* name)
    {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    }
    static void restore(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    ScopedTempDir m_root;
    std::optional<QByteArray> m_oldHome;
    std::optional<QByteArray> m_oldConfig;
    std::optional<QByteArray> m_oldState;
    QString m_home;
};

// The ZIP as Python's zipfile reads it (tests/app/read_zip.py): "entries",
// "texts" and "plist"; empty when it cannot be read.
inline QJsonObject readZip(const QString& zipPath)
{
    QProcess reader;
    reader.start(python3(), {fixture(QStringLiteral("app/read_zip.py")), zipPath});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("read_zip.py: %s", reader.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

} // namespace portsmith::test
