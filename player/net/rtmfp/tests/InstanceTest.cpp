// The instance, its sessions and the handshake, over the in-memory network
// on a fake clock: hellos, cookies, keyings and redirects between instances,
// the receive path and the packet writer, timers and closing, session close
// kinds, pings and address checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../../p2p/tests/P2pTestSupport.h"
#include "player/foundation/FixedMalloc.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace rtmfp {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::addressOf;
using testing::chunksOf;
using testing::InMemoryNetwork;
using testing::openWithDefaultKey;
using testing::TestHost;

class InstanceTest : public testing::LibraryFixture {
protected:
    // Two endpoints on one network, each with its own crypto object (group 2
    // keeps the key agreements quick).
    void SetUp() override {
        testing::LibraryFixture::SetUp();
        for (Ref<RtmfpCryptoAdapter>* crypto : {&cryptoA, &cryptoB, &cryptoC}) {
            *crypto = Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
            (*crypto)->preferredGroup = 2;
        }
        a = std::make_unique<TestHost>(net, "10.0.0.1:1935", cryptoA);
        b = std::make_unique<TestHost>(net, "10.0.0.2:1935", cryptoB);
    }
    void TearDown() override {
        net.sent.clear();
        a.reset();
        b.reset();
        c.reset();
        for (Ref<RtmfpCryptoAdapter>* crypto : {&cryptoA, &cryptoB, &cryptoC}) crypto->reset();
        testing::LibraryFixture::TearDown();
    }
    // The chunk types of the datagrams one host sent another, under the
    // default key (session packets give nothing).
    std::vector<int> startupChunks(const TestHost& from, const TestHost& to, size_t first = 0) {
        std::vector<int> types;
        for (const testing::Datagram* d : net.between(from, to, first))
            for (auto& chunk : chunksOf(openWithDefaultKey(*cryptoA, d->bytes))) types.push_back(chunk.first);
        return types;
    }
    InMemoryNetwork net;
    Ref<RtmfpCryptoAdapter> cryptoA, cryptoB, cryptoC;
    std::unique_ptr<TestHost> a, b, c;
};

int count(const std::vector<int>& types, int type) {
    int n = 0;
    for (int t : types) n += t == type;
    return n;
}

TEST_F(InstanceTest, HandshakeOpensOneSessionEachSideWithEqualKeys) {
    RtmfpSession* opening = a->open(*b);
    ASSERT_NE(opening, nullptr);
    net.settle();
    ASSERT_EQ(a->sessionsIn(RtmfpSession::kOpen), 1);
    ASSERT_EQ(b->sessionsIn(RtmfpSession::kOpen), 1);
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    EXPECT_EQ(sa, opening);
    EXPECT_EQ(sa->farSessionId(), uint32_t(sb->nearSessionId()));
    EXPECT_EQ(sb->farSessionId(), uint32_t(sa->nearSessionId()));
    EXPECT_TRUE(sa->farAddress().equals(&b->address()));
    uint8_t nearA[32], farB[32];
    cryptoA->copyNearNonce(nearA, 32, sa->sessionCrypto());
    cryptoB->copyFarNonce(farB, 32, sb->sessionCrypto());
    EXPECT_EQ(Bytes(nearA, nearA + 32), Bytes(farB, farB + 32));
    // The four messages, in order, under the default key.
    std::vector<int> ab = startupChunks(*a, *b), ba = startupChunks(*b, *a);
    ASSERT_GE(ab.size(), 2u);
    EXPECT_EQ(ab[0], RtmfpInstance::kInitiatorHello);
    EXPECT_EQ(ab[1], RtmfpInstance::kInitiatorKeying);
    ASSERT_GE(ba.size(), 2u);
    EXPECT_EQ(ba[0], RtmfpInstance::kResponderHello);
    EXPECT_EQ(ba[1], RtmfpInstance::kResponderKeying);
    // The keys work: a ping under them is answered.
    size_t mark = net.sent.size();
    sa->sendPing();
    net.settle();
    EXPECT_EQ(net.between(*a, *b, mark).size(), 1u);
    EXPECT_EQ(net.between(*b, *a, mark).size(), 1u);
    EXPECT_FALSE(sa->flags() & RtmfpSession::kPingOutstanding);
}

TEST_F(InstanceTest, HellosRepeatAtGrowingIntervals) {
    c = std::make_unique<TestHost>(net, "10.0.0.3:1935", cryptoC);
    // Nobody answers at this address.
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    uint32_t start = net.clock;
    a->open(*c);
    net.advance(16000);
    std::vector<const testing::Datagram*> hellos = net.between(*a, *c);
    ASSERT_GE(hellos.size(), 5u);
    EXPECT_EQ(hellos[0]->sentAt - start, 0u);
    EXPECT_EQ(hellos[1]->sentAt - start, 1500u);
    EXPECT_EQ(hellos[2]->sentAt - start, 4500u);
    EXPECT_EQ(hellos[3]->sentAt - start, 9000u);
    EXPECT_EQ(hellos[4]->sentAt - start, 15000u);
    // The opening gives up after 95 s.
    net.advance(80000);
    EXPECT_EQ(a->instance()->sessionCount(), 0);
}

