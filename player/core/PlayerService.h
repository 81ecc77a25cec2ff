// A manager the player owns (network detection, cameras, microphones,
// shared objects, settings, the actions manager, the debugger agent, the
// interval manager, telemetry, ...), as far as the player drives it: the
// frame tick, a reset of all content, pause and resume, and shutdown.
// Managers of areas not built yet are empty entries of the player's list.
#pragma once

#include <cstdint>
#include <memory>

namespace player {

class PlayerService {
public:
    virtual ~PlayerService() = default;
    virtual void tick() {}
    virtual void reset() {}
    virtual void pause(bool paused) { (void)paused; }
    // Releases what the manager holds of the player; it is deleted after.
    virtual void shutdown() {}
};

// The player's managers in the order shutdown releases them.
enum class PlayerServiceSlot : int32_t {
#define PLAYER_SERVICE(slot) slot,
#include "player/core/PlayerServices.def"
#undef PLAYER_SERVICE
    kCount
};

class PlayerServices {
public:
    static constexpr int32_t kCount = int32_t(PlayerServiceSlot::kCount);

    PlayerService* get(PlayerServiceSlot slot) const { return slots_[int32_t(slot)].get(); }
    // Installs a manager (the previous one is shut down and deleted).
    void set(PlayerServiceSlot slot, std::unique_ptr<PlayerService> service);
    void tickAll();
    void resetAll();
    // Shuts every manager down in slot order and deletes it.
    void shutdownAll();
    static const char* nameOf(PlayerServiceSlot slot);

private:
    std::unique_ptr<PlayerService> slots_[kCount];
};

class CorePlayer;
// The services of player, for code that needs nothing else of it.
PlayerServices& servicesOf(CorePlayer& player);

} // namespace player
