#pragma once

#include "app/SoundPlayer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace portsmith {

// A program and its arguments that play one sound.
struct SoundCommand {
    QString program;
    QStringList arguments;
};

// How to play a sound of the freedesktop sound theme ("complete",
// "dialog-error") with what is installed: canberra-gtk-play by sound name,
// else paplay with the theme's file; none without either. `exists` tells
// whether a file is there (tests hand in their own).
std::optional<SoundCommand> freedesktopSoundCommand(const QString& soundName,
                                                    const std::function<bool(const QString&)>& exists);

// Plays "complete" for success and "dialog-error" for failure through the
// command above, started detached; silent where no sound player is installed.
std::shared_ptr<SoundPlayer> freedesktopSounds();

} // namespace portsmith
