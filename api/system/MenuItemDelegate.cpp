#include "api/system/MenuItemDelegate.h"

#include "api/system/PlatformMenuFactory.h"
#include "player/core/CorePlayer.h"

namespace player {

int32_t MenuItemDelegate::selectItem(bool userInitiated) {
    // Cleared on every way out, a throwing selection included.
    struct UserAction {
        CorePlayer* player;
        UserAction(CorePlayer* p) : player(p) {
            if (player) player->urlChecks().setUserActionInProgress(true);
        }
        ~UserAction() {
            if (player) player->urlChecks().setUserActionInProgress(false);
        }
    } userAction(userInitiated ? player_ : nullptr);
    int32_t answer = 0;
    if (player_ && player_->vmCore() && !selectScriptItem(&answer)) answer = 0;
    return answer;
}

} // namespace player

namespace player {

namespace {
PlatformMenuFactory* gMenuFactory = nullptr;
}

PlatformMenuFactory* PlatformMenuFactory::installed() {
    return gMenuFactory;
}

void PlatformMenuFactory::install(PlatformMenuFactory* factory) {
    gMenuFactory = factory;
}

} // namespace player