TEST_F(InstanceTest, RedirectAddsAtMost24Candidates) {
    c = std::make_unique<TestHost>(net, "10.0.0.3:1935", cryptoC);
    net.script = [this](const testing::Datagram& d) {
        return d.to.equals(&c->address()) ? InMemoryNetwork::kDrop : InMemoryNetwork::kDeliver;
    };
    RtmfpSession* opening = a->open(*c);
    net.settle();
    // b redirects a's opening to 30 addresses.
    Blob payload;
    appendVlu(opening->tag()->length(), &payload);
    payload.appendBlob(opening->tag());
    for (int i = 0; i < 30; ++i) {
        uint8_t entry[7] = {0, 10, 1, 0, uint8_t(i + 1), 0x07, 0x8F};
        payload.append(entry, sizeof entry);
    }
    b->instance()->startupSession().queueChunk(RtmfpInstance::kRedirect, payload.bytes(), payload.length(), 0,
                                               b->interfaceId(), a->address(), StartupSession::kStartupPacket,
                                               0);
    net.settle();
    EXPECT_EQ(opening->candidateCount(), 24);
    // A redirect whose last address is cut short is refused whole.
    Blob cut;
    appendVlu(opening->tag()->length(), &cut);
    cut.appendBlob(opening->tag());
    uint8_t partial[5] = {0, 10, 2, 0, 1};
    cut.append(partial, sizeof partial);
    b->instance()->startupSession().queueChunk(RtmfpInstance::kRedirect, cut.bytes(), cut.length(), 0,
                                               b->interfaceId(), a->address(), StartupSession::kStartupPacket,
                                               0);
    net.settle();
    EXPECT_EQ(opening->candidateCount(), 24);
    EXPECT_EQ(a->unmatchedReplies, 0);
}

TEST_F(InstanceTest, CookieEpochs) {
    RtmfpInstance* instance = b->instance();
    testing::Address from = addressOf("10.9.9.9:4000");
    net.advance(149000);
    ASSERT_EQ(instance->seconds(), 149u);
    Ref<Blob> made = instance->cookieFor(from, 0);
    ASSERT_EQ(made->length(), 64u);
    net.advance(1000);
    Ref<Blob> previous = instance->cookieFor(from, 1);
    EXPECT_TRUE(made->equals(previous));
    net.advance(75000);
    ASSERT_EQ(instance->seconds(), 225u);
    Ref<Blob> now = instance->cookieFor(from, 0);
    Ref<Blob> before = instance->cookieFor(from, 1);
    EXPECT_FALSE(made->equals(now));
    EXPECT_FALSE(made->equals(before));
    EXPECT_TRUE(instance->isStaleCookie(made->bytes(), made->length()));
    Bytes random(64, 0x5A);
    EXPECT_FALSE(instance->isStaleCookie(random.data(), 64));
    // Another address gets another cookie.
    Ref<Blob> other = instance->cookieFor(addressOf("10.9.9.9:4001"), 0);
    EXPECT_FALSE(other->equals(now));
}

TEST_F(InstanceTest, StaleCookieGetsACookieChangeAndARebuiltKeying) {
    // b's cookie epoch is 0 when the hello is answered and 2 when the
    // keying arrives.
    net.advance(74000);
    bool holdKeyings = true;
    net.script = [&](const testing::Datagram& d) {
        if (!holdKeyings || !d.to.equals(&b->address())) return InMemoryNetwork::kDeliver;
        for (auto& chunk : chunksOf(openWithDefaultKey(*cryptoA, d.bytes)))
            if (chunk.first == RtmfpInstance::kInitiatorKeying) return InMemoryNetwork::kDrop;
        return InMemoryNetwork::kDeliver;
    };
    a->open(*b);
    net.advance(77000);
    ASSERT_GE(b->instance()->seconds(), 150u);
    ASSERT_EQ(a->sessionsIn(RtmfpSession::kKeying), 1);
    holdKeyings = false;
    size_t mark = net.sent.size();
    net.advance(12000);
    EXPECT_EQ(count(startupChunks(*b, *a, mark), RtmfpInstance::kCookieChange), 1);
    EXPECT_EQ(a->sessionsIn(RtmfpSession::kOpen), 1);
    EXPECT_EQ(b->sessionsIn(RtmfpSession::kOpen), 1);

    // A random cookie is dropped without an answer.
    mark = net.sent.size();
    Bytes cookie(64, 0x33);
    Bytes chunk = {0, 0, 0, 1, 64};
    chunk.insert(chunk.end(), cookie.begin(), cookie.end());
    EXPECT_FALSE(b->instance()->onInitiatorKeying(chunk.data(), uint32_t(chunk.size()), 1, chunk.data() + 5,
                                                  64, nullptr, 0, nullptr, 0, nullptr, 0,
                                                  addressOf("10.0.0.7:1"), b->interfaceId()));
    net.settle();
    EXPECT_EQ(net.sent.size(), mark);
}

