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
#include "RtmfpTestSupport.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/FlowSyncTable.h"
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
using testing::operator+;

Bytes pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t((i * 131 + seed * 7 + (i >> 8)) & 0xff);
    return out;
}

class FlowTest : public testing::LibraryFixture {
protected:
    void SetUp() override {
        testing::LibraryFixture::SetUp();
        for (Ref<RtmfpCryptoAdapter>* crypto : {&cryptoA, &cryptoB}) {
            *crypto = Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
            (*crypto)->preferredGroup = 2;
        }
        a = std::make_unique<TestHost>(net, "10.0.0.1:1935", cryptoA);
        b = std::make_unique<TestHost>(net, "10.0.0.2:1935", cryptoB);
    }
    void TearDown() override {
        flows.clear();
        net.sent.clear();
        net.script = nullptr;
        a.reset();
        b.reset();
        cryptoA.reset();
        cryptoB.reset();
        testing::LibraryFixture::TearDown();
    }
    // A flow from a to b, its session open.
    RtmfpSendFlow* open(uint32_t capacity = 1 << 24, int priority = 0) {
        RtmfpSendFlow* flow = a->openFlow(*b, capacity, priority);
        if (flow) flows.push_back(Ref<RtmfpSendFlow>::adopt(flow));
        net.settle();
        return flow;
    }
    RtmfpSession* sessionA() const { return a->firstSession(RtmfpSession::kOpen); }
    RtmfpSession* sessionB() const { return b->firstSession(RtmfpSession::kOpen); }
    // Runs the clock until b has n messages or the time runs out.
    void runUntil(size_t n, uint32_t limitMs = 600000) {
        for (uint32_t spent = 0; b->messages.size() < n && spent < limitMs; spent += 100) net.advance(100);
    }

    // Fresh hosts (and network script) for another case in one test.
    void reopenHosts() {
        flows.clear();
        net.script = nullptr;
        a.reset();
        b.reset();
        net.sent.clear();
        a = std::make_unique<TestHost>(net, "10.0.0.1:1935", cryptoA);
        b = std::make_unique<TestHost>(net, "10.0.0.2:1935", cryptoB);
    }
    // Drops, duplicates and delays (so that later packets overtake)
    // datagrams at random, each with the given percentage.
    void lossyNetwork(int lossPercent, uint32_t seed) {
        auto random = std::make_shared<std::mt19937>(seed);
        net.delayMs = 150;
        dropped = 0;
        net.script = [this, random, lossPercent](const testing::Datagram&) {
            int roll = int((*random)() % 100);
            if (roll < lossPercent) {
                ++dropped;
                return InMemoryNetwork::kDrop;
            }
            if (roll < lossPercent + 5) return InMemoryNetwork::kDuplicate;
            if (roll < lossPercent + 15) return InMemoryNetwork::kDelay;
            return InMemoryNetwork::kDeliver;
        };
    }

    // A session packet from a to b made of the given chunks, under a's
    // session keys, handed to b at once.
    void injectChunks(const std::vector<std::pair<int, Bytes>>& chunks, uint8_t extraFlags = 0,
                      int echo = -1) {
        RtmfpSession* sa = sessionA();
        RtmfpInstance* writer = a->instance();
        writer->beginPacket(RtmfpSession::kMaxPacketLength, false);
        writer->addPacketFlags(1 | extraFlags);
        if (echo >= 0) writer->setTimestampEcho(uint16_t(echo));
        for (auto& [type, payload] : chunks) {
            writer->beginChunk(type);
            writer->endChunkWith(payload.data(), uint32_t(payload.size()));
        }
        ASSERT_TRUE(writer->finishPacket(sa->sessionCrypto(), sa->farSessionId()));
        uint32_t length = 0;
        const uint8_t* bytes = writer->finishedPacket(&length);
        net.inject(a->address(), Bytes(bytes, bytes + length), b->address());
    }
    static Bytes vlu(uint64_t value) {
        uint8_t out[kMaxVluLength];
        return Bytes(out, out + encodeVlu(value, out));
    }
    // A User Data chunk's payload; the first of a flow carries metadata.
    static Bytes userData(uint8_t flags, uint64_t flowId, uint64_t sequence, uint64_t offset,
                          const Bytes& data, bool withMetadata = false) {
        Bytes out{uint8_t(flags | (withMetadata ? 0x80 : 0))};
        out = out + vlu(flowId) + vlu(sequence) + vlu(offset);
        if (withMetadata) out = out + testing::option(0, Bytes{'T', 'C', 5, 3}) + Bytes{0};
        return out + data;
    }
    // b's receiving flow of the given id.
    RtmfpRecvFlow* recvFlow(uint64_t id) const { return sessionB() ? sessionB()->recvFlowAt(id) : nullptr; }

