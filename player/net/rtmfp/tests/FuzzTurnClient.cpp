// What reaches the relay client's socket, from any bytes: the first byte
// chooses a datagram from the server, one from elsewhere, a response to
// the latest outstanding request (the input after its header) or data to
// send through the relay. Nothing may crash, nothing STUN-shaped from
// elsewhere may get through, and an allocated client keeps its poll timer.
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/TurnClient.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace {

using Bytes = std::vector<uint8_t>;

sockaddr_in v4(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

struct Recorder : rtmfp::TurnListener {
    int failed = 0;
    size_t received = 0;
    Bytes lastSent;
    void relayAllocated(rtmfp::TurnClient*, void*) override {}
    void relayFailed(rtmfp::TurnClient*, void*) override { ++failed; }
    void relayReceive(rtmfp::TurnClient*, void*, const uint8_t*, uint32_t, const sockaddr*, uint32_t,
                      int) override {
        ++received;
    }
    void relaySend(rtmfp::TurnClient*, void*, const uint8_t* bytes, uint32_t length, const sockaddr*,
                   uint32_t) override {
        lastSent.assign(bytes, bytes + length);
    }
};

struct World {
    rtmfp::testing::InMemoryNetwork net;
    rtmfp::RtmfpCryptoAdapter* crypto = nullptr;
    std::unique_ptr<rtmfp::testing::TestHost> host;
    Recorder recorder;
    rtmfp::TurnClient* client = nullptr;
    sockaddr_in server = v4(0x0A000009, 3478);
    sockaddr_in elsewhere = v4(0x0A000009, 3479);
    sockaddr_in peer = v4(0x0A000002, 1935);
};

World& world() {
    static World* made = [] {
        rtmfp::fuzzing::ensureHeap();
        auto* w = new World;
        w->crypto = new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr);
        w->host = std::make_unique<rtmfp::testing::TestHost>(w->net, "10.0.0.1:1935", w->crypto);
        w->client = new rtmfp::TurnClient(w->host->instance(), &w->recorder, nullptr);
        return w;
    }();
    return *made;
}

bool stunShaped(const uint8_t* bytes, size_t length) {
    return length >= 20 && bytes[0] <= 63 && (bytes[3] & 3) == 0 && bytes[4] == 0x21 && bytes[5] == 0x12 &&
           bytes[6] == 0xA4 && bytes[7] == 0x42;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    World& w = world();
    // A fresh attempt whenever the last one ended.
    if (!w.client->allocated() && !w.client->givingUp()) {
        w.client->setRelayServer(reinterpret_cast<const sockaddr*>(&w.server), 2);
        w.net.advance(1);
    }
    const uint8_t choice = data[0] % 4;
    const uint8_t* input = data + 1;
    const size_t length = size - 1;
    const size_t receivedBefore = w.recorder.received;
    switch (choice) {
    case 0:
        w.client->receiveDatagram(input, uint32_t(length), reinterpret_cast<const sockaddr*>(&w.server),
                                  sizeof w.server, 3);
        break;
    case 1:
        w.client->receiveDatagram(input, uint32_t(length), reinterpret_cast<const sockaddr*>(&w.elsewhere),
                                  sizeof w.elsewhere, 3);
        // STUN from anywhere but the server is never read.
        if (stunShaped(input, length) && w.recorder.received != receivedBefore) std::abort();
        break;
    case 2: {
        if (w.recorder.lastSent.size() < 20 || length < 2) break;
        // The input as the body of a response to the latest request.
        Bytes message(w.recorder.lastSent.begin(), w.recorder.lastSent.begin() + 20);
        message[0] = uint8_t(input[0] & 0x3F);
        message[1] = input[1];
        message.insert(message.end(), input + 2, input + length);
        const size_t body = message.size() - 20;
        message[2] = uint8_t(body >> 8);
        message[3] = uint8_t(body & 0xFC);
        w.client->receiveDatagram(message.data(), uint32_t(message.size()),
                                  reinterpret_cast<const sockaddr*>(&w.server), sizeof w.server, 3);
        break;
    }
    default:
        w.client->sendThroughRelay(input, uint32_t(length), reinterpret_cast<const sockaddr*>(&w.peer));
        break;
    }
    if (w.client->allocated() && !w.client->nextPollAt()) std::abort();
    w.net.advance(uint32_t(data[0]) * 100);
    return 0;
}