TEST_F(InstanceTest, RepeatedKeyingResendsTheSameAnswer) {
    a->open(*b);
    net.settle();
    ASSERT_EQ(b->sessionsIn(RtmfpSession::kOpen), 1);
    const testing::Datagram* keying = nullptr;
    for (const testing::Datagram* d : net.between(*a, *b))
        for (auto& chunk : chunksOf(openWithDefaultKey(*cryptoA, d->bytes)))
            if (chunk.first == RtmfpInstance::kInitiatorKeying) keying = d;
    ASSERT_NE(keying, nullptr);
    auto answers = [&](size_t first) {
        std::vector<Bytes> out;
        for (const testing::Datagram* d : net.between(*b, *a, first))
            for (auto& chunk : chunksOf(openWithDefaultKey(*cryptoA, d->bytes)))
                if (chunk.first == RtmfpInstance::kResponderKeying) out.push_back(chunk.second);
        return out;
    };
    std::vector<Bytes> first = answers(0);
    ASSERT_EQ(first.size(), 1u);
    size_t mark = net.sent.size();
    testing::Datagram copy = *keying;
    net.inject(copy.from, copy.bytes, copy.to);
    std::vector<Bytes> again = answers(mark);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(b->instance()->sessionCount(), 1);
    EXPECT_EQ(a->sessionsIn(RtmfpSession::kOpen), 1);
}

TEST_F(InstanceTest, RepeatedKeyingsWhileComputingMakeOneSession) {
    // Every datagram twice: keyings arrive again while the first waits in
    // the work queue.
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDuplicate; };
    a->open(*b);
    net.settle();
    EXPECT_EQ(b->instance()->sessionCount(), 1);
    EXPECT_EQ(a->sessionsIn(RtmfpSession::kOpen), 1);
    EXPECT_EQ(b->sessionsIn(RtmfpSession::kOpen), 1);
}

TEST_F(InstanceTest, SimultaneousOpenLeavesOneSession) {
    RtmfpSession* fromA = a->open(*b);
    RtmfpSession* fromB = b->open(*a);
    ASSERT_TRUE(fromA && fromB);
    net.advance(20000);
    ASSERT_EQ(a->instance()->sessionCount(), 1);
    ASSERT_EQ(b->instance()->sessionCount(), 1);
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ(sa->farSessionId(), uint32_t(sb->nearSessionId()));
    EXPECT_EQ(sb->farSessionId(), uint32_t(sa->nearSessionId()));
}

TEST_F(InstanceTest, EarlyPacketsAreKeptAndReplayedOnOpen) {
    // a's keying completes only when b's answer is let through; meanwhile b
    // pings under the new keys.
    bool holdAnswer = true;
    net.script = [&](const testing::Datagram& d) {
        if (!holdAnswer || !d.to.equals(&a->address())) return InMemoryNetwork::kDeliver;
        for (auto& chunk : chunksOf(openWithDefaultKey(*cryptoA, d.bytes)))
            if (chunk.first == RtmfpInstance::kResponderKeying) return InMemoryNetwork::kDrop;
        return InMemoryNetwork::kDeliver;
    };
    RtmfpSession* opening = a->open(*b);
    net.settle();
    ASSERT_EQ(opening->state(), RtmfpSession::kKeying);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    ASSERT_NE(sb, nullptr);
    for (int i = 0; i < 13; ++i) {
        sb->sendPing();
        net.settle();
    }
    EXPECT_EQ(opening->bufferedPacketCount(), 12);
    holdAnswer = false;
    size_t mark = net.sent.size();
    net.advance(1500);
    ASSERT_EQ(opening->state(), RtmfpSession::kOpen);
    EXPECT_EQ(opening->bufferedPacketCount(), 0);
    // The twelve kept pings are answered (and nothing else went a's way
    // but the keying repetition).
    size_t replies = 0;
    for (const testing::Datagram* d : net.between(*a, *b, mark))
        if (openWithDefaultKey(*cryptoA, d->bytes).empty()) ++replies;
    EXPECT_EQ(replies, 12u);
}