    int dropped = 0;
    InMemoryNetwork net;
    Ref<RtmfpCryptoAdapter> cryptoA, cryptoB;
    std::unique_ptr<TestHost> a, b;
    std::vector<Ref<RtmfpSendFlow>> flows;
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

// The owner hears through the work queue when it may write: at once when
// there is room, again once acknowledgements drain a full queue.
TEST_F(FlowTest, WritableReportsThroughTheWorkQueue) {
    RtmfpSendFlow* flow = open(4000);
    ASSERT_NE(flow, nullptr);
    int calls = 0;
    a->onWritable = [&calls](RtmfpSendFlow*) { return ++calls < 2 ? 1 : 0; };
    flow->notifyWhenWritable();
    EXPECT_EQ(a->writableReports, 0); // never inline
    net.settle();
    EXPECT_EQ(a->writableReports, 2); // kept asking once, then stopped
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    ASSERT_TRUE(flow->write(pattern(5000, 1).data(), 5000));
    net.settle();
    EXPECT_FALSE(flow->isWritable());
    a->onWritable = nullptr;
    flow->notifyWhenWritable();
    net.settle();
    EXPECT_EQ(a->writableReports, 2);
    net.script = nullptr;
    net.advance(5000);
    EXPECT_TRUE(flow->isWritable());
    EXPECT_EQ(a->writableReports, 3);
    // Metadata the codec cannot write opens nothing.
    Ref<FlowMetadata> unset = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeEmptyMetadata());
    EXPECT_EQ(a->instance()->openFlowInSession(flow, unset, 1 << 20, 0, nullptr), nullptr);
    const NetAddress* addresses[1] = {&b->address()};
    EXPECT_EQ(a->instance()->openFlow(addresses, 1, 0, &cryptoB->identity(), unset, 1 << 20, 0, nullptr),
              nullptr);
}

TEST_F(FlowTest, OpeningReusesSessionsAndGivesUp) {
    RtmfpSendFlow* first = open();
    RtmfpSendFlow* second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->session(), first->session());
    EXPECT_NE(second->flowId(), first->flowId());
    EXPECT_EQ(a->instance()->sessionCount(), 1);
    EXPECT_EQ(a->instance()->openingFlowCount(), 0);
    // Nobody answers for this peer: the opening gives up after 95 s and
    // the flow is closed with notification.
    testing::Address nowhere = testing::addressOf("10.0.0.9:1935");
    const NetAddress* addresses[1] = {&static_cast<const NetAddress&>(nowhere)};
    Ref<RtmfpCryptoAdapter> unknown =
        Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
    Ref<FlowMetadata> metadata = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeStreamMetadata(0, 1));
    RtmfpSendFlow* lost =
        a->instance()->openFlow(addresses, 1, 0, &unknown->identity(), metadata, 1 << 20, 0, nullptr);
    metadata.reset();
    unknown.reset();
    ASSERT_NE(lost, nullptr);
    flows.push_back(Ref<RtmfpSendFlow>::adopt(lost));
    EXPECT_EQ(a->instance()->openingFlowCount(), 1);
    EXPECT_FALSE(lost->write(pattern(10, 1).data(), 10));
    net.advance(96000);
    EXPECT_FALSE(lost->isOpen());
    ASSERT_EQ(a->sendClosed.size(), 1u);
    EXPECT_EQ(a->sendClosed[0], std::make_pair(lost, 0));
    EXPECT_EQ(a->instance()->openingFlowCount(), 0);
}

TEST_F(FlowTest, OptionsShortenFragmentsUntilTheFirstAcknowledgement) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    // A flow whose options (the 6-byte metadata option and one of 14
    // more) come to 20 bytes: 1163 - 20 data bytes a fragment.
    Ref<FlowMetadata> metadata = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeStreamMetadata(0, 3));
    RtmfpSendFlow* second = a->instance()->openFlowInSession(flow, metadata, 1 << 24, 0, nullptr);
    metadata.reset();
    ASSERT_NE(second, nullptr);
    flows.push_back(Ref<RtmfpSendFlow>::adopt(second));
    uint8_t extra[11] = {};
    ASSERT_TRUE(second->addOption(9000, extra, sizeof extra));
    ASSERT_EQ(second->options()->length(), 20u);
    Bytes message = pattern(3000, 1);
    ASSERT_TRUE(second->write(message.data(), uint32_t(message.size())));
    EXPECT_EQ(second->queuedAt(0)->length(), 1143u);
    EXPECT_EQ(second->queuedAt(1)->length(), 1143u);
    EXPECT_EQ(second->queuedAt(2)->length(), 3000u - 2 * 1143);
    net.settle();
    ASSERT_EQ(b->messages.size(), 1u);
    EXPECT_EQ(b->messages[0].bytes, message);
    EXPECT_EQ(b->messages[0].fragments, 3u);
    // Acknowledged: the options are gone and fragments are whole again.
    EXPECT_EQ(second->options(), nullptr);
    ASSERT_TRUE(second->write(message.data(), uint32_t(message.size())));
    EXPECT_EQ(second->queuedAt(0)->length(), 1164u);
    net.settle();
    EXPECT_EQ(b->messages.size(), 2u);
}

