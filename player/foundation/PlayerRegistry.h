// The process-wide registry of live players. Removal during a walk leaves a
// hole so the walk is not disturbed; holes are compacted away once no walk
// is in progress. Walks begin at the start slot and wrap around. Used only
// under playerRegistryLock.
#pragma once

#include <cstdint>

namespace player {

class CorePlayer;

class PlayerRegistry {
public:
    struct Iterator {
        uint32_t index;
        PlayerRegistry* registry;
        int32_t finished;
        bool wrapped;
        uint32_t origin; // the start slot when the walk began
    };

    PlayerRegistry() = default;
    ~PlayerRegistry();
    PlayerRegistry(const PlayerRegistry&) = delete;
    PlayerRegistry& operator=(const PlayerRegistry&) = delete;

    // False when the slots cannot grow; the player then runs unregistered.
    bool add(CorePlayer* player);
    void remove(CorePlayer* player);
    void compact();

    Iterator beginIteration();
    // The next player, or null when the walk has visited every slot.
    CorePlayer* next(Iterator& it);
    void endIteration();

    uint32_t count() const { return count_; }
    uint32_t capacity() const { return capacity_; }
    bool hasHoles() const { return hasHoles_; }
    uint32_t start() const { return start_; }
    void setStart(uint32_t slot) { start_ = slot; }
    CorePlayer* slot(uint32_t i) const { return i < capacity_ ? items_[i] : nullptr; }

private:
    uint32_t usedEnd() const { return hasHoles_ ? capacity_ : count_; }

    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    CorePlayer** items_ = nullptr;
    int32_t iterating_ = 0;
    bool hasHoles_ = false;
    uint32_t start_ = 0;
};

// The process's registry, while the globals are prepared for a player.
PlayerRegistry* playerRegistry();
void setPlayerRegistry(PlayerRegistry* registry);
// Both take playerRegistryLock; without a registry they do nothing.
bool registerPlayer(CorePlayer* player);
void unregisterPlayer(CorePlayer* player);

} // namespace player
