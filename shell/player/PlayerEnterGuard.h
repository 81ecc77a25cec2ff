// The scope every shell entry into the player places after the collector
// and VM-core scopes and leaves before them. It records nothing: it marks
// where platform-specific entry bookkeeping belongs.
#pragma once

namespace ctshell {

class PlayerEnterGuard {
public:
    PlayerEnterGuard(const void* scopeRecord, const void* player) {
        (void)scopeRecord;
        (void)player;
    }
    PlayerEnterGuard(const PlayerEnterGuard&) = delete;
    PlayerEnterGuard& operator=(const PlayerEnterGuard&) = delete;
};

} // namespace ctshell