// Every reliable message arrives once: in order (sequenced), as it
// completes (immediate) or all at once when the hold ends.
TEST_F(FlowTest, LossReorderingAndDuplicationLoseNothing) {
    for (int loss : {1, 10, 30}) {
        for (int mode : {RtmfpRecvFlow::kSequenced, RtmfpRecvFlow::kImmediate, RtmfpRecvFlow::kHold}) {
            SCOPED_TRACE("loss " + std::to_string(loss) + "% mode " + std::to_string(mode));
            reopenHosts();
            b->acceptMode = mode;
            RtmfpSendFlow* flow = open();
            ASSERT_NE(flow, nullptr);
            lossyNetwork(loss, uint32_t(loss * 10 + mode));
            std::vector<Bytes> sent;
            for (int i = 0; i < 150; ++i) {
                sent.push_back(pattern(size_t(i * 397 % 9000), uint32_t(i)));
                ASSERT_TRUE(flow->write(sent.back().data(), uint32_t(sent.back().size())));
            }
            if (mode == RtmfpRecvFlow::kHold) {
                net.advance(120000);
                EXPECT_TRUE(b->messages.empty());
                ASSERT_EQ(b->incoming.size(), 1u);
                ASSERT_TRUE(b->incoming[0]->setReceiveMode(RtmfpRecvFlow::kSequenced));
            }
            runUntil(sent.size());
            net.advance(60000);
            ASSERT_EQ(b->messages.size(), sent.size());
            std::vector<int> seen(sent.size(), 0);
            for (size_t i = 0; i < b->messages.size(); ++i) {
                const Bytes& got = b->messages[i].bytes;
                size_t which = sent.size();
                for (size_t k = 0; k < sent.size(); ++k)
                    if (sent[k] == got && !seen[k]) {
                        which = k;
                        break;
                    }
                ASSERT_LT(which, sent.size()) << "message " << i << " is none of those sent";
                ++seen[which];
                if (mode != RtmfpRecvFlow::kImmediate) {
                    EXPECT_EQ(which, i);
                }
            }
            EXPECT_EQ(flow->queuedFragments(), 0);
            EXPECT_EQ(b->incoming[0]->bufferedBytes(), 0u);
            EXPECT_GE(dropped, loss * int(net.sent.size()) / 200);
        }
    }
}

TEST_F(FlowTest, ReceivingEdgeCases) {
    ASSERT_NE(open(), nullptr);
    constexpr uint64_t kFlow = 40;
    // Capacity 0 always advertises 0 blocks.
    b->acceptCapacity = 0;
    injectChunks({{0x10, userData(0x00, kFlow, 1, 1, Bytes{1, 2, 3}, true)}});
    RtmfpRecvFlow* zero = recvFlow(kFlow);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(zero->isOpen());
    EXPECT_EQ(zero->lastAdvertisedBlocks(), 0);
    EXPECT_EQ(zero->availableBlocks(), 0u);
    // A full buffer still advertises 1 block, except in hold mode.
    for (int mode : {RtmfpRecvFlow::kSequenced, RtmfpRecvFlow::kHold}) {
        b->acceptCapacity = 1024;
        b->acceptMode = mode;
        uint64_t id = kFlow + 1 + uint64_t(mode);
        injectChunks({{0x10, userData(0x10, id, 1, 1, Bytes(10, 1), true)}});
        // A message that has not ended fills the buffer (the fragment the
        // head waits for may go past the capacity).
        injectChunks({{0x10, userData(0x30, id, 2, 2, Bytes(600, 3))}, {0x11, Bytes{0x30} + Bytes(500, 4)}});
        RtmfpRecvFlow* full = recvFlow(id);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(full->bufferedBytes(), 1110u);
        EXPECT_EQ(full->availableBlocks(), mode == RtmfpRecvFlow::kHold ? 0u : 1u);
        EXPECT_EQ(full->lastAdvertisedBlocks(), mode == RtmfpRecvFlow::kHold ? 0 : 1);
    }
    b->acceptCapacity = 1 << 20;
    b->acceptMode = RtmfpRecvFlow::kSequenced;
    // First (5) and last (6) in reverse order form one message, delivered
    // once when everything before it arrived.
    size_t before = b->messages.size();
    injectChunks({{0x10, userData(0x00, 50, 1, 1, Bytes{9}, true)}});
    injectChunks({{0x10, userData(0x20, 50, 6, 6, Bytes{6, 6})}});
    injectChunks({{0x10, userData(0x10, 50, 5, 5, Bytes{5})}});
    EXPECT_EQ(b->messages.size(), before + 1);
    injectChunks(
        {{0x10, userData(0x00, 50, 2, 2, Bytes{2})}, {0x11, Bytes{0x00, 3}}, {0x11, Bytes{0x00, 4}}});
    ASSERT_EQ(b->messages.size(), before + 5);
    EXPECT_EQ(b->messages.back().bytes, (Bytes{5, 6, 6}));
    EXPECT_EQ(b->messages.back().sequence, 5u);
    EXPECT_EQ(b->messages.back().fragments, 2u);
    injectChunks({{0x10, userData(0x10, 50, 5, 5, Bytes{5})}, {0x11, Bytes{0x20, 6, 6}}});
    EXPECT_EQ(b->messages.size(), before + 5);
    // A forward sequence past 3 and 4 when only 1 and 2 arrived: both
    // count as bad deliveries and cumulative moves on.
    injectChunks({{0x10, userData(0x00, 60, 1, 1, Bytes{1}, true)}, {0x11, Bytes{0x00, 2}}});
    injectChunks({{0x10, userData(0x00, 60, 5, 1, Bytes{5})}});
    RtmfpRecvFlow* skipped = recvFlow(60);
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->cumulative(), 5u);
    EXPECT_EQ(skipped->badCount(), 2u);
    EXPECT_EQ(skipped->goodCount(), 3u);
    EXPECT_LT(skipped->quality(), 1.0);
    // An empty final fragment marked abandoned completes the flow.
    injectChunks({{0x10, userData(0x00, 70, 1, 1, Bytes{1}, true)}});
    injectChunks({{0x10, userData(0x03, 70, 2, 0, Bytes{})}});
    RtmfpRecvFlow* finished = recvFlow(70);
    ASSERT_NE(finished, nullptr);
    EXPECT_TRUE(finished->flags() & RtmfpRecvFlow::kComplete);
    EXPECT_FALSE(finished->isOpen());
    ASSERT_FALSE(b->recvClosed.empty());
    EXPECT_EQ(b->recvClosed.back(), std::make_pair(finished, 0));
    // It lingers 120 s for retransmissions, then leaves the session.
    net.advance(120001);
    EXPECT_EQ(recvFlow(70), nullptr);
    // A Next User Data chunk first in a packet ends the packet.
    injectChunks({{0x11, Bytes{0x00, 1}}, {0x10, userData(0x00, 80, 1, 1, Bytes{1}, true)}});
    EXPECT_EQ(recvFlow(80), nullptr);
    // A fragment past the final one is refused.
    injectChunks({{0x10, userData(0x01, 90, 1, 1, Bytes{1}, true)}, {0x11, Bytes{0x00, 2}}});
    ASSERT_NE(recvFlow(90), nullptr);
    EXPECT_EQ(recvFlow(90)->cumulative(), 1u);
}

