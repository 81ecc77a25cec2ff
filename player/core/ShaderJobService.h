// The player's shader-job workers as one of its managers: made on first
// request, their threads in the player's thread list (suspended and resumed
// with it), shut down and joined with the player's other managers.
#pragma once

#include <memory>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerService.h"
#include "player/foundation/ShaderJobManager.h"

namespace player {

class ShaderJobService : public PlayerService {
public:
    explicit ShaderJobService(ThreadList* threads) : manager(threads) {}
    void shutdown() override { manager.shutdown(); }

    ShaderJobManager manager;
};

// The player's shader-job manager, made on first request.
inline ShaderJobManager* shaderJobManagerOf(CorePlayer* player) {
    PlayerServices& services = player->services();
    auto* service = static_cast<ShaderJobService*>(services.get(PlayerServiceSlot::shaderJobs));
    if (!service) {
        auto made = std::make_unique<ShaderJobService>(&player->threadList());
        service = made.get();
        services.set(PlayerServiceSlot::shaderJobs, std::move(made));
    }
    return &service->manager;
}

} // namespace player
