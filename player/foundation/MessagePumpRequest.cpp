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

} // namespace player
