// What a far end may send about flows, fed to an open session: User Data
// chunks (with options, a following Next User Data chunk), both
// acknowledgement bodies and exception reports for a sending flow of the
// session, and metadata bytes (decoded by the codec and opening a flow).
// The first byte chooses. Nothing may crash, and what the session holds
// stays within its bounds: buffered bytes per receiving flow, gaps per
// flow, receiving flows per session. The session must still answer a ping.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCapacity = 16384;
constexpr int kRanges = 64;
constexpr int kFlows = 64;

struct World {
    InMemoryNetwork net;
    rtmfp::RtmfpCryptoAdapter* cryptoA = nullptr;
    rtmfp::RtmfpCryptoAdapter* cryptoB = nullptr;
    std::unique_ptr<TestHost> a, b;
    rtmfp::RtmfpSession* sa = nullptr;
    rtmfp::RtmfpSession* sb = nullptr;
    rtmfp::Ref<rtmfp::RtmfpSendFlow> fromB;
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
        w->b->acceptCapacity = kCapacity;
        w->b->instance()->maxReceiveRanges = kRanges;
        w->b->instance()->maxReceiveFlows = kFlows;
        w->a->open(*w->b);
        w->net.settle();
        w->sa = w->a->firstSession(rtmfp::RtmfpSession::kOpen);
        w->sb = w->b->firstSession(rtmfp::RtmfpSession::kOpen);
        if (!w->sa || !w->sb) std::abort();
        // Keeps b's packets from reaching a: a only stands for the input.
        w->net.script = [w](const rtmfp::testing::Datagram& d) {
            return d.from.equals(&w->b->address()) ? InMemoryNetwork::kDrop : InMemoryNetwork::kDeliver;
        };
        return w;
    }();
    return *made;
}

Bytes vlu(uint64_t value) {
    uint8_t out[rtmfp::kMaxVluLength];
    return Bytes(out, out + rtmfp::encodeVlu(value, out));
}

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// A session packet from a to b of these chunks.
void inject(World& w, const std::vector<std::pair<int, Bytes>>& chunks) {
    rtmfp::RtmfpInstance* writer = w.a->instance();
    writer->beginPacket(rtmfp::RtmfpSession::kMaxPacketLength, false);
    writer->addPacketFlags(1);
    for (auto& [type, payload] : chunks) {
        if (!writer->beginChunk(type) || !writer->endChunkWith(payload.data(), uint32_t(payload.size())))
            writer->dropChunk();
    }
    if (!writer->finishPacket(w.sa->sessionCrypto(), w.sa->farSessionId())) return;
    uint32_t length = 0;
    const uint8_t* bytes = writer->finishedPacket(&length);
    w.net.inject(w.a->address(), Bytes(bytes, bytes + length), w.b->address());
}

// b's own sending flow, with data in flight, for acknowledgements.
rtmfp::RtmfpSendFlow* sendingFlow(World& w) {
    if (w.fromB && w.fromB->isOpen() && w.fromB->session()) return w.fromB;
    w.fromB = rtmfp::Ref<rtmfp::RtmfpSendFlow>::adopt(w.b->openFlow(*w.a));
    w.net.settle();
    uint8_t data[3000] = {};
    if (w.fromB) w.fromB->write(data, sizeof data);
    w.net.settle();
    return w.fromB;
}

int checkBounds(rtmfp::RtmfpRecvFlow* flow, void*) {
    if (flow->bufferedBytes() > kCapacity + rtmfp::RtmfpSendFlow::kFragmentSize + 64) std::abort();
    if (flow->receivedRanges() > kRanges) std::abort();
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    if (size < 1 || size > 1100) return 0;
    // The network's log of datagrams serves this input's ping check only:
    // kept across the run it grew without bound, and copying it as it grew
    // took seconds.
    w.net.sent.clear();
    Bytes rest(data + 1, data + size);
    switch (data[0] % 5) {
    case 0: {
        // One User Data chunk, and a Next User Data chunk of its second half.
        size_t half = rest.size() > 600 ? rest.size() / 2 : rest.size();
        std::vector<std::pair<int, Bytes>> chunks{{0x10, Bytes(rest.begin(), rest.begin() + long(half))}};
        if (half < rest.size()) chunks.emplace_back(0x11, Bytes(rest.begin() + long(half), rest.end()));
        inject(w, chunks);
        break;
    }
    case 1:
    case 2:
    case 3: {
        rtmfp::RtmfpSendFlow* flow = sendingFlow(w);
        if (!flow) std::abort();
        Bytes payload = vlu(uint64_t(flow->flowId()));
        if (data[0] % 5 == 3) {
            append(payload, rest);
            inject(w, {{0x5e, payload}});
        } else {
            // blocks and cumulative come from the input, then the body.
            append(payload, rest);
            inject(w, {{data[0] % 5 == 1 ? 0x50 : 0x51, payload}});
        }
        break;
    }
    default: {
        rtmfp::FlowMetadata* metadata = nullptr;
        if (w.b->instance()->codec()->decode(rest.data(), uint32_t(rest.size()), &metadata)) {
            uint32_t code = 0;
            w.b->instance()->codec()->classify(metadata, &code);
            w.b->instance()->codec()->release(metadata);
        }
        // The same bytes as the metadata of a new flow.
        static uint64_t nextId = 1000;
        Bytes chunk{0x80};
        append(chunk, vlu(nextId++));
        append(chunk, vlu(1));
        append(chunk, vlu(1));
        rtmfp::Blob option;
        rtmfp::appendOption(0, rest.data(), uint32_t(rest.size()), &option);
        chunk.insert(chunk.end(), option.bytes(), option.bytes() + option.length());
        chunk.push_back(0);
        chunk.push_back(1);
        inject(w, {{0x10, chunk}});
        break;
    }
    }
    w.net.settle();
    if (w.sb->state() != rtmfp::RtmfpSession::kOpen) std::abort();
    if (w.sb->recvFlowCount() > kFlows) std::abort();
    w.sb->forEachRecvFlow(checkBounds, nullptr);
    size_t mark = w.net.sent.size();
    w.sa->sendPing();
    w.net.settle();
    if (w.net.between(*w.b, *w.a, mark).empty()) std::abort();
    return 0;
}
