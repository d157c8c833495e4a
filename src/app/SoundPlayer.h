#pragma once

#include <memory>

namespace portsmith {

// The two sounds that end a generation run. Called on the main thread; must
// return at once.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void playSuccess() = 0;
    virtual void playFailure() = 0;
};

// Plays nothing: for the headless command, where a beep would only disturb.
std::shared_ptr<SoundPlayer> noSounds();

} // namespace portsmith
