// The relay client against a scripted server on the in-memory network's
// fake clock: allocation and its refreshes, giving up, refusals, the
// permission each peer needs before data goes to it, and what is read only
// from the server.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../../p2p/tests/P2pTestSupport.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/TurnClient.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace rtmfp {
namespace {

sockaddr_in v4(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

const sockaddr* raw(const sockaddr_in& a) {
    return reinterpret_cast<const sockaddr*>(&a);
}

uint16_t typeOf(const std::vector<uint8_t>& m) {
    return uint16_t(m[0] << 8 | m[1]);
}

struct Recorder : TurnListener {
    int allocated = 0, failed = 0;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<sockaddr_in> sentTo;
    std::vector<std::vector<uint8_t>> received;
    std::vector<sockaddr_in> receivedFrom;
    void relayAllocated(TurnClient*, void*) override { ++allocated; }
    void relayFailed(TurnClient*, void*) override { ++failed; }
    void relayReceive(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const sockaddr* source,
                      uint32_t, int) override {
        received.emplace_back(bytes, bytes + length);
        receivedFrom.push_back(*reinterpret_cast<const sockaddr_in*>(source));
    }
    void relaySend(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const sockaddr* to,
                   uint32_t) override {
        sent.emplace_back(bytes, bytes + length);
        sentTo.push_back(*reinterpret_cast<const sockaddr_in*>(to));
    }
};

// The attribute of a message, or empty.
std::vector<uint8_t> attribute(const std::vector<uint8_t>& m, uint16_t type) {
    for (size_t at = 20; at + 4 <= m.size();) {
        const uint16_t t = uint16_t(m[at] << 8 | m[at + 1]);
        const uint16_t n = uint16_t(m[at + 2] << 8 | m[at + 3]);
        if (t == type) return std::vector<uint8_t>(m.begin() + long(at + 4), m.begin() + long(at + 4 + n));
        at += 4 + ((n + 3u) & ~3u);
    }
    return {};
}

class TurnClientTest : public testing::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        crypto = Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
        host = std::make_unique<testing::TestHost>(net, "10.0.0.1:1935", crypto);
        client = Ref<TurnClient>::adopt(new TurnClient(host->instance(), &recorder, nullptr));
        client->setSoftwareText("test relay client");
    }
    void TearDown() override {
        client.reset();
        host.reset();
        crypto.reset();
        LibraryFixture::TearDown();
    }
    // A response to the request (its transaction id) with attributes.
    std::vector<uint8_t> answer(const std::vector<uint8_t>& requestMessage, uint16_t type) {
        return TurnClient::header(type, requestMessage.data() + 8);
    }
    void deliver(std::vector<uint8_t> m, const sockaddr_in& from) {
        TurnClient::finish(m);
        client->receiveDatagram(m.data(), uint32_t(m.size()), raw(from), sizeof from, 7);
    }
    // Allocates with the lifetime (none when 0) and a relayed address.
    void allocate(uint32_t lifetime) {
        ASSERT_TRUE(client->setRelayServer(raw(server), 2));
        net.advance(1);
        ASSERT_FALSE(recorder.sent.empty());
        std::vector<uint8_t> m = answer(recorder.sent.back(), TurnClient::kAllocateSuccess);
        const sockaddr_in relayed = v4(0x0A000009, 50000);
        TurnClient::appendAddress(m, TurnClient::kXorRelayedAddress, raw(relayed));
        if (lifetime) {
            const uint8_t l[4] = {uint8_t(lifetime >> 24), uint8_t(lifetime >> 16), uint8_t(lifetime >> 8),
                                  uint8_t(lifetime)};
            TurnClient::appendAttribute(m, TurnClient::kLifetime, l, 4);
        }
        deliver(m, server);
    }
    uint32_t now() { return host->instance()->now(); }

    testing::InMemoryNetwork net;
    Ref<RtmfpCryptoAdapter> crypto;
    std::unique_ptr<testing::TestHost> host;
    Recorder recorder;
    Ref<TurnClient> client;
    const sockaddr_in server = v4(0x0A000009, 3478);
    const sockaddr_in peer = v4(0x0A000002, 1935);
};