// What a far end sends beyond the accepted capacity, or with more gaps
// than the bound, is dropped as never received; the sender's
// retransmission brings it again once there is room.
TEST_F(FlowTest, FarEndCannotGrowTheReceiverWithoutBound) {
    ASSERT_NE(open(), nullptr);
    b->acceptCapacity = 8192;
    // Every other number, ignoring the window: at most the bound of gaps.
    b->instance()->maxReceiveRanges = 16;
    injectChunks({{0x10, userData(0x10, 7, 1, 1, Bytes(100, 1), true)}});
    RtmfpRecvFlow* flow = recvFlow(7);
    ASSERT_NE(flow, nullptr);
    for (uint64_t seq = 3; seq < 400; seq += 2)
        injectChunks({{0x10, userData(0x30, 7, seq, seq, Bytes(10, 2))}});
    EXPECT_LE(flow->receivedRanges(), 16);
    EXPECT_GT(flow->droppedFragments(), 100u);
    // Far past the capacity: the buffer stays within it (the fragment
    // the head waits for may go one fragment over).
    for (uint64_t seq = 1000; seq < 1100; ++seq)
        injectChunks({{0x10, userData(0x30, 7, seq, seq, Bytes(1000, 3))}});
    EXPECT_LE(flow->bufferedBytes(), 8192u);
    uint64_t dropped = flow->droppedFragments();
    EXPECT_EQ(b->instance()->droppedFragments, dropped);
    // The flows a far end may open in one session are bounded too.
    b->instance()->maxReceiveFlows = b->instance()->sessionCount() ? sessionB()->recvFlowCount() + 3 : 0;
    for (uint64_t id = 100; id < 200; ++id) injectChunks({{0x10, userData(0x00, id, 1, 1, Bytes{1}, true)}});
    EXPECT_EQ(sessionB()->recvFlowCount(), b->instance()->maxReceiveFlows);
    EXPECT_EQ(b->sessionsIn(RtmfpSession::kOpen), 1);
}

TEST_F(FlowTest, RefusedFlowIsToldUntilTheSenderStops) {
    b->acceptFlows = false;
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    Bytes message = pattern(3000, 9);
    ASSERT_TRUE(flow->write(message.data(), uint32_t(message.size())));
    net.advance(5000);
    EXPECT_TRUE(b->messages.empty());
    EXPECT_TRUE(flow->flags() & RtmfpSendFlow::kExceptionReceived);
    EXPECT_FALSE(flow->isOpen());
    ASSERT_EQ(a->sendClosed.size(), 1u);
    EXPECT_EQ(a->sendClosed[0].first, flow);
    EXPECT_FALSE(flow->write(message.data(), 10));
    // The sender stopped: after its linger the exchange is silent.
    net.advance(140000);
    EXPECT_EQ(flow->flowId(), 0);
    size_t mark = net.sent.size();
    net.advance(30000);
    EXPECT_EQ(net.between(*b, *a, mark).size(), 0u);
}

