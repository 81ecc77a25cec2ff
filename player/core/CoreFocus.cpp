// The keyboard focus of the display lists and the application's activity:
// activation and deactivation reach their script listeners.
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/display/DisplayList.h"

namespace player {

void CorePlayer::setApplicationActive(bool active, int32_t flag) {
    (void)flag;
    if (!stage_ || quitIssued()) return;
    enterPlayer([&] {
        if (auto* core = dynamic_cast<PlayerQvmCore*>(vmCore())) core->activateEvent(active);
        applicationActive_ = active ? 1 : 0;
    });
}

} // namespace player