TEST_F(TurnClientTest, AllocatesAtOnceAndRefreshesAtSevenEighthsOfTheLifetime) {
    struct Row {
        uint32_t lifetime;
        uint32_t next;
    };
    for (const Row& row : {Row{600, 526000}, Row{0, 1000}, Row{3600, 3151000}, Row{3601, 3151000}}) {
        SCOPED_TRACE(row.lifetime);
        recorder.sent.clear();
        allocate(row.lifetime);
        ASSERT_EQ(recorder.sent.size(), 1u);
        const std::vector<uint8_t>& request = recorder.sent[0];
        EXPECT_EQ(typeOf(request), TurnClient::kAllocate);
        EXPECT_EQ(attribute(request, TurnClient::kRequestedTransport), (std::vector<uint8_t>{17, 0, 0, 0}));
        const std::vector<uint8_t> software = attribute(request, TurnClient::kSoftware);
        EXPECT_EQ(std::string(software.begin(), software.end()), "test relay client");
        EXPECT_EQ(std::memcmp(&recorder.sentTo[0], &server, sizeof server), 0);
        EXPECT_TRUE(client->allocated());
        EXPECT_FALSE(client->givingUp());
        EXPECT_EQ(client->nextPollAt() - now(), row.next);
        sockaddr_storage relayed{};
        uint32_t length = 0;
        ASSERT_EQ(client->copyRelayedAddress(&relayed, &length), 1);
        EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&relayed)->sin_port), 50000);
        // The refresh goes when due; a new server first lets the old
        // allocation go.
        recorder.sent.clear();
        net.advance(row.next);
        ASSERT_EQ(recorder.sent.size(), 1u);
        EXPECT_EQ(typeOf(recorder.sent[0]), TurnClient::kRefresh);
        recorder.sent.clear();
        ASSERT_TRUE(client->setRelayServer(nullptr, 2));
        ASSERT_EQ(recorder.sent.size(), 1u);
        EXPECT_EQ(typeOf(recorder.sent[0]), TurnClient::kRefresh);
        EXPECT_EQ(attribute(recorder.sent[0], TurnClient::kLifetime), (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_FALSE(client->allocated());
    }
    EXPECT_EQ(recorder.allocated, 4);
    EXPECT_EQ(recorder.failed, 0);
}

TEST_F(TurnClientTest, SilenceGivesUpAfterThirtyNineSecondsAndARefusalAtOnce) {
    ASSERT_TRUE(client->setRelayServer(raw(server), 2));
    net.advance(38999);
    EXPECT_EQ(recorder.sent.size(), 8u);
    EXPECT_EQ(recorder.failed, 0);
    net.advance(1);
    EXPECT_EQ(recorder.failed, 1);
    const size_t before = recorder.sent.size();
    net.advance(60000);
    EXPECT_EQ(recorder.sent.size(), before);

    // Refused (an answer that needs credentials): over at once.
    recorder.sent.clear();
    ASSERT_TRUE(client->setRelayServer(raw(server), 2));
    net.advance(1);
    ASSERT_EQ(recorder.sent.size(), 1u);
    std::vector<uint8_t> refusal = answer(recorder.sent[0], 0x0113);
    const uint8_t code[4] = {0, 0, 4, 1};
    TurnClient::appendAttribute(refusal, TurnClient::kErrorCode, code, 4);
    deliver(refusal, server);
    EXPECT_EQ(recorder.failed, 2);
    EXPECT_FALSE(client->givingUp());
    net.advance(60000);
    EXPECT_EQ(recorder.sent.size(), 1u);
}