TEST_F(FlowTest, ClosingSendsTheFinalFragment) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    Bytes message = pattern(2000, 3);
    // Written and not sent yet: the last fragment becomes the final one.
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    ASSERT_TRUE(flow->write(message.data(), uint32_t(message.size())));
    flow->close();
    ASSERT_EQ(flow->queuedFragments(), 2);
    EXPECT_EQ(flow->queuedAt(1)->fragmentFlags, SendFragment::kLast | SendFragment::kFinal);
    net.script = nullptr;
    net.advance(10000);
    ASSERT_EQ(b->messages.size(), 1u);
    ASSERT_EQ(b->recvClosed.size(), 1u);
    EXPECT_EQ(b->recvClosed[0].second, 0);
    // Closed after everything was acknowledged: one empty fragment, final
    // and abandoned.
    RtmfpSendFlow* second = open();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->write(message.data(), 10));
    net.settle();
    EXPECT_EQ(second->queuedFragments(), 0);
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    second->close();
    ASSERT_EQ(second->queuedFragments(), 1);
    EXPECT_EQ(second->queuedAt(0)->fragmentFlags, SendFragment::kFinal | SendFragment::kAbandon);
    EXPECT_EQ(second->queuedAt(0)->length(), 0u);
    net.script = nullptr;
    net.advance(10000);
    EXPECT_EQ(b->recvClosed.size(), 2u);
    // Both linger 130 s after the last acknowledgement, then free their ids.
    int32_t flowsBefore = sessionA()->sendFlowCount();
    EXPECT_GE(flowsBefore, 2);
    net.advance(130001);
    EXPECT_EQ(sessionA()->sendFlowCount(), flowsBefore - 2);
    EXPECT_EQ(second->flowId(), 0);
}

TEST_F(FlowTest, ReturnFlowOnlyBeforeTheFirstWrite) {
    RtmfpSendFlow* toB = open();
    ASSERT_NE(toB, nullptr);
    ASSERT_TRUE(toB->write(pattern(10, 1).data(), 10));
    net.settle();
    ASSERT_EQ(b->incoming.size(), 1u);
    RtmfpRecvFlow* fromA = b->incoming[0];
    // b answers on a flow of its own in the same session.
    Ref<FlowMetadata> metadata = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeStreamMetadata(0, 3));
    const NetAddress* addresses[1] = {&a->address()};
    RtmfpSendFlow* answer =
        b->instance()->openFlow(addresses, 1, 0, &cryptoA->identity(), metadata, 1 << 20, 0, nullptr);
    ASSERT_NE(answer, nullptr);
    flows.push_back(Ref<RtmfpSendFlow>::adopt(answer));
    net.settle();
    ASSERT_EQ(answer->session(), sessionB());
    RtmfpSendFlow* late = b->instance()->openFlowInSession(answer, metadata, 1 << 20, 0, nullptr);
    metadata.reset();
    ASSERT_NE(late, nullptr);
    flows.push_back(Ref<RtmfpSendFlow>::adopt(late));
    EXPECT_TRUE(answer->setReturnFlow(fromA));
    ASSERT_TRUE(late->write(pattern(5, 5).data(), 5));
    EXPECT_FALSE(late->setReturnFlow(fromA));
    ASSERT_TRUE(answer->write(pattern(5, 6).data(), 5));
    net.settle();
    // a's flow for the answer names a's sending flow as its return flow
    // and reports to that flow's listener.
    ASSERT_EQ(a->incoming.size(), 2u);
    RtmfpRecvFlow* associated = a->incoming[0]->returnFlow() ? a->incoming[0] : a->incoming[1];
    EXPECT_EQ(associated->returnFlow(), toB);
}

TEST_F(FlowTest, BitmapAcknowledgesItsSetBits) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(flow->write(pattern(10, uint32_t(i)).data(), 10));
    net.settle();
    ASSERT_EQ(flow->queuedFragments(), 8);
    uint64_t highest = 0;
    uint8_t bitmap[1] = {0x05};
    // Cumulative 1: byte 0x05 names 1 + 2 and 1 + 4.
    ASSERT_TRUE(flow->onAcknowledgement(RtmfpSendFlow::kAckBitmap, 65536, 1, bitmap, bitmap + 1, &highest));
    std::vector<uint64_t> left;
    for (int32_t i = 0; i < flow->queuedFragments(); ++i) left.push_back(flow->queuedAt(i)->sequenceNumber);
    EXPECT_EQ(left, (std::vector<uint64_t>{2, 4, 6, 7, 8}));
    EXPECT_GT(highest, 0u);
    // Ranges: (holes - 1, received - 1) pairs from cumulative 2: holes 3
    // and 4, then 5..6.
    uint8_t ranges[2] = {1, 1};
    ASSERT_TRUE(flow->onAcknowledgement(RtmfpSendFlow::kAckRanges, 65536, 2, ranges, ranges + 2, &highest));
    left.clear();
    for (int32_t i = 0; i < flow->queuedFragments(); ++i) left.push_back(flow->queuedAt(i)->sequenceNumber);
    EXPECT_EQ(left, (std::vector<uint64_t>{4, 7, 8}));
    // An acknowledgement of numbers never sent is refused whole.
    EXPECT_FALSE(flow->onAcknowledgement(RtmfpSendFlow::kAckRanges, 65536, 9, nullptr, nullptr, &highest));
    EXPECT_EQ(flow->queuedFragments(), 3);
}

