#include "player/media/AudioSessionService.h"

#include <atomic>

#include "host/audiotoolbox/AudioSession.h"

namespace player {

namespace {
AudioSessionService noService;
std::atomic<AudioSessionService*> installed{nullptr};
} // namespace

std::atomic<int> AudioSessionService::activeMicrophones_{0};

AudioSessionService& AudioSessionService::current() {
    AudioSessionService* service = installed.load(std::memory_order_acquire);
    return service ? *service : noService;
}

void AudioSessionService::applyPlaybackMode(int mode, bool speakerForVoice) {
    listenForRouteChanges();
    uint32_t category;
    switch (mode) {
    case 0:
        category = hostaudio::kAudioSessionCategory_MediaPlayback;
        break;
    case 1:
        category = hostaudio::kAudioSessionCategory_PlayAndRecord;
        setUseSpeakerForVoice(speakerForVoice);
        break;
    case 2:
        category = hostaudio::kAudioSessionCategory_AmbientSound;
        break;
    default:
        return;
    }
    setAudioPlaybackMode(mode);
    setAudioCategory(category);
}

void AudioSessionService::install(AudioSessionService* service) {
    installed.store(service, std::memory_order_release);
}

} // namespace player
