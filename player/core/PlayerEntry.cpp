// The player-entry protocol's steps that read the player.
#include "player/core/PlayerEntry.h"

#include "player/core/CorePlayer.h"

namespace player {

bool PlayerEntry::closeIfPending(CorePlayer& player) {
    if (!player.isClosePending()) return false;
    player.closeNow();
    return true;
}

HXgc::GC* PlayerEntry::collector(CorePlayer& player) {
    return player.legacy().collector();
}

qvmplus::QvmCore* PlayerEntry::vmCore(CorePlayer& player) {
    return player.vmCore_;
}

PlayerEntry::Guard::Guard(CorePlayer& player) : player_(player) {
    player_.platformEntered();
    ++player_.entries_;
}

PlayerEntry::Guard::~Guard() {
    player_.platformLeft();
}

} // namespace player