TEST_F(InstanceTest, ReceivePathAndWriter) {
    RtmfpInstance* instance = b->instance();
    size_t mark = net.sent.size();
    // 3 bytes are ignored; 4 to 11 bytes are looked up and fail decryption.
    for (size_t n : {size_t(1), size_t(3), size_t(4), size_t(8), size_t(11)})
        net.inject(a->address(), Bytes(n, 0), b->address());
    EXPECT_EQ(net.sent.size(), mark);
    // A packet for an unknown session id is dropped.
    a->instance()->beginPacket(0, true);
    ASSERT_TRUE(a->instance()->beginChunk(RtmfpInstance::kInitiatorHello));
    uint8_t* key = nullptr;
    uint32_t keyLength = 0;
    cryptoB->makePeerIdOption(&cryptoB->certificate(), &key, &keyLength);
    Blob hello;
    appendVlu(keyLength, &hello);
    hello.append(key, keyLength);
    player::fixedAllocFree(key);
    hello.append(Bytes(16, 7).data(), 16);
    ASSERT_TRUE(a->instance()->endChunkWith(hello.bytes(), hello.length()));
    ASSERT_TRUE(a->instance()->finishPacket(cryptoA->defaultSessionCrypto(), 77));
    uint32_t length = 0;
    const uint8_t* packet = a->instance()->finishedPacket(&length);
    Bytes wrongId(packet, packet + length);
    net.inject(a->address(), wrongId, b->address());
    EXPECT_EQ(net.sent.size(), mark);
    // The same hello for id 0 reaches the startup session, which answers.
    a->instance()->beginPacket(0, true);
    a->instance()->beginChunk(RtmfpInstance::kInitiatorHello);
    a->instance()->endChunkWith(hello.bytes(), hello.length());
    a->instance()->finishPacket(cryptoA->defaultSessionCrypto(), 0);
    packet = a->instance()->finishedPacket(&length);
    net.inject(a->address(), Bytes(packet, packet + length), b->address());
    std::vector<int> answer = startupChunks(*b, *a, mark);
    EXPECT_EQ(answer, std::vector<int>{RtmfpInstance::kResponderHello});
    EXPECT_EQ(a->unmatchedReplies, 1);
    EXPECT_EQ(instance->sessionCount(), 0);

    // A chunkless packet is flags and timestamp, 3 bytes under encryption.
    ASSERT_TRUE(instance->beginPacket(1000, false));
    ASSERT_TRUE(instance->finishPacket(cryptoB->defaultSessionCrypto(), 0x01020304));
    packet = instance->finishedPacket(&length);
    Bytes datagram(packet, packet + length);
    EXPECT_EQ(length, 4u + 16u);
    Bytes plain = openWithDefaultKey(*cryptoB, datagram);
    ASSERT_EQ(plain.size(), 14u);
    EXPECT_EQ(plain[0], 0x08);
    uint16_t stamp = uint16_t(net.clock / 4);
    EXPECT_EQ(plain[1], uint8_t(stamp >> 8));
    EXPECT_EQ(plain[2], uint8_t(stamp));
    EXPECT_EQ(Bytes(plain.begin() + 3, plain.end()), Bytes(11, 0xFF));
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i) id |= uint32_t(datagram[i] ^ datagram[4 + i] ^ datagram[8 + i]) << (8 * i);
    EXPECT_EQ(id, 0x01020304u);
    // Chunks do not pass the limit.
    instance->beginPacket(10, false);
    EXPECT_TRUE(instance->beginChunk(1));
    EXPECT_FALSE(instance->writeBytes(Bytes(8, 0).data(), 8));
    EXPECT_TRUE(instance->endChunkWith(Bytes(7, 0).data(), 7));
    EXPECT_FALSE(instance->beginChunk(1));
}

TEST_F(InstanceTest, PollTimeoutAndWake) {
    RtmfpInstance* instance = a->instance();
    // The one-second tick is the earliest timer.
    EXPECT_EQ(instance->pollTimeout(true), 1000);
    int wakes = a->wakes;
    auto nothing = [](Timer*, uint32_t, void*) {};
    Ref<Timer> later = Ref<Timer>::adopt(instance->scheduleTimer(2000, 0, nothing, nullptr, 0));
    EXPECT_EQ(a->wakes, wakes);
    Ref<Timer> earlier = Ref<Timer>::adopt(instance->scheduleTimer(10, 0, nothing, nullptr, 0));
    EXPECT_EQ(a->wakes, wakes + 1);
    Ref<Timer> earlierStill = Ref<Timer>::adopt(instance->scheduleTimer(5, 0, nothing, nullptr, 0));
    EXPECT_EQ(a->wakes, wakes + 2);
    instance->runTimers();
    Ref<Timer> notWaiting = Ref<Timer>::adopt(instance->scheduleTimer(1, 0, nothing, nullptr, 0));
    EXPECT_EQ(a->wakes, wakes + 2);
    EXPECT_LE(instance->pollTimeout(false), 1);
    for (Timer* t : {later.get(), earlier.get(), earlierStill.get(), notWaiting.get()}) t->cancel();
}

