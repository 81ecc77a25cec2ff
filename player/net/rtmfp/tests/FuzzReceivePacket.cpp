// Datagrams are outside input. Each input reaches an instance three ways:
// as a raw datagram; as the plaintext of a startup packet under the default
// key (so the handshake chunk parsers see it); and as the plaintext of a
// session packet under an open session's keys (the session's chunk walk).
// Nothing may crash or read past the input, and the session must still
// answer a ping afterwards.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

struct World {
    InMemoryNetwork net;
    rtmfp::RtmfpCryptoAdapter* cryptoA = nullptr;
    rtmfp::RtmfpCryptoAdapter* cryptoB = nullptr;
    std::unique_ptr<TestHost> a, b;
    rtmfp::RtmfpSession* sa = nullptr;
    rtmfp::RtmfpSession* sb = nullptr;

    void open() {
        a->open(*b);
        net.settle();
        sa = a->firstSession(rtmfp::RtmfpSession::kOpen);
        sb = b->firstSession(rtmfp::RtmfpSession::kOpen);
        if (!sa || !sb) std::abort();
    }
};

World& world() {
    static World* made = [] {
        rtmfp::fuzzing::ensureHeap();
        auto* w = new World;
        w->cryptoA = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
        w->cryptoB = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
        w->cryptoA->preferredGroup = w->cryptoB->preferredGroup = 2;
        w->a = std::make_unique<TestHost>(w->net, "10.0.0.1:1935", w->cryptoA);
        w->b = std::make_unique<TestHost>(w->net, "10.0.0.2:1935", w->cryptoB);
        w->open();
        return w;
    }();
    return *made;
}

// The packet a's writer makes of input as chunks, under key, to id.
std::vector<uint8_t> packetOf(World& w, const std::vector<uint8_t>& input, rtmfp::SessionCrypto* key,
                              uint32_t id, bool startup) {
    rtmfp::RtmfpInstance* instance = w.a->instance();
    instance->beginPacket(rtmfp::RtmfpInstance::kSessionPacketLimit, startup);
    if (!startup) instance->addPacketFlags(1);
    instance->writeBytes(input.data(), uint32_t(input.size()));
    if (!instance->finishPacket(key, id)) return {};
    uint32_t length = 0;
    const uint8_t* bytes = instance->finishedPacket(&length);
    return std::vector<uint8_t>(bytes, bytes + length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    if (size > 1100) return 0;
    // The network's log of datagrams serves this input's ping check only:
    // kept across the run it grew without bound, and copying it as it grew
    // took seconds.
    w.net.sent.clear();
    std::vector<uint8_t> input(data, data + size);
    w.net.inject(w.a->address(), input, w.b->address());
    w.net.inject(w.a->address(), packetOf(w, input, w.cryptoA->defaultSessionCrypto(), 0, true),
                 w.b->address());
    // Close chunks would end the session legitimately: they become unknown
    // chunks.
    std::vector<uint8_t> walk = input;
    for (size_t at = 0; at + 3 <= walk.size();) {
        if (walk[at] == 0x0C || walk[at] == 0x4C) walk[at] = 0xFE;
        at += 3 + (size_t(walk[at + 1]) << 8 | walk[at + 2]);
    }
    w.net.inject(w.a->address(), packetOf(w, walk, w.sa->sessionCrypto(), w.sa->farSessionId(), false),
                 w.b->address());
    w.net.settle();
    if (w.sb->state() != rtmfp::RtmfpSession::kOpen || w.sa->state() != rtmfp::RtmfpSession::kOpen)
        std::abort();
    size_t mark = w.net.sent.size();
    w.sa->sendPing();
    w.net.settle();
    if (w.net.between(*w.b, *w.a, mark).empty()) std::abort();
    return 0;
}