TEST_F(FlowTest, ZeroWindowIsProbedAtGrowingIntervals) {
    b->acceptCapacity = 0;
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->write(pattern(10, 1).data(), 10));
    net.settle();
    // The first fragment went with the default window; the answer says 0.
    EXPECT_EQ(flow->farWindow(), 0u);
    ASSERT_TRUE(flow->write(pattern(10, 2).data(), 10));
    net.settle();
    std::vector<uint32_t> intervals;
    for (int i = 0; i < 16; ++i) {
        intervals.push_back(flow->probeInterval());
        net.advance(flow->probeInterval());
    }
    ASSERT_GE(intervals.size(), 4u);
    EXPECT_EQ(intervals[0], 1000u);
    EXPECT_EQ(intervals[1], 1414u);
    EXPECT_EQ(intervals[2], 1999u);
    EXPECT_EQ(intervals.back(), 60000u);
    for (size_t i = 1; i < intervals.size(); ++i) EXPECT_GE(intervals[i], intervals[i - 1]);
}

TEST_F(FlowTest, PartiallyReliableMessagesAreAbandonedAndSkipped) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->write(pattern(10, 1).data(), 10));
    net.settle();
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    MessageLimits limits{MessageLifetime::kNoLimit, 1000};
    Bytes partial = pattern(3000, 2);
    ASSERT_TRUE(flow->write(partial.data(), uint32_t(partial.size()), &limits));
    net.advance(5000);
    Bytes reliable = pattern(2000, 3);
    ASSERT_TRUE(flow->write(reliable.data(), uint32_t(reliable.size())));
    net.advance(2);
    net.script = nullptr;
    net.advance(30000);
    ASSERT_EQ(b->messages.size(), 2u);
    EXPECT_EQ(b->messages[1].bytes, reliable);
    EXPECT_EQ(flow->queuedFragments(), 0);
    EXPECT_GE(flow->forwardSequence(), 5u);
    ASSERT_EQ(b->incoming.size(), 1u);
    EXPECT_GT(b->incoming[0]->badCount() + flow->badCount(), 0u);
}

TEST_F(FlowTest, RoundTripTimeoutsAndTheWindow) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    RtmfpSession* session = sessionA();
    // Before any measurement.
    EXPECT_EQ(flow->sessionRoundTrip(), 200u);
    EXPECT_EQ(flow->sessionRetransmitTimeout(), 3000u);
    EXPECT_EQ(flow->quality(), 1.0);
    EXPECT_EQ(flow->sendRate(), 0.0);
    uint8_t address[16];
    uint32_t length = 10;
    EXPECT_FALSE(flow->farAddress(address, &length));
    EXPECT_EQ(length, 10u);
    length = sizeof address;
    EXPECT_TRUE(flow->farAddress(address, &length));
    EXPECT_EQ(length, 16u);
    // A first sample of 0 ms: RTT 1, timeout 250.
    ASSERT_TRUE(flow->write(pattern(100, 1).data(), 100));
    net.settle();
    EXPECT_EQ(session->smoothedRtt(), 1);
    EXPECT_EQ(session->retransmitTimeout(), 250);
    EXPECT_GT(flow->sendRate(), 0.0);
    // Nothing arrives any more: each timeout sets the window to 1024 (data
    // in flight) and grows the timeout by 1.414 plus 1 ms up to 10 s.
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    ASSERT_TRUE(flow->write(pattern(3000, 2).data(), 3000));
    net.settle();
    int expected = 250;
    for (int i = 0; i < 14; ++i) {
        ASSERT_EQ(session->retransmitTimeout(), expected) << "timeout " << i;
        net.advance(uint32_t(expected));
        expected = std::min(10000, int(expected * 1.414) + 1);
        EXPECT_EQ(session->congestionWindow(), 1024u);
    }
    EXPECT_EQ(expected, 10000);
    // With nothing in flight a timeout gives 3072.
    net.script = nullptr;
    net.advance(20000);
    ASSERT_EQ(flow->queuedFragments(), 0);
    session->onRetransmitTimeout();
    EXPECT_EQ(session->congestionWindow(), 3072u);
}

TEST_F(FlowTest, AtMostSixPacketsBetweenAcknowledgements) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->write(pattern(10, 1).data(), 10));
    net.settle();
    RtmfpSession* session = sessionA();
    session->setWindowState(1 << 20, 1 << 30);
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    size_t mark = net.sent.size();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(flow->write(pattern(1000, uint32_t(i)).data(), 1000));
    net.settle();
    EXPECT_EQ(net.between(*a, *b, mark).size(), 6u);
    EXPECT_EQ(session->packetsSinceAck(), 6);
    // Acknowledgements reopen the stream.
    net.script = nullptr;
    net.advance(5000);
    EXPECT_EQ(b->messages.size(), 21u);
}