TEST_F(InstanceTest, CloseReportsOnceFromTheWorkQueue) {
    RtmfpInstance* instance = a->instance();
    instance->close(2);
    EXPECT_EQ(a->closedReports, 0);
    a->runWork();
    EXPECT_EQ(a->closedReports, 1);
    instance->close(2);
    a->runWork();
    EXPECT_EQ(a->closedReports, 1);
    EXPECT_EQ(instance->newSession(), nullptr);
}

TEST_F(InstanceTest, SessionCloseKinds) {
    a->open(*b);
    net.settle();
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    ASSERT_TRUE(sa && sb);
    Ref<RtmfpSession> keepB(sb);
    // Two close requests, caught on their way (each packet is taken once:
    // its sequence number is then known).
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    size_t mark = net.sent.size();
    sa->close(RtmfpSession::kOrderly);
    net.advance(5000);
    ASSERT_EQ(net.sent.size(), mark + 2);
    Bytes first = net.sent[mark].bytes, second = net.sent[mark + 1].bytes;
    net.script = nullptr;
    // From another address it is ignored; from the far address it closes.
    net.inject(addressOf("10.0.0.9:9"), first, b->address());
    EXPECT_EQ(sb->state(), RtmfpSession::kOpen);
    net.inject(a->address(), second, b->address());
    EXPECT_EQ(sb->state(), RtmfpSession::kCloseReceived);
    net.settle();
    EXPECT_EQ(a->instance()->sessionCount(), 0) << "the acknowledgement ends a's close";
    net.advance(20000);
    EXPECT_EQ(sb->state(), RtmfpSession::kClosed);
    EXPECT_EQ(b->instance()->sessionCount(), 0);
    keepB.reset();

    // An abort of an open session: one acknowledgement, Closed at once.
    a->open(*b);
    net.settle();
    sa = a->firstSession(RtmfpSession::kOpen);
    ASSERT_NE(sa, nullptr);
    Ref<RtmfpSession> keepA(sa);
    mark = net.sent.size();
    sa->close(RtmfpSession::kAbort);
    EXPECT_EQ(sa->state(), RtmfpSession::kClosed);
    EXPECT_EQ(a->instance()->sessionCount(), 0);
    net.settle();
    EXPECT_EQ(net.between(*a, *b, mark).size(), 1u);
    EXPECT_EQ(b->instance()->sessionCount(), 0);
    keepA.reset();
}

TEST_F(InstanceTest, OrderlyCloseRepeatsItsRequest) {
    a->open(*b);
    net.settle();
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    ASSERT_NE(sa, nullptr);
    Ref<RtmfpSession> keepA(sa);
    net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
    size_t mark = net.sent.size();
    uint32_t start = net.clock;
    sa->close(RtmfpSession::kOrderly);
    EXPECT_EQ(sa->state(), RtmfpSession::kClosing);
    // Kinds 0, 1 and 3 change nothing while closing.
    for (int kind : {0, 1, 3}) {
        sa->close(kind);
        EXPECT_EQ(sa->state(), RtmfpSession::kClosing);
    }
    net.advance(89000);
    EXPECT_EQ(sa->state(), RtmfpSession::kClosing);
    net.advance(2000);
    EXPECT_EQ(sa->state(), RtmfpSession::kClosed);
    std::vector<const testing::Datagram*> requests = net.between(*a, *b, mark);
    ASSERT_GE(requests.size(), 18u);
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i]->sentAt - start, 5000u * i);
    EXPECT_LE(requests.back()->sentAt - start, 90000u);
    // A ping while closing is not answered (the session is gone by now; a
    // second one shows it while closing).
    keepA.reset();

    net.script = nullptr;
    a->open(*b);
    net.settle();
    RtmfpSession* again = a->firstSession(RtmfpSession::kOpen);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    ASSERT_TRUE(again && sb);
    net.script = [this](const testing::Datagram& d) {
        return d.from.equals(&a->address()) ? InMemoryNetwork::kDrop : InMemoryNetwork::kDeliver;
    };
    again->close(RtmfpSession::kOrderly);
    net.settle();
    mark = net.sent.size();
    sb->sendPing();
    net.settle();
    EXPECT_EQ(net.between(*a, *b, mark).size(), 0u);
    // An abort proceeds on a closing session.
    again->close(RtmfpSession::kAbort);
    EXPECT_EQ(a->instance()->sessionCount(), 0);
}

