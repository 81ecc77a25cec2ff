// The player's side of its message queue: the states the pump asks about
// and the entry each delivery runs inside.
#include "player/core/PlayerAsync.h"

#include "player/core/CorePlayer.h"
#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player {

bool PlayerAsync::isClosing() const {
    return player_.closing();
}

bool PlayerAsync::hasContentError() const {
    return player_.quitting().contentError();
}

bool PlayerAsync::isClosePending() const {
    return player_.isClosePending();
}

void PlayerAsync::carryOutPendingClose() {
    player_.closeNow();
}

void PlayerAsync::enterAndDeliver(NetworkASyncMessageImpl* message, NetworkASync* sender) {
    player_.enterHeap([&] { message->deliver(sender); });
}

uint64_t PlayerAsync::clockMs() const {
    return player_.clockMs();
}

bool PlayerAsync::clockIsVirtual() const {
    return player_.clockIsVirtual();
}

PlayerAsync& asyncOf(CorePlayer& player) {
    return player.async();
}

} // namespace player
