#include "api/system/MenuItemDelegate.h"

#include "player/core/CorePlayer.h"

namespace player {

int32_t MenuItemDelegate::selectItem(bool userInitiated) {
    // Cleared on every way out, a throwing selection included.
    struct UserAction {
        CorePlayer* player;
        UserAction(CorePlayer* p) : player(p) {
            if (player) player->setUserActionInProgress(true);
        }
        ~UserAction() {
            if (player) player->setUserActionInProgress(false);
        }
    } userAction(userInitiated ? player_ : nullptr);
    int32_t answer = 0;
    if (player_ && player_->vmCore() && !selectScriptItem(&answer)) answer = 0;
    return answer;
}

} // namespace player