// A loss found by three later acknowledgements lets exactly one packet go
// past the window; the next data packet clears the allowance.
TEST_F(FlowTest, OnePacketPastTheWindowAfterALoss) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->write(pattern(10, 1).data(), 10));
    net.settle();
    RtmfpSession* session = sessionA();
    session->setWindowState(4000, 1 << 30);
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    size_t mark = net.sent.size();
    ASSERT_TRUE(flow->write(pattern(12000, 2).data(), 12000));
    net.settle();
    size_t first = net.between(*a, *b, mark).size();
    ASSERT_GE(first, 3u);
    ASSERT_GE(session->bytesInFlight(), 4000u);
    uint64_t oldest = flow->queuedAt(0)->transmissionNumber;
    for (int i = 0; i < 3; ++i) session->onAcknowledged(oldest, session->bytesInFlight());
    net.settle();
    EXPECT_EQ(session->congestionWindow(), 3072u);
    EXPECT_GE(session->bytesInFlight(), 3072u);
    EXPECT_EQ(net.between(*a, *b, mark).size(), first + 1);
    EXPECT_FALSE(session->flags() & RtmfpSession::kLossDetected);
}

// A far end that answers nothing, not even pings, is given up after the
// session timeout; its flows are closed with notification.
TEST_F(FlowTest, SilentFarEndIsGivenUp) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    Ref<RtmfpSession> session(sessionA());
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    size_t mark = net.sent.size();
    session->sendPing();
    net.advance(100000);
    EXPECT_EQ(session->state(), RtmfpSession::kOpen);
    EXPECT_GT(net.between(*a, *b, mark).size(), 3u);
    net.advance(25000);
    EXPECT_NE(session->state(), RtmfpSession::kOpen);
    EXPECT_FALSE(flow->isOpen());
    ASSERT_EQ(a->sendClosed.size(), 1u);
    EXPECT_EQ(a->sendClosed[0], std::make_pair(flow, 0));
}

// Data of a flow above priority 3 is time-critical: the packet carries TC,
// the sender counts itself for 800 ms after the last such packet, and the
// receiver answers with TCR while it hears TC.
TEST_F(FlowTest, TimeCriticalMarks) {
    RtmfpSendFlow* flow = open(1 << 24, 5);
    ASSERT_NE(flow, nullptr);
    RtmfpSession* session = sessionA();
    EXPECT_TRUE(session->noTimeCriticalTraffic());
    ASSERT_TRUE(flow->write(pattern(100, 1).data(), 100));
    net.settle();
    EXPECT_TRUE(session->timeCriticalSendRunning());
    EXPECT_EQ(a->instance()->sessionsSendingTimeCritical, 1);
    EXPECT_EQ(b->instance()->sessionsReceivingTimeCritical, 1);
    EXPECT_FALSE(session->noTimeCriticalTraffic());
    net.advance(500);
    ASSERT_TRUE(flow->write(pattern(100, 2).data(), 100));
    net.settle();
    // 800 ms after the last time-critical packet, not the first.
    net.advance(700);
    EXPECT_EQ(a->instance()->sessionsSendingTimeCritical, 1);
    net.advance(200);
    EXPECT_EQ(a->instance()->sessionsSendingTimeCritical, 0);
    EXPECT_FALSE(session->timeCriticalSendRunning());
    EXPECT_EQ(b->instance()->sessionsReceivingTimeCritical, 0);
    net.advance(1000);
    EXPECT_TRUE(session->noTimeCriticalTraffic());
    EXPECT_EQ(b->messages.size(), 2u);
}

TEST_F(FlowTest, WindowUpdates) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    RtmfpSession* session = sessionA();
    // A loss halves the bytes in flight (at least 3072); at 67201 and more
    // without time-critical traffic it takes 7/8.
    session->updateWindow(10000, true);
    EXPECT_EQ(session->congestionWindow(), 5000u);
    EXPECT_EQ(session->slowStartThreshold(), 5000u);
    session->updateWindow(4000, true);
    EXPECT_EQ(session->congestionWindow(), 3072u);
    session->updateWindow(80000, true);
    EXPECT_EQ(session->congestionWindow(), 70000u);
    // A window that was not filled stays.
    session->updateWindow(1000, false);
    EXPECT_EQ(session->congestionWindow(), 70000u);
    // Filled, in slow start: grows by what was acknowledged, at most 1500.
    session->setWindowState(3072, 1 << 30);
    session->updateWindow(3072, false);
    EXPECT_EQ(session->congestionWindow(), 3072u + 1500u);
}