TEST_F(TurnClientTest, OnlyTheServerAndAnswersToOutstandingRequestsAreRead) {
    ASSERT_TRUE(client->setRelayServer(raw(server), 2));
    net.advance(1);
    // An answer to no request of ours, and one from another port.
    std::vector<uint8_t> forged =
        TurnClient::header(TurnClient::kAllocateSuccess, reinterpret_cast<const uint8_t*>("not a txn id"));
    deliver(forged, server);
    deliver(answer(recorder.sent[0], TurnClient::kAllocateSuccess), v4(0x0A000009, 3479));
    EXPECT_FALSE(client->allocated());
    allocate(600);
    ASSERT_TRUE(client->allocated());
    // Data from a peer through the server; the same from elsewhere is not.
    const uint8_t payload[3] = {1, 2, 3};
    for (const sockaddr_in& from : {v4(0x0A000009, 3479), server}) {
        std::vector<uint8_t> data =
            TurnClient::header(TurnClient::kDataIndication, reinterpret_cast<const uint8_t*>("indication12"));
        TurnClient::appendAddress(data, TurnClient::kXorPeerAddress, raw(peer));
        TurnClient::appendAttribute(data, TurnClient::kData, payload, 3);
        deliver(data, from);
    }
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0], (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::memcmp(&recorder.receivedFrom[0], &peer, sizeof peer), 0);
    // What is not shaped as STUN passes unchanged, from anywhere.
    const uint8_t shortOne[5] = {9, 9, 9, 9, 9};
    client->receiveDatagram(shortOne, 5, raw(peer), sizeof peer, 7);
    std::vector<uint8_t> otherCookie(24, 0);
    otherCookie[4] = 0x21;
    client->receiveDatagram(otherCookie.data(), 24, raw(peer), sizeof peer, 7);
    ASSERT_EQ(recorder.received.size(), 3u);
    EXPECT_EQ(recorder.received[1].size(), 5u);
    EXPECT_EQ(recorder.received[2].size(), 24u);
}

TEST_F(TurnClientTest, EachPeerGetsAPermissionBeforeItsDataAndAgainEveryFourMinutes) {
    allocate(600);
    recorder.sent.clear();
    const uint8_t first[2] = {7, 7};
    ASSERT_EQ(client->sendThroughRelay(first, 2, raw(peer)), 1);
    ASSERT_EQ(recorder.sent.size(), 1u);
    const std::vector<uint8_t> ask = recorder.sent[0];
    EXPECT_EQ(typeOf(ask), TurnClient::kCreatePermission);
    // The peer address as the relay reads it.
    std::vector<uint8_t> expected = TurnClient::header(0, ask.data() + 8);
    TurnClient::appendAddress(expected, TurnClient::kXorPeerAddress, raw(peer));
    EXPECT_EQ(attribute(ask, TurnClient::kXorPeerAddress), attribute(expected, TurnClient::kXorPeerAddress));
    deliver(answer(ask, TurnClient::kPermissionSuccess), server);
    ASSERT_EQ(recorder.sent.size(), 2u);
    EXPECT_EQ(typeOf(recorder.sent[1]), TurnClient::kSendIndication);
    EXPECT_EQ(attribute(recorder.sent[1], TurnClient::kData), (std::vector<uint8_t>{7, 7}));
    ASSERT_EQ(client->sendThroughRelay(first, 2, raw(peer)), 1);
    ASSERT_EQ(recorder.sent.size(), 3u);
    EXPECT_EQ(typeOf(recorder.sent[2]), TurnClient::kSendIndication);
    net.advance(TurnClient::kPermissionRefreshMs);
    recorder.sent.clear();
    ASSERT_EQ(client->sendThroughRelay(first, 2, raw(peer)), 1);
    ASSERT_EQ(recorder.sent.size(), 2u);
    EXPECT_EQ(typeOf(recorder.sent[0]), TurnClient::kCreatePermission);
    EXPECT_EQ(typeOf(recorder.sent[1]), TurnClient::kSendIndication);
    // Sizes: 65,533 bytes fail, no bytes send an empty DATA.
    std::vector<uint8_t> big(65533);
    EXPECT_EQ(client->sendThroughRelay(big.data(), 65533, raw(peer)), 0);
    recorder.sent.clear();
    ASSERT_EQ(client->sendThroughRelay(nullptr, 0, raw(peer)), 1);
    ASSERT_EQ(recorder.sent.size(), 1u);
    EXPECT_TRUE(attribute(recorder.sent[0], TurnClient::kData).empty());
    // Without an allocation nothing goes.
    client->closeRelay();
    EXPECT_EQ(client->sendThroughRelay(first, 2, raw(peer)), 0);
    EXPECT_EQ(client->setRelayServer(raw(server), 2), 0);
}

} // namespace
} // namespace rtmfp
