// A minimal host of one instance over one datagram socket: a poll loop on
// the real monotonic clock that reads every datagram into the instance,
// runs its timers and its posted work, and serves its send queues. For the
// socket path's tests and for benchmarks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "player/foundation/PlatformUdpSocket.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpPlatform.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"

namespace rtmfp::testing {

class SocketHost : public RtmfpPlatform, public RtmfpListener {
public:
    // Binds "127.0.0.1" or "::1" (or any address text) on an ephemeral port.
    SocketHost(const char* address, RtmfpCryptoAdapter* crypto);
    ~SocketHost() override;

    bool ready() const { return instance_ && instance_->ready() && socket_.isOpen(); }
    RtmfpInstance* instance() const { return instance_; }
    // The bound address, with its port.
    const NetAddress& address() const { return address_; }
    int interfaceId() const { return interfaceId_; }

    // Runs the loop until done() holds or ms pass; answers done().
    bool runUntil(const std::function<bool()>& done, uint32_t ms);
    // One loop over several hosts of this process: each reads its socket,
    // runs its timers and work and serves its queues as its own loop does.
    static bool runTogether(const std::vector<SocketHost*>& hosts, const std::function<bool()>& done,
                            uint32_t ms);

    uint32_t now() override;
    void wake() override {}
    bool postWork(RtmfpWork type, void* object) override;
    bool wantWritable(int) override {
        writable_ = true;
        return true;
    }
    void sendPacket(const uint8_t* bytes, uint32_t length, const NetAddress& address, int kind) override;
    void onClosed() override {}
    // Incoming flows are accepted (sequenced, the player's buffer) and
    // their messages handed to onMessage.
    void onIncomingFlow(RtmfpRecvFlow* flow) override {
        flow->accept(RtmfpRecvFlow::kPlayerCapacity, this, 0);
    }
    void onFlowMessage(RtmfpRecvFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t,
                       uint32_t) override {
        if (onMessage) onMessage(flow, bytes, length);
    }
    std::function<void(RtmfpRecvFlow*, const uint8_t*, uint32_t)> onMessage;

private:
    void runWork();
    // Work and writable interfaces; the wait its timers allow (ms).
    int32_t serve();
    void readAll(uint8_t* buffer);

    player::PlatformUdpSocket socket_;
    NetAddress address_;
    Ref<RtmfpInstance> instance_;
    int interfaceId_ = -1;
    bool writable_ = false;
    std::deque<std::pair<RtmfpWork, Ref<RefObject>>> work_;
};

} // namespace rtmfp::testing
