// The request that the application shell run a player's message pump on the
// main thread soon. The shell installs its requester; until one is
// installed a request does nothing (the tick pumps anyway).
#pragma once

#include <functional>
#include <mutex>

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

// The requester of a shell that plays one player at a time. It lives for
// the process, so a block's thread that asks while the shell lets its
// player go finds no one to ask rather than a requester that is gone.
class PlayerPumpRequests : public MessagePumpRequester {
public:
    static PlayerPumpRequests& instance();
    // Installs this requester: requests for player call ask (on the asking
    // thread; it hands the pump on to the main thread), any other player's
    // are dropped.
    void install(ASyncPlayer* player, std::function<void()> ask);
    // After this returns, ask is not called again for player.
    void uninstall(ASyncPlayer* player);
    void requestMessagePump(ASyncPlayer* player) override;

private:
    PlayerPumpRequests() = default;
    std::mutex lock_;
    ASyncPlayer* player_ = nullptr;
    std::function<void()> ask_;
};

} // namespace player