TEST_F(FlowTest, TimestampEchoes) {
    RtmfpSendFlow* flow = open();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(flow->write(pattern(10, 1).data(), 10));
    net.settle();
    RtmfpSession* sb = sessionB();
    ASSERT_FALSE(sb->flags() & RtmfpSession::kRoundTripValid);
    uint32_t now = net.clock / 4;
    // A sample above 32766 units is ignored; a plausible one seeds the
    // estimate, and the next is blended in.
    injectChunks({}, 0, int((now - 40000) & 0xffff));
    EXPECT_FALSE(sb->flags() & RtmfpSession::kRoundTripValid);
    injectChunks({}, 0, int((now - 25) & 0xffff));
    EXPECT_EQ(sb->smoothedRtt(), 100);
    EXPECT_EQ(sb->rttVariance(), 50);
    EXPECT_EQ(sb->retransmitTimeout(), 100 + 4 * 50 + 201);
    injectChunks({}, 0, int((now - 50) & 0xffff));
    EXPECT_EQ(sb->smoothedRtt(), (7 * 100 + 200) / 8);
    // b's packets echo a's timestamp only within 32 s of its arrival.
    RtmfpSession* sa = sessionA();
    auto echoed = [&](uint32_t after) {
        net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
        injectChunks({});
        net.advance(after);
        size_t mark = net.sent.size();
        sb->sendPing();
        net.settle();
        net.script = nullptr;
        std::vector<const testing::Datagram*> sent = net.between(*b, *a, mark);
        if (sent.empty()) return -1;
        Bytes packet = sent.back()->bytes;
        Bytes plain(packet.size());
        uint32_t size = uint32_t(plain.size());
        if (!cryptoA->decrypt(sa->sessionCrypto(), packet.data() + 4, uint32_t(packet.size() - 4),
                              plain.data(), &size))
            return -2;
        return (plain[0] & 0x04) ? 1 : 0;
    };
    EXPECT_EQ(echoed(1000), 1);
    EXPECT_EQ(echoed(32000), 0);
}

} // namespace
} // namespace rtmfp

namespace rtmfp {
namespace {

TEST_F(FlowTest, SynchronisationBarriersHoldFlowsUntilTheLastArrives) {
    for (int i = 0; i < 3; ++i) {
        RtmfpSendFlow* flow = open();
        ASSERT_NE(flow, nullptr);
        ASSERT_TRUE(flow->write(pattern(4, uint8_t(i)).data(), 4));
    }
    net.settle();
    ASSERT_EQ(b->incoming.size(), 3u);
    RtmfpRecvFlow* f0 = b->incoming[0];
    RtmfpRecvFlow* f1 = b->incoming[1];
    RtmfpRecvFlow* f2 = b->incoming[2];
    ASSERT_TRUE(f2->setReceiveMode(RtmfpRecvFlow::kImmediate));
    Ref<FlowSyncTable> table = Ref<FlowSyncTable>::adopt(new FlowSyncTable);
    // Counts of 1 and 0: held and let go within the call.
    for (uint32_t expected : {1u, 0u}) {
        EXPECT_EQ(table->addFlowToBarrier(f0, 10 + expected, expected), 1);
        EXPECT_EQ(f0->receiveMode(), RtmfpRecvFlow::kSequenced);
        EXPECT_EQ(table->pendingBarriers(), 0u);
    }
    // The first count decides; the flows wait held until then.
    EXPECT_EQ(table->addFlowToBarrier(f0, 5, 2), 1);
    EXPECT_EQ(f0->receiveMode(), RtmfpRecvFlow::kHold);
    EXPECT_EQ(table->pendingBarriers(), 1u);
    EXPECT_EQ(table->addFlowToBarrier(f1, 5, 9), 1);
    EXPECT_EQ(f0->receiveMode(), RtmfpRecvFlow::kSequenced);
    EXPECT_EQ(f1->receiveMode(), RtmfpRecvFlow::kSequenced);
    EXPECT_EQ(table->pendingBarriers(), 0u);
    // A flow in another mode is counted, never switched.
    EXPECT_EQ(table->addFlowToBarrier(f2, 7, 2), 1);
    EXPECT_EQ(f2->receiveMode(), RtmfpRecvFlow::kImmediate);
    EXPECT_EQ(table->pendingBarriers(), 1u);
    EXPECT_EQ(table->addFlowToBarrier(f0, 7, 2), 1);
    EXPECT_EQ(table->pendingBarriers(), 0u);
    EXPECT_EQ(f2->receiveMode(), RtmfpRecvFlow::kImmediate);
    EXPECT_EQ(table->addFlowToBarrier(nullptr, 8, 1), 0);
    // A flow that closes at a barrier that never completes leaves it; the
    // barrier goes with its last flow.
    for (uint32_t syncId = 20; syncId < 30; ++syncId) EXPECT_EQ(table->addFlowToBarrier(f2, syncId, 2), 1);
    EXPECT_EQ(table->addFlowToBarrier(f0, 40, 3), 1);
    EXPECT_EQ(table->pendingBarriers(), 11u);
    table->forgetFlow(f2);
    EXPECT_EQ(table->pendingBarriers(), 1u);
    table->forgetFlow(f0);
    EXPECT_EQ(table->pendingBarriers(), 0u);
    // The table's end lets its held flows go.
    EXPECT_EQ(table->addFlowToBarrier(f1, 9, 3), 1);
    EXPECT_EQ(f1->receiveMode(), RtmfpRecvFlow::kHold);
    table.reset();
    EXPECT_EQ(f1->receiveMode(), RtmfpRecvFlow::kSequenced);
}

} // namespace
} // namespace rtmfp
