// Changes of the connection's addresses (a relayed address allocated, the
// relay's allocation restarted) gathered into rounds: the first change of a
// round pings every open session at once and starts a 5,000 ms timer of the
// instance; the changes until it fires add nothing; when it fires the peer
// information goes to the server once, and the next change starts a new
// round.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "player/net/p2p/RefObject.h"
#include "player/net/p2p/Timer.h"

namespace rtmfp {
class RtmfpInstance;
class Timer;
} // namespace rtmfp

namespace player {

class NetworkChangeRounds {
public:
    static constexpr uint32_t kRoundMs = 5000;

    NetworkChangeRounds(std::function<void()> ping, std::function<void()> sendPeerInfo)
        : ping_(std::move(ping)), sendPeerInfo_(std::move(sendPeerInfo)) {}
    ~NetworkChangeRounds() { stop(); }
    NetworkChangeRounds(const NetworkChangeRounds&) = delete;
    NetworkChangeRounds& operator=(const NetworkChangeRounds&) = delete;

    // Any thread: true when the change starts a round, which the caller
    // then starts on the network thread; false while one is under way.
    bool noteChange() { return !pending_.exchange(true); }
    // Network thread: pings now and arms the round's timer on the instance.
    void startRound(rtmfp::RtmfpInstance* instance);
    // Network thread: the round's timer goes (the instance closes).
    void stop();
    bool pending() const { return pending_.load(); }

private:
    static void onTimer(rtmfp::Timer* timer, uint32_t now, void* context);

    std::function<void()> ping_;
    std::function<void()> sendPeerInfo_;
    std::atomic<bool> pending_{false};
    rtmfp::Ref<rtmfp::Timer> timer_;
};

} // namespace player
