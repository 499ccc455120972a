/*
 * Builds one player on first use and hands out that same one afterwards.
 */
#include "platform/audio/AudioPlayer.h"

#include "platform/audio/MixerAudioPlayer.h"
#include "platform/audio/SilentAudioPlayer.h"

#include <memory>

namespace platform {
namespace {

bool silentChosen = false;

} // namespace

void AudioPlayer::useSilentPlayer() { silentChosen = true; }

AudioPlayer& AudioPlayer::getInstance() {
    // The flag is read once, when this static is initialised; setting it later changes nothing.
    static const std::unique_ptr<AudioPlayer> player =
        silentChosen ? std::unique_ptr<AudioPlayer>(std::make_unique<SilentAudioPlayer>())
                     : std::unique_ptr<AudioPlayer>(std::make_unique<MixerAudioPlayer>());
    return *player;
}

} // namespace platform
