#include "player/media/AudioSessionService.h"

#include <atomic>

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

void AudioSessionService::install(AudioSessionService* service) {
    installed.store(service, std::memory_order_release);
}

} // namespace player
