/*
 * Turns success and failure into sound names, has freedesktopSoundCommand() choose a program and
 * its arguments, and starts that as a separate process nobody waits for. The choice is made again
 * for each sound, so a player installed while the program runs is noticed. Without a command
 * nothing is started and no error is raised.
 */
#include "app/FreedesktopSounds.h"

#include <QFileInfo>
#include <QProcess>

namespace portsmith {

namespace {

const QString canberraPlayer = QStringLiteral("/usr/bin/canberra-gtk-play");
const QString pulseAudioPlayer = QStringLiteral("/usr/bin/paplay");
const QString soundThemeFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo/");

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

class FreedesktopSoundPlayer final : public SoundPlayer {
public:
    void playSuccess() override { play(QStringLiteral("complete")); }
    void playFailure() override { play(QStringLiteral("dialog-error")); }

private:
    static void play(const QString& soundName)
    {
        const auto command = freedesktopSoundCommand(soundName, isExecutableFile);
        if (command)
            QProcess::startDetached(command->program, command->arguments);
    }
};

} // namespace

std::optional<SoundCommand> freedesktopSoundCommand(const QString& soundName,
                                                    const std::function<bool(const QString&)>& exists)
{
    // This player takes the sound's name itself, so no theme file is looked for.
    if (exists(canberraPlayer))
        return SoundCommand{canberraPlayer, {QStringLiteral("--id"), soundName}};
    // The other player needs a file, so "complete" becomes
    // "/usr/share/sounds/freedesktop/stereo/complete.oga".
    const QString themeFile = soundThemeFolder + soundName + QStringLiteral(".oga");
    if (exists(pulseAudioPlayer) && exists(themeFile))
        return SoundCommand{pulseAudioPlayer, {themeFile}};
    return std::nullopt;
}

std::shared_ptr<SoundPlayer> freedesktopSounds()
{
    return std::make_shared<FreedesktopSoundPlayer>();
}

} // namespace portsmith
