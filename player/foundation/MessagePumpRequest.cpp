#include "player/foundation/MessagePumpRequest.h"

#include <atomic>

namespace player {

namespace {

std::atomic<MessagePumpRequester*> requester{nullptr};

} // namespace

void setMessagePumpRequester(MessagePumpRequester* value) {
    requester.store(value, std::memory_order_release);
}

void requestMessagePump(ASyncPlayer* player) {
    if (MessagePumpRequester* to = requester.load(std::memory_order_acquire)) to->requestMessagePump(player);
}

PlayerPumpRequests& PlayerPumpRequests::instance() {
    static auto* requests = new PlayerPumpRequests;
    return *requests;
}

void PlayerPumpRequests::install(ASyncPlayer* player, std::function<void()> ask) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        player_ = player;
        ask_ = std::move(ask);
    }
    setMessagePumpRequester(this);
}

void PlayerPumpRequests::uninstall(ASyncPlayer* player) {
    std::lock_guard<std::mutex> hold(lock_);
    if (player_ != player) return;
    player_ = nullptr;
    ask_ = nullptr;
}

void PlayerPumpRequests::requestMessagePump(ASyncPlayer* player) {
    // Asked under the lock, so that an uninstall waits for a request under
    // way and the player outlives it.
    std::lock_guard<std::mutex> hold(lock_);
    if (player && player == player_ && ask_) ask_();
}

} // namespace player
