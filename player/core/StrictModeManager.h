// Marks which loaded content runs legacy code: for its lifetime the given
// movie is the player's executing movie and the movie legacy timers target
// (the action movie); the ones it replaced come back when it ends. They are
// saved as counted handles, so a movie that goes away meanwhile is
// noticed: the executing movie then falls back to the root movie.
#pragma once

#include <cstdint>

namespace player {

class CorePlayer;
class ScriptPlayer;
class ScriptPlayerHandle;

class StrictModeManager {
public:
    StrictModeManager() = default;
    StrictModeManager(CorePlayer* player, ScriptPlayer* movie) { enter(player, movie); }
    ~StrictModeManager() { leave(); }
    StrictModeManager(const StrictModeManager&) = delete;
    StrictModeManager& operator=(const StrictModeManager&) = delete;

    // Saves the player's two movies and makes movie both; nothing when
    // already active.
    void enter(CorePlayer* player, ScriptPlayer* movie);
    // Restores the saved movies (the root movie for an executing movie that
    // is gone), releases the handles and resets the action-movie state.
    void leave();
    // Forgets everything without restoring (the saved handles are released).
    void clear();
    bool isActive() const { return active_; }

private:
    CorePlayer* player_ = nullptr;
    ScriptPlayerHandle* executing_ = nullptr;
    ScriptPlayerHandle* action_ = nullptr;
    bool active_ = false;
};

} // namespace player
