// The request that the application shell run a player's message pump on the
// main thread soon. The shell installs its requester; until one is
// installed a request does nothing (the tick pumps anyway).
#pragma once

namespace player {

class ASyncPlayer;

class MessagePumpRequester {
public:
    virtual ~MessagePumpRequester() = default;
    // From any thread; the pump itself must run on the main thread.
    virtual void requestMessagePump(ASyncPlayer* player) = 0;
};

void setMessagePumpRequester(MessagePumpRequester* requester);
void requestMessagePump(ASyncPlayer* player);

} // namespace player
