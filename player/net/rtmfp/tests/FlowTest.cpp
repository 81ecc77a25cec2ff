// Flows between two instances on the in-memory network, on a fake clock:
// messages of every size arriving whole, fragmentation with options, loss,
// reordering and duplication under each receive mode, abandonment, closing,
// windows and probes, refusal, and the bounds on what a far end may make a
// receiving flow hold.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "../../p2p/tests/P2pTestSupport.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace rtmfp {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::chunksOf;
using testing::InMemoryNetwork;
using testing::TestHost;

Bytes pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t((i * 131 + seed * 7 + (i >> 8)) & 0xff);
    return out;
}

class FlowTest : public testing::LibraryFixture {
protected:
    void SetUp() override {
        testing::LibraryFixture::SetUp();
        for (RtmfpCryptoAdapter** crypto : {&cryptoA, &cryptoB}) {
            *crypto = new RtmfpCryptoAdapter(1, nullptr, nullptr);
            (*crypto)->preferredGroup = 2;
        }
        a = std::make_unique<TestHost>(net, "10.0.0.1:1935", cryptoA);
        b = std::make_unique<TestHost>(net, "10.0.0.2:1935", cryptoB);
    }
    void TearDown() override {
        for (RtmfpSendFlow* flow : flows) releaseObject(flow);
        flows.clear();
        net.sent.clear();
        net.script = nullptr;
        a.reset();
        b.reset();
        for (RtmfpCryptoAdapter* crypto : {cryptoA, cryptoB}) releaseObject(crypto);
        testing::LibraryFixture::TearDown();
    }
    // A flow from a to b, its session open.
    RtmfpSendFlow* open(uint32_t capacity = 1 << 24, int priority = 0) {
        RtmfpSendFlow* flow = a->openFlow(*b, capacity, priority);
        if (flow) flows.push_back(flow);
        net.settle();
        return flow;
    }
    RtmfpSession* sessionA() const { return a->firstSession(RtmfpSession::kOpen); }
    RtmfpSession* sessionB() const { return b->firstSession(RtmfpSession::kOpen); }
    // Runs the clock until b has n messages or the time runs out.
    void runUntil(size_t n, uint32_t limitMs = 600000) {
        for (uint32_t spent = 0; b->messages.size() < n && spent < limitMs; spent += 100) net.advance(100);
    }

    InMemoryNetwork net;
    RtmfpCryptoAdapter *cryptoA = nullptr, *cryptoB = nullptr;
    std::unique_ptr<TestHost> a, b;
    std::vector<RtmfpSendFlow*> flows;
};

TEST_F(FlowTest, MessagesOfEverySizeArriveWhole) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(sessionA(), nullptr);
    EXPECT_GT(flow->flowId(), 0);
    EXPECT_TRUE(flow->isWritable());
    std::vector<Bytes> sent;
    for (size_t size : {size_t(0), size_t(1), size_t(1164), size_t(1165), size_t(1) << 20}) {
        sent.push_back(pattern(size, uint32_t(size)));
        ASSERT_TRUE(flow->write(sent.back().data(), uint32_t(size)));
        // The metadata option goes with the first fragments only, until
        // the far end acknowledges; later messages use whole fragments.
        if (size == 0) {
            net.settle();
            EXPECT_EQ(flow->options(), nullptr);
        }
    }
    runUntil(sent.size());
    ASSERT_EQ(b->messages.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(b->messages[i].bytes, sent[i]) << "message " << i;
    // Fragments: 1164 bytes is one whole fragment, 1165 two; sequence
    // numbers run on across messages.
    EXPECT_EQ(b->messages[2].fragments, 1u);
    EXPECT_EQ(b->messages[3].fragments, 2u);
    EXPECT_EQ(b->messages[3].sequence, 4u);
    EXPECT_EQ(b->messages[4].fragments, (uint32_t(1) << 20) / 1164 + 1);
    ASSERT_EQ(b->incoming.size(), 1u);
    // Everything was acknowledged: nothing left queued or in flight.
    net.advance(1000);
    EXPECT_EQ(flow->queuedFragments(), 0);
    EXPECT_EQ(sessionA()->bytesInFlight(), 0u);
    EXPECT_EQ(b->incoming[0]->bufferedBytes(), 0u);
}

} // namespace
} // namespace rtmfp
