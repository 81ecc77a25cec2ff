#include "player/core/PlayerStageInterface.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"

namespace player {

PlayerDragManager* PlayerStageInterface::dragManager() {
    if (dragManager_) return dragManager_.get();
    if (!dragManagerFactory_ || player_.closing() || player_.quitting().contentError() ||
        player_.isShutDown())
        return nullptr;
    dragManager_ = dragManagerFactory_(&player_);
    if (dragManager_) dragManager_->resetDragState();
    return dragManager_.get();
}

void PlayerStageInterface::dropDragManager() {
    if (!dragManager_) return;
    dragManager_->resetDragState();
    dragManager_.reset();
}

// The drag manager's reset ends in its player's VM core.
void PlayerDragManager::resetDragState() {
    clearDragState();
    if (!player_) return;
    if (auto* core = dynamic_cast<PlayerQvmCore*>(player_->vmCore())) core->emptySecondTable();
}

} // namespace player
