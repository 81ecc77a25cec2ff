#include "player/core/StrictModeManager.h"

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/core/CorePlayer.h"

namespace player {

namespace {

ScriptPlayerHandle* retainedHandle(ScriptPlayer* movie) {
    if (!movie) return nullptr;
    ScriptPlayerHandle* handle = movie->handle();
    handle->retain();
    return handle;
}

} // namespace

void StrictModeManager::enter(CorePlayer* player, ScriptPlayer* movie) {
    if (active_ || !player) return;
    player_ = player;
    executing_ = retainedHandle(player->legacy().executingMovie());
    action_ = retainedHandle(player->legacy().actionMovie());
    player->legacy().setExecutingMovie(movie);
    player->legacy().setActionMovie(movie);
    active_ = true;
}

void StrictModeManager::leave() {
    if (!active_) return;
    ScriptPlayer* executing = executing_ ? executing_->player() : nullptr;
    player_->legacy().setExecutingMovie(executing ? executing : player_->rootPlayer());
    player_->legacy().setActionMovie(action_ ? action_->player() : nullptr);
    player_->legacy().setActionMovieState(-1);
    clear();
}

void StrictModeManager::clear() {
    if (executing_) executing_->release();
    if (action_) action_->release();
    player_ = nullptr;
    executing_ = action_ = nullptr;
    active_ = false;
}

} // namespace player
