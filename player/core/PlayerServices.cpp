#include "player/core/PlayerService.h"

namespace player {

void PlayerServices::set(PlayerServiceSlot slot, std::unique_ptr<PlayerService> service) {
    std::unique_ptr<PlayerService>& entry = slots_[int32_t(slot)];
    if (entry) entry->shutdown();
    entry = std::move(service);
}

void PlayerServices::tickAll() {
    for (auto& service : slots_)
        if (service) service->tick();
}

void PlayerServices::resetAll() {
    for (auto& service : slots_)
        if (service) service->reset();
}

void PlayerServices::shutdownAll() {
    for (auto& service : slots_) {
        if (!service) continue;
        service->shutdown();
        service.reset();
    }
}

const char* PlayerServices::nameOf(PlayerServiceSlot slot) {
    static const char* const kNames[] = {
#define PLAYER_SERVICE(slot) #slot,
#include "player/core/PlayerServices.def"
#undef PLAYER_SERVICE
    };
    const int32_t i = int32_t(slot);
    return i >= 0 && i < kCount ? kNames[i] : nullptr;
}

} // namespace player