TEST_F(InstanceTest, IdleSessionsCloseAndUsedOnesStay) {
    a->open(*b);
    net.settle();
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    ASSERT_TRUE(sa && sb);
    sa->addUser();
    sb->addUser();
    net.advance(310000);
    EXPECT_EQ(sa->state(), RtmfpSession::kOpen) << "used: stays";
    EXPECT_EQ(sb->state(), RtmfpSession::kOpen);
    sa->removeUser();
    net.advance(299000);
    EXPECT_EQ(sa->state(), RtmfpSession::kOpen) << "lingers";
    net.advance(7000);
    EXPECT_EQ(a->instance()->sessionCount(), 0) << "unused: closed";
    sb->removeUser();
}

TEST_F(InstanceTest, KeepalivePings) {
    a->open(*b);
    net.settle();
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    ASSERT_TRUE(sa && sb);
    sa->addUser();
    sb->addUser();
    size_t mark = net.sent.size();
    net.advance(3600000 + 6000);
    EXPECT_GE(net.between(*a, *b, mark).size(), 1u);
    EXPECT_GE(net.between(*b, *a, mark).size(), 1u);
    EXPECT_EQ(sa->state(), RtmfpSession::kOpen);
    EXPECT_FALSE(sa->flags() & RtmfpSession::kPingOutstanding);
    // A network change pings every open session at once.
    mark = net.sent.size();
    a->instance()->pingOpenSessions();
    net.settle();
    EXPECT_EQ(net.between(*a, *b, mark).size(), 1u);
    EXPECT_EQ(net.between(*b, *a, mark).size(), 1u);
    sa->removeUser();
    sb->removeUser();
}

TEST_F(InstanceTest, AddressChecks) {
    a->open(*b);
    net.settle();
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    RtmfpSession* sb = b->firstSession(RtmfpSession::kOpen);
    ASSERT_TRUE(sa && sb);
    // a's packets now come from a new address (its NAT moved): b checks it
    // once a second and moves only on the answer.
    testing::Address moved = addressOf("10.0.0.9:2000");
    // Checks are counted in seconds of the instance: let one pass.
    net.advance(1500);
    Bytes ping;
    {
        size_t mark = net.sent.size();
        net.script = [](const testing::Datagram&) { return InMemoryNetwork::kDrop; };
        sa->sendPing();
        net.settle();
        ping = net.sent[mark].bytes;
        net.script = nullptr;
    }
    size_t mark = net.sent.size();
    net.inject(moved, ping, b->address());
    net.inject(moved, ping, b->address());
    // One check (to the new address) and one ping reply (to the old one).
    int checks = 0;
    for (size_t i = mark; i < net.sent.size(); ++i) checks += net.sent[i].to.equals(moved);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(sb->farAddress().equals(&a->address()));

    // Replies: a good one is taken once; replayed, stale and forged ones
    // are refused.
    net.advance(2000);
    uint8_t check[37] = {0};
    uint32_t seconds = b->instance()->seconds();
    for (int i = 0; i < 4; ++i) check[1 + i] = uint8_t(seconds >> (8 * i));
    // The digest is the instance's own: get one by letting b send a check.
    mark = net.sent.size();
    sb->sendAddressCheck(moved, b->interfaceId());
    net.settle();
    Bytes reply;
    for (size_t i = mark; i < net.sent.size(); ++i)
        if (net.sent[i].to.equals(moved)) {
            // Only the far end's keys open it: use the session's own.
            Bytes out(net.sent[i].bytes.size());
            uint32_t length = uint32_t(out.size());
            ASSERT_TRUE(sa->sessionCrypto()->decrypt(
                net.sent[i].bytes.data() + 4, uint32_t(net.sent[i].bytes.size() - 4), out.data(), &length));
            out.resize(length);
            for (auto& chunk : chunksOf(out))
                if (chunk.first == 0x01) reply = chunk.second;
        }
    ASSERT_EQ(reply.size(), 37u);
    Bytes forged = reply;
    forged[20] ^= 1;
    EXPECT_FALSE(sb->verifyAddressCheck(forged.data(), 37, moved));
    EXPECT_FALSE(sb->verifyAddressCheck(reply.data(), 37, a->address())) << "another source";
    // The answer, as a's session sends it from the new address: b moves.
    RtmfpInstance* writer = a->instance();
    writer->beginPacket(RtmfpInstance::kSessionPacketLimit, false);
    writer->addPacketFlags(1);
    ASSERT_TRUE(writer->beginChunk(0x41));
    ASSERT_TRUE(writer->endChunkWith(reply.data(), 37));
    ASSERT_TRUE(writer->finishPacket(sa->sessionCrypto(), sa->farSessionId()));
    uint32_t answerLength = 0;
    const uint8_t* answer = writer->finishedPacket(&answerLength);
    net.inject(moved, Bytes(answer, answer + answerLength), b->address());
    EXPECT_TRUE(sb->farAddress().equals(&static_cast<const NetAddress&>(moved)));
    EXPECT_FALSE(sb->verifyAddressCheck(reply.data(), 37, moved)) << "replayed";
    net.advance(2000);
    mark = net.sent.size();
    sb->sendAddressCheck(moved, b->interfaceId());
    net.settle();
    net.advance(133000);
    Bytes stale;
    for (size_t i = mark; i < net.sent.size(); ++i)
        if (net.sent[i].to.equals(moved)) {
            Bytes out(net.sent[i].bytes.size());
            uint32_t length = uint32_t(out.size());
            if (!sa->sessionCrypto()->decrypt(net.sent[i].bytes.data() + 4,
                                              uint32_t(net.sent[i].bytes.size() - 4), out.data(), &length))
                continue;
            out.resize(length);
            for (auto& chunk : chunksOf(out))
                if (chunk.first == 0x01) stale = chunk.second;
        }
    ASSERT_EQ(stale.size(), 37u);
    EXPECT_FALSE(sb->verifyAddressCheck(stale.data(), 37, moved)) << "133 s old";
}

