#include "app/SoundPlayer.h"

namespace portsmith {

namespace {

class SilentSoundPlayer final : public SoundPlayer {
public:
    void playSuccess() override { }
    void playFailure() override { }
};

} // namespace

std::shared_ptr<SoundPlayer> noSounds()
{
    return std::make_shared<SilentSoundPlayer>();
}

} // namespace portsmith
