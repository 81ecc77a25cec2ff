#include "player/foundation/NetworkASync.h"

#include "player/foundation/ASyncManager.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/foundation/NetworkASyncMessageImpl.h"

namespace player {

NetworkASync::NetworkASync(ASyncManager& manager, ASyncPlayer* player)
    : player_(player), hasPlayer_(player != nullptr), manager_(&manager) {
    manager.add(this);
}

void NetworkASync::cancel() {
    cancelled_.store(true, std::memory_order_release);
    onCancel();
}

void NetworkASync::postCompletion(NetworkASyncMessageImpl* message, ASyncPlayer* to) {
    ASyncPlayer* target = to ? to : player();
    // A sender detached from its closing player has nobody to report to.
    if (isCancelled() || !target) {
        message->release();
        return;
    }
    message->next = nullptr;
    message->senderId = id_;
    target->postMessage(message, this);
}

} // namespace player