TEST_F(InstanceTest, ForwardedHellosAndRedirects) {
    c = std::make_unique<TestHost>(net, "10.0.0.3:1935", cryptoC);
    a->open(*b);
    net.settle();
    RtmfpSession* sa = a->firstSession(RtmfpSession::kOpen);
    ASSERT_NE(sa, nullptr);
    // a passes on c's hello for b, with c's reply address.
    uint8_t* key = nullptr;
    uint32_t keyLength = 0;
    cryptoB->makePeerIdOption(&cryptoB->certificate(), &key, &keyLength);
    Blob hello;
    appendVlu(keyLength, &hello);
    hello.append(key, keyLength);
    player::fixedAllocFree(key);
    const uint8_t reply[7] = {0x00, 10, 0, 0, 3, 0x07, 0x8F};
    hello.append(reply, sizeof reply);
    Bytes tag(16, 0x42);
    hello.append(tag.data(), 16);
    auto forward = [&] {
        RtmfpInstance* writer = a->instance();
        writer->beginPacket(RtmfpInstance::kSessionPacketLimit, false);
        writer->addPacketFlags(1);
        writer->beginChunk(0x0F);
        writer->endChunkWith(hello.bytes(), hello.length());
        writer->finishPacket(sa->sessionCrypto(), sa->farSessionId());
        uint32_t length = 0;
        const uint8_t* packet = writer->finishedPacket(&length);
        size_t mark = net.sent.size();
        net.inject(a->address(), Bytes(packet, packet + length), b->address());
        return startupChunks(*b, *c, mark);
    };
    // Answered at the reply address: a hello, or with accept mode 2 a
    // redirect without destinations, or with mode 0 nothing.
    EXPECT_EQ(forward(), std::vector<int>{RtmfpInstance::kResponderHello});
    b->instance()->acceptMode = 2;
    EXPECT_EQ(forward(), std::vector<int>{RtmfpInstance::kRedirect});
    b->instance()->acceptMode = 0;
    EXPECT_EQ(forward(), std::vector<int>{});
    EXPECT_EQ(c->unmatchedReplies, 2);

    // A redirect naming an IPv4 and an IPv6 destination.
    testing::Address four = addressOf("10.1.2.3:80"), six = addressOf("[2001:db8::1]:443");
    NetAddress destinations[2];
    destinations[0].assign(&static_cast<const NetAddress&>(four));
    destinations[0].setOrigin(1);
    destinations[1].assign(&static_cast<const NetAddress&>(six));
    size_t mark = net.sent.size();
    b->instance()->sendRedirect(tag.data(), 16, &c->address(), b->interfaceId(), destinations, 2);
    b->instance()->sendRedirect(tag.data(), 16, nullptr, b->interfaceId(), destinations, 2);
    b->instance()->sendRedirect(tag.data(), 16, &c->address(), b->interfaceId(), nullptr, 2);
    net.settle();
    std::vector<const testing::Datagram*> sent = net.between(*b, *c, mark);
    ASSERT_EQ(sent.size(), 1u);
    auto chunks = chunksOf(openWithDefaultKey(*cryptoB, sent[0]->bytes));
    ASSERT_EQ(chunks.size(), 1u);
    Bytes expected = {16};
    expected.insert(expected.end(), tag.begin(), tag.end());
    Bytes v4 = {0x01, 10, 1, 2, 3, 0, 80};
    Bytes v6 = {0x80, 0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0xBB};
    expected.insert(expected.end(), v4.begin(), v4.end());
    expected.insert(expected.end(), v6.begin(), v6.end());
    EXPECT_EQ(chunks[0].second, expected);
}

TEST_F(InstanceTest, KeyingsInComputationAreBounded) {
    b->instance()->maxKeyingsInComputation = 0;
    a->open(*b);
    net.advance(5000);
    EXPECT_EQ(b->instance()->sessionCount(), 0);
    EXPECT_EQ(a->sessionsIn(RtmfpSession::kKeying), 1);
    b->instance()->maxKeyingsInComputation = 64;
    net.advance(5000);
    EXPECT_EQ(a->sessionsIn(RtmfpSession::kOpen), 1);
}

// Random bytes for the crypto object's own keys, then none.
class RandomThatRunsOut : public RandomSource {
public:
    explicit RandomThatRunsOut(int fills) : fills_(fills) {}
    int fill(uint8_t* buffer, uint32_t count) override {
        if (fills_-- <= 0) return 0;
        for (uint32_t i = 0; i < count; ++i) buffer[i] = uint8_t(i * 31 + 7);
        return 1;
    }

private:
    int fills_;
};

TEST_F(InstanceTest, FailedSecretsFailConstruction) {
    Ref<RandomThatRunsOut> random = Ref<RandomThatRunsOut>::adopt(new RandomThatRunsOut(2));
    Ref<RtmfpCryptoAdapter> crypto =
        Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, random));
    random.reset();
    ASSERT_TRUE(crypto->ready());
    {
        TestHost host(net, "10.0.0.5:1", crypto);
        EXPECT_FALSE(host.instance()->ready());
        EXPECT_EQ(host.instance()->newSession(), nullptr);
    }
    Ref<RtmfpInstance> bare = Ref<RtmfpInstance>::adopt(new RtmfpInstance(nullptr, nullptr, cryptoA));
    EXPECT_FALSE(bare->ready());
}

// A flow to a server by its addresses (a connection's main flow): its
// answer is taken only with the server's pin, or with unpinned servers
// allowed. Refused for want of a pin, the opening ends at the first answer
// and its flow says why; while another address it tries has a pin, the
// answer is only passed over, and the opening goes on.
TEST_F(InstanceTest, AServerNoPinNamesEndsTheOpeningAtItsFirstAnswer) {
    const std::string serverId = cryptoB->localPeerIdText();
    struct Row {
        const char* pinned; // "host:port" of a pin with the server's id, or null
        bool allowUnpinned;
        bool endsAtOnce;
        bool opens;
    } rows[] = {
        {nullptr, false, true, false},
        {"10.0.0.9:1935", false, false, false},
        {"10.0.0.2:1935", false, false, true},
        {nullptr, true, false, true},
    };
    int next = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pinned ? row.pinned : "no pin") +
                     (row.allowUnpinned ? ", allowed" : ""));
        RtmfpCryptoSettings settings;
        settings.allowUnpinnedServers = row.allowUnpinned;
        if (row.pinned) ASSERT_TRUE(settings.addServerPin(row.pinned, serverId.c_str()));
        Ref<RtmfpCryptoAdapter> crypto =
            Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr, &settings));
        crypto->preferredGroup = 2;
        {
            // A host of its own each time: the server keeps the sessions of
            // the ones before a while.
            const std::string at = "10.0.0." + std::to_string(next++) + ":1935";
            TestHost client(net, at.c_str(), crypto);
            const testing::Address nobody = addressOf("10.0.0.9:1935");
            const NetAddress* addresses[2] = {&b->address(), &static_cast<const NetAddress&>(nobody)};
            EndpointDiscriminator target;
            const char uri[] = "rtmfp://server/app";
            target.setAncillaryData(reinterpret_cast<const uint8_t*>(uri), sizeof uri - 1);
            Ref<FlowMetadata> metadata =
                Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeStreamMetadata(0, 0));
            Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::adopt(
                client.instance()->openFlow(addresses, 2, 0, &target, metadata, 1 << 16, 0, &client));
            metadata.reset();
            ASSERT_NE(flow, nullptr);
            net.advance(2000);
            EXPECT_EQ(client.sessionsIn(RtmfpSession::kOpen), row.opens ? 1 : 0);
            EXPECT_EQ(client.sessionsIn(RtmfpSession::kOpening), row.endsAtOnce || row.opens ? 0 : 1);
            EXPECT_EQ(flow->isOpen(), !row.endsAtOnce);
            EXPECT_EQ(flow->openFailure(), row.endsAtOnce ? RtmfpSession::kFailedUnpinnedServer : 0);
            EXPECT_EQ(flow->openFailureServer(), row.endsAtOnce ? "10.0.0.2:1935" : "");
            if (flow->isOpen()) flow->close();
            flow.reset();
            net.settle();
        }
    }
}

} // namespace
} // namespace rtmfp
