// Groups of instances in one process on the in-memory network, on a fake
// clock: the ring every member reaches from one bootstrap hint, the size
// estimate, routing against a model of the members' arcs, sending to
// neighbours, joins with and without the group's key, links that never
// answer and their back-off, the choice of fetch partners, replication
// messages, peer exchanges from a hostile neighbour, posting, and streams.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../../../p2p/tests/P2pTestSupport.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/overlay/GroupManager.h"
#include "player/net/rtmfp/overlay/GroupNeighbor.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"
#include "player/net/rtmfp/overlay/RtmfpGroup.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"
#include "player/net/rtmfp/testing/SocketHost.h"

namespace rtmfp::overlay {
namespace {

using Bytes = std::vector<uint8_t>;
using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

std::string keyHex(const UInt256& a) {
    char text[72];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 8 * i, 9, "%08x", a.words[i]);
    return text;
}

// One member: its host, its group and what its listener saw.
struct Member : RtmfpGroupListener {
    std::unique_ptr<TestHost> host;
    RtmfpCryptoAdapter* crypto = nullptr;
    RtmfpGroup* group = nullptr;
    std::vector<std::string> delivered; // targets of routed messages taken here
    std::vector<std::string> handedOn;  // targets of routed messages routed on from here
    std::vector<Bytes> fromNeighbors;   // messages sent to neighbours
    int connected = 0;
    bool holdRequests = false;
    bool serveObjects = false;
    std::vector<uint64_t> received;
    std::vector<uint64_t> requested;
    std::vector<uint32_t> held;
    std::vector<Bytes> posts;
    std::vector<uint32_t> postTimes;
    int streamMode = 0; // how a stream a neighbour opens is started; -1 not at all
    MulticastReceiver* stream = nullptr;
    struct StreamMessage {
        Bytes bytes;
        uint64_t firstIndex;
        uint32_t fragments;
        uint32_t at;
    };
    std::vector<StreamMessage> streamMessages;
    std::vector<bool> streamEnds; // timed out or not

    void onNeighborConnected(RtmfpGroup*, void*, const UInt256&, const RtmfpCertificate*) override {
        ++connected;
    }
    void onRoutedMessage(RtmfpGroup* g, void*, const UInt256&, int fromSelf, const uint8_t* bytes,
                         uint32_t length) override {
        // Routed test messages are a 32-byte target (any first byte: a
        // ring address may start with any); what is sent to neighbours is
        // shorter.
        if (length == 32) {
            UInt256 target;
            UInt256::fromBytes(target, bytes);
            // What a neighbour hands on goes on towards its target.
            if (fromSelf) {
                delivered.push_back(keyHex(target));
            } else {
                handedOn.push_back(keyHex(target));
                g->routeToNearest(target, bytes, length, 0);
            }
            return;
        }
        fromNeighbors.emplace_back(bytes, bytes + length);
    }
    bool onObjectReceived(RtmfpGroup*, void*, uint64_t index, const uint8_t* bytes,
                          uint32_t length) override {
        received.push_back(index);
        return length == 1024 && bytes[0] == uint8_t(index) && bytes[1023] == uint8_t(index >> 8);
    }
    void onObjectRequest(RtmfpGroup* g, void* c, uint64_t index, uint32_t id) override {
        requested.push_back(index);
        if (serveObjects) {
            Bytes object(1024, 0);
            object[0] = uint8_t(index);
            object[1023] = uint8_t(index >> 8);
            EXPECT_TRUE(g->writeRequestedObject(id, object.data(), uint32_t(object.size())));
            // An answered id is not taken twice.
            EXPECT_FALSE(g->writeRequestedObject(id, object.data(), uint32_t(object.size())));
        } else if (holdRequests) {
            held.push_back(id);
        } else {
            RtmfpGroupListener::onObjectRequest(g, c, index, id);
        }
    }
    bool onPosting(RtmfpGroup* g, void* c, const uint8_t* bytes, uint32_t length) override {
        posts.emplace_back(bytes, bytes + length);
        postTimes.push_back(host->instance()->now());
        return RtmfpGroupListener::onPosting(g, c, bytes, length);
    }
    void onStreamOpened(RtmfpGroup*, void*, MulticastReceiver* opened) override {
        stream = opened;
        if (streamMode >= 0) opened->start(this, streamMode);
    }
    void onStreamMessage(RtmfpGroup*, MulticastStream*, void*, const uint8_t* bytes, uint32_t length,
                         uint64_t firstIndex, uint32_t fragments) override {
        streamMessages.push_back(
            {Bytes(bytes, bytes + length), firstIndex, fragments, host->instance()->now()});
    }
    void onStreamEnded(RtmfpGroup*, MulticastStream*, void*, bool timedOut) override {
        streamEnds.push_back(timedOut);
    }
    size_t postsOf(const Bytes& message) const {
        return size_t(std::count(posts.begin(), posts.end(), message));
    }
    Bytes peerId() const {
        uint32_t length = 0;
        const uint8_t* id = crypto->identity().peerIdBytes(&length);
        return Bytes(id, id + length);
    }
    const UInt256& ringAddress() const { return group->localRingAddress(); }
};

class OverlayTest : public rtmfp::testing::LibraryFixture {
protected:
    void TearDown() override {
        members.clear();
        net.sent.clear();
        net.script = nullptr;
        cryptos.clear();
        rtmfp::testing::LibraryFixture::TearDown();
    }

    Member& add(const char* key = nullptr, const char* groupName = "g") {
        auto member = std::make_unique<Member>();
        member->crypto = new RtmfpCryptoAdapter(1, nullptr, nullptr);
        member->crypto->preferredGroup = 2;
        cryptos.push_back(Ref<RtmfpCryptoAdapter>::adopt(member->crypto));
        std::string address = "10.0.1." + std::to_string(members.size() + 1) + ":1935";
        member->host = std::make_unique<TestHost>(net, address.c_str(), member->crypto);
        member->group =
            GroupManager::joinGroup(member->host->instance(), groupName, key, member.get(), nullptr);
        members.push_back(std::move(member));
        return *members.back();
    }

    // n members, each told about the first one.
    void makeGroup(int n) {
        for (int i = 0; i < n; ++i) {
            Member& m = add();
            ASSERT_NE(m.group, nullptr);
            if (i > 0) hint(m, *members[0]);
        }
    }
    void hint(Member& m, const Member& to) {
        Bytes id = to.peerId();
        const NetAddress* addresses[1] = {&to.host->address()};
        ASSERT_EQ(m.group->addPeer(id.data(), uint32_t(id.size()), addresses, 1, 0), 1);
    }

    // Members in ring order.
    std::vector<Member*> sortedByRing() const {
        std::vector<Member*> all;
        for (auto& m : members) all.push_back(m.get());
        std::sort(all.begin(), all.end(), [](Member* a, Member* b) {
            return bool(UInt256::less(a->ringAddress(), b->ringAddress()));
        });
        return all;
    }
    static bool linkedTo(const Member& m, const Member& other) {
        for (GroupNeighbor* link : m.group->ring())
            if (UInt256::equals(link->ringAddress(), other.ringAddress())) return link->isActive();
        return false;
    }
    // Whether every member holds its ring successor and predecessor.
    bool ringComplete() const {
        std::vector<Member*> ring = sortedByRing();
        size_t n = ring.size();
        for (size_t i = 0; i < n; ++i)
            if (!linkedTo(*ring[i], *ring[(i + 1) % n]) || !linkedTo(*ring[i], *ring[(i + n - 1) % n]))
                return false;
        return true;
    }
    bool runUntilRing(uint32_t limitMs) {
        for (uint32_t spent = 0; spent < limitMs; spent += 1000) {
            if (ringComplete()) return true;
            net.advance(1000);
        }
        return ringComplete();
    }

    InMemoryNetwork net;
    std::vector<std::unique_ptr<Member>> members;
    std::vector<Ref<RtmfpCryptoAdapter>> cryptos;
};

TEST_F(OverlayTest, EveryMemberReachesItsRingNeighboursFromOneHint) {
    for (int n : {3, 8, 16}) {
        SCOPED_TRACE(n);
        makeGroup(n);
        EXPECT_TRUE(runUntilRing(10 * 60 * 1000));
        for (auto& m : members) EXPECT_GE(m->group->neighborCount(), std::min(n - 1, 2));
        members.clear();
    }
}

TEST_F(OverlayTest, ThreeNeighboursEstimateFour) {
    makeGroup(4);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    net.advance(60000);
    for (auto& m : members) {
        ASSERT_EQ(m->group->neighborCount(), 3);
        EXPECT_DOUBLE_EQ(m->group->estimatedMemberCount(), 4.0);
    }
}

TEST_F(OverlayTest, ReceiveModesDecideWhatALoneMemberTakes) {
    Member& m = add();
    std::mt19937 random(7);
    UInt256 target;
    for (uint32_t& word : target.words) word = random();
    Bytes message(32);
    UInt256::toBytes(target, message.data());
    // "nearest" with no nearest neighbour: every target is ours.
    EXPECT_EQ(m.group->routeToNearest(target, message.data(), 32, 0), 1);
    EXPECT_EQ(m.group->routeToNearest(m.ringAddress(), message.data(), 32, 0), 1);
    // "exact": only our own address.
    m.group->setReceiveMode(RtmfpGroup::kExact);
    EXPECT_EQ(m.group->routeToNearest(target, message.data(), 32, 0), -1);
    Bytes own(32);
    UInt256::toBytes(m.ringAddress(), own.data());
    EXPECT_EQ(m.group->routeToNearest(m.ringAddress(), own.data(), 32, 0), 1);
    EXPECT_EQ(m.delivered.size(), 3u);
    EXPECT_EQ(m.group->sendToNeighbors(0, own.data(), 32, 0), -1);
    EXPECT_EQ(m.group->sendToNeighbors(2, own.data(), 32, 0), -1);
}

// The member whose arc (halfway to its ring neighbours on each side)
// holds the target.
size_t ownerByArcs(const std::vector<Member*>& ring, const UInt256& target) {
    size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const UInt256& l = ring[i]->ringAddress();
        const UInt256& s = ring[(i + 1) % n]->ringAddress();
        const UInt256& p = ring[(i + n - 1) % n]->ringAddress();
        UInt256 half, from, to, span, offset;
        UInt256::subtract(l, p, half);
        UInt256::halve(half, half);
        UInt256::subtract(l, half, from);
        UInt256::subtract(s, l, half);
        UInt256::halve(half, half);
        UInt256::add(l, half, to);
        UInt256::subtract(to, from, span);
        UInt256::subtract(target, from, offset);
        if (!UInt256::less(span, offset)) return i;
    }
    return n;
}

TEST_F(OverlayTest, RoutedMessagesEndWhereTheArcsSay) {
    makeGroup(12);
    ASSERT_TRUE(runUntilRing(10 * 60 * 1000));
    std::vector<Member*> ring = sortedByRing();
    std::mt19937 random(11);
    std::vector<std::pair<std::string, size_t>> expected;
    for (int i = 0; i < 200; ++i) {
        UInt256 target;
        for (uint32_t& word : target.words) word = random();
        Bytes message(32);
        UInt256::toBytes(target, message.data());
        Member& from = *members[size_t(random()) % members.size()];
        ASSERT_GE(from.group->routeToNearest(target, message.data(), 32, 0), 0);
        expected.emplace_back(keyHex(target), ownerByArcs(ring, target));
    }
    net.advance(5000);
    for (auto& [target, owner] : expected) {
        ASSERT_LT(owner, ring.size());
        const auto& got = ring[owner]->delivered;
        EXPECT_NE(std::find(got.begin(), got.end(), target), got.end()) << target;
    }
    size_t total = 0;
    for (auto& m : members) total += m->delivered.size();
    EXPECT_EQ(total, expected.size());
}

TEST_F(OverlayTest, ARangeChoosesTheLinksAMessageMayTakeFirst) {
    makeGroup(4);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    std::vector<Member*> ring = sortedByRing();
    Member& from = *ring[1];
    // The target is ring[2]'s own address, outside the sender's arc.
    const UInt256& target = ring[2]->ringAddress();
    Bytes message(32);
    UInt256::toBytes(target, message.data());
    UInt256 all, none;
    all.setMax();
    struct Case {
        const char* name;
        UInt256 low, high;
        int result;
        Member* firstHop; // null: straight to ring[2]
    } cases[] = {
        {"the whole ring", none, all, 0, nullptr},
        {"ring[2] alone", target, target, 0, nullptr},
        {"ring[3] alone", ring[3]->ringAddress(), ring[3]->ringAddress(), 0, ring[3]},
        // From ring[3] clockwise to ring[0]: ring[2] lies outside.
        {"ring[3] to ring[0]", ring[3]->ringAddress(), ring[0]->ringAddress(), 0, nullptr},
        {"the sender alone", from.ringAddress(), from.ringAddress(), -1, nullptr},
    };
    // From ring[3] to ring[0] both links outside ring[2] may take it; the
    // closer to the target does.
    UInt256 toThree, toZero;
    UInt256::distance(ring[3]->ringAddress(), target, toThree);
    UInt256::distance(ring[0]->ringAddress(), target, toZero);
    cases[3].firstHop = UInt256::less(toThree, toZero) ? ring[3] : ring[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& m : members) m->delivered.clear(), m->handedOn.clear();
        EXPECT_EQ(from.group->routeToNearest(target, c.low, c.high, message.data(), 32, 0), c.result);
        net.advance(3000);
        for (auto& m : members) {
            // Wherever it went first, it ends at its target, which takes it
            // from a link as any member does.
            const bool end = c.result >= 0 && m.get() == ring[2];
            const size_t hops = size_t(m.get() == c.firstHop) + size_t(end);
            EXPECT_EQ(m->handedOn.size(), hops) << keyHex(m->ringAddress());
            EXPECT_EQ(m->delivered.size(), end ? 1u : 0u) << keyHex(m->ringAddress());
        }
    }
}

TEST_F(OverlayTest, SendingToNeighboursByMode) {
    makeGroup(4);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    std::vector<Member*> ring = sortedByRing();
    Member& m = *ring[1];
    Bytes message = {0xEE, 1, 2, 3};
    struct Case {
        int mode;
        int result;
        std::vector<Member*> receivers;
    } cases[] = {{0, 0, {ring[2]}}, {1, 0, {ring[0]}}, {2, 0, {ring[0], ring[2], ring[3]}}, {3, -2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (auto& other : members) other->fromNeighbors.clear();
        EXPECT_EQ(m.group->sendToNeighbors(c.mode, message.data(), uint32_t(message.size()), 0), c.result);
        net.advance(2000);
        for (auto& other : members) {
            bool wanted = std::find(c.receivers.begin(), c.receivers.end(), other.get()) != c.receivers.end();
            EXPECT_EQ(other->fromNeighbors.size(), wanted ? 1u : 0u);
        }
    }
}

TEST_F(OverlayTest, AKeyedGroupRefusesAMissingOrWrongProof) {
    for (const char* joinerKey : {static_cast<const char*>(nullptr), "wrong"}) {
        SCOPED_TRACE(joinerKey ? joinerKey : "none");
        Member& keeper = add("secret");
        Member& joiner = add(joinerKey);
        hint(joiner, keeper);
        net.advance(150000);
        EXPECT_EQ(keeper.group->neighborCount(), 0);
        EXPECT_EQ(joiner.group->neighborCount(), 0);
        EXPECT_GE(GroupManager::forInstance(keeper.host->instance())->refusedJoins, 1u);
        members.clear();
    }
    Member& keeper = add("secret");
    Member& joiner = add("secret");
    hint(joiner, keeper);
    net.advance(5000);
    EXPECT_EQ(keeper.group->neighborCount(), 1);
    EXPECT_EQ(joiner.group->neighborCount(), 1);
}

TEST_F(OverlayTest, AThousandObjectsAtOneMemberReachEveryMemberOnce) {
    makeGroup(8);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    for (auto& m : members) m->serveObjects = true;
    members[0]->group->addHaveRange(0, 999);
    for (size_t i = 1; i < members.size(); ++i) members[i]->group->addWantRange(0, 999);
    auto done = [&] {
        for (auto& m : members)
            if (m->group->haveSet().valueCount() != 1000) return false;
        return true;
    };
    for (int i = 0; i < 600 && !done(); ++i) net.advance(1000);
    ASSERT_TRUE(done());
    for (size_t i = 1; i < members.size(); ++i) {
        std::vector<uint64_t> got = members[i]->received;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got.size(), 1000u) << "member " << i;
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "member " << i;
        EXPECT_TRUE(members[i]->group->wantSet().isEmpty());
    }
}

std::vector<std::pair<uint64_t, uint64_t>> rangesOf(const RangeSet& set) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    set.forEachRange(
        [](uint64_t low, uint64_t high, void* list) {
            static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(list)->emplace_back(low, high);
            return 1;
        },
        &out);
    return out;
}

TEST_F(OverlayTest, HaveAndWantSetsExcludeEachOther) {
    Member& m = add();
    m.group->addWantRange(0, 20);
    m.group->addHaveRange(5, 9);
    EXPECT_EQ(rangesOf(m.group->wantSet()), (std::vector<std::pair<uint64_t, uint64_t>>{{0, 4}, {10, 20}}));
    EXPECT_EQ(rangesOf(m.group->haveSet()), (std::vector<std::pair<uint64_t, uint64_t>>{{5, 9}}));
    m.group->addWantRange(30, 29); // reversed: ignored
    EXPECT_EQ(m.group->wantSet().valueCount(), 16u);
}

TEST_F(OverlayTest, RarestFirstAsksForWhatFewestNeighboursHold) {
    makeGroup(4);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    Member& fetcher = *members[0];
    members[1]->group->addHaveRange(0, 19);
    members[2]->group->addHaveRange(10, 29);
    members[3]->group->addHaveRange(10, 19);
    for (int i = 1; i < 4; ++i) members[i]->holdRequests = true;
    net.advance(1000);
    fetcher.group->setReplicationStrategy(RtmfpGroup::kRarestFirst);
    fetcher.group->addWantRange(0, 29);
    net.advance(12000);
    // 0–9 and 20–29 have one holder each, 10–19 three.
    for (int i : {1, 2}) {
        const auto& asked = members[i]->requested;
        ASSERT_FALSE(asked.empty()) << i;
        EXPECT_EQ(asked.front(), i == 1 ? 0u : 20u);
        for (uint64_t index : asked) EXPECT_FALSE(index >= 10 && index <= 19) << i << ": " << index;
    }
}

TEST_F(OverlayTest, ADenialLetsTheOthersTry) {
    makeGroup(3);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    Member& fetcher = *members[0];
    // The second member denies every request; the third serves.
    members[1]->group->addHaveRange(0, 9);
    members[2]->group->addHaveRange(0, 9);
    members[2]->serveObjects = true;
    net.advance(1000);
    fetcher.group->addWantRange(0, 9);
    for (int i = 0; i < 120 && fetcher.group->haveSet().valueCount() < 10; ++i) net.advance(1000);
    EXPECT_EQ(fetcher.group->haveSet().valueCount(), 10u);
    EXPECT_EQ(fetcher.received.size(), 10u);
    EXPECT_FALSE(members[1]->requested.empty());
}

// A control flow opened by hand, carrying join bytes of the test's making.
RtmfpSendFlow* openControlFlow(Member& from, const Member& to) {
    GroupManager* manager = GroupManager::forInstance(from.host->instance());
    Bytes id = to.peerId();
    std::string key = GroupManager::peerKeyOfId(id.data(), uint32_t(id.size()));
    const NetAddress* addresses[1] = {&to.host->address()};
    return manager->openFlow(28, nullptr, key, addresses, 1, 0, 3, nullptr);
}

Bytes joinBytes(const std::string& groupId, const Bytes& targetId) {
    Blob join;
    uint8_t type = 1;
    join.append(&type, 1);
    appendOption(0, groupId.data(), uint32_t(groupId.size()), &join);
    std::string key = GroupManager::peerKeyOfId(targetId.data(), uint32_t(targetId.size()));
    appendOption(3, key.data(), uint32_t(key.size()), &join);
    appendVlu(0, &join);
    return Bytes(join.bytes(), join.bytes() + join.length());
}

TEST_F(OverlayTest, AJoinNamingAnotherPeerMakesTheRecordAndClosesTheFlow) {
    Member& a = add();
    Member& b = add();
    Member& c = add();
    Ref<RtmfpSendFlow> flow = Ref<RtmfpSendFlow>::adopt(openControlFlow(b, a));
    ASSERT_NE(flow, nullptr);
    net.settle();
    Bytes join = joinBytes("g", c.peerId());
    ASSERT_TRUE(flow->write(join.data(), uint32_t(join.size())));
    net.advance(1000);
    // The record for the joiner exists and the flow that named another
    // peer was refused; the record's own control flow then links the two.
    ASSERT_EQ(a.group->neighbors().size(), 1u);
    Bytes bId = b.peerId();
    EXPECT_TRUE(a.group->neighbors().count(GroupManager::peerKeyOfId(bId.data(), uint32_t(bId.size()))));
    EXPECT_FALSE(flow->isOpen());
    EXPECT_EQ(GroupManager::forInstance(a.host->instance())->refusedJoins, 0u);
    // A join for a group not joined here is refused.
    Ref<RtmfpSendFlow> other = Ref<RtmfpSendFlow>::adopt(openControlFlow(c, a));
    net.settle();
    Bytes wrong = joinBytes("h", a.peerId());
    other->write(wrong.data(), uint32_t(wrong.size()));
    uint64_t refused = GroupManager::forInstance(a.host->instance())->refusedJoins;
    net.advance(1000);
    EXPECT_EQ(GroupManager::forInstance(a.host->instance())->refusedJoins, refused + 1);
}

TEST_F(OverlayTest, ControlBeforeOurJoinIsIgnored) {
    Member& a = add();
    Member& b = add();
    Bytes id = b.peerId();
    ASSERT_EQ(a.group->addPeer(id.data(), uint32_t(id.size()), nullptr, 0, 2), 1);
    std::string key = GroupManager::peerKeyOfId(id.data(), uint32_t(id.size()));
    Ref<GroupNeighbor> link = Ref<GroupNeighbor>::adopt(new GroupNeighbor(a.group, key));
    const uint8_t nearest = GroupNeighbor::kModeNearest;
    link->onControlMessage(&nearest, 1);
    EXPECT_EQ(link->flags() & (GroupNeighbor::kNearest | GroupNeighbor::kActive), 0);
}

TEST_F(OverlayTest, ALinkThatNeverAnswersBacksOffAndResetsOnActivation) {
    Member& a = add();
    Member& silent = add();
    // Everything to the silent member is lost until the end.
    bool lose = true;
    NetAddress silentAddress;
    silentAddress.assign(&silent.host->address());
    net.script = [&](const rtmfp::testing::Datagram& d) {
        return lose && silentAddress.equals(&static_cast<const NetAddress&>(d.to))
                   ? InMemoryNetwork::kDrop
                   : InMemoryNetwork::kDeliver;
    };
    Bytes id = silent.peerId();
    const NetAddress* addresses[1] = {&silent.host->address()};
    ASSERT_EQ(a.group->addPeer(id.data(), uint32_t(id.size()), addresses, 1, 1), 1);
    std::string key = GroupManager::peerKeyOfId(id.data(), uint32_t(id.size()));
    GroupMember* member = a.group->members().at(key);
    uint32_t last = 0;
    EXPECT_EQ(member->retryBackoff, 64u);
    EXPECT_NE(member->neighbor, nullptr);
    // Each attempt ends by the activation limit at the latest.
    net.advance(GroupNeighbor::kActivationLimitMs + 1000);
    EXPECT_EQ(member->neighbor, nullptr);
    std::vector<uint32_t> seen = {member->retryBackoff};
    last = member->lastFailure;
    for (int i = 0; i < 2000 && seen.size() < 5; ++i) {
        net.advance(5000);
        if (member->retryBackoff != seen.back() ||
            (member->retryBackoff == 900 && member->lastFailure != last))
            seen.push_back(member->retryBackoff);
        last = member->lastFailure;
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{128, 256, 512, 900, 900}));
    lose = false;
    for (int i = 0; i < 400 && a.group->neighborCount() == 0; ++i) net.advance(5000);
    ASSERT_EQ(a.group->neighborCount(), 1);
    EXPECT_EQ(member->retryBackoff, 64u);
}

TEST_F(OverlayTest, FourOfFiveInterestedNeighboursMayFetch) {
    makeGroup(6);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    Member& seeder = *members[0];
    GroupManager* manager = GroupManager::forInstance(seeder.host->instance());
    auto allowed = [&] {
        int count = 0;
        for (auto& entry : seeder.group->neighbors())
            count += (entry.second->flags() & GroupNeighbor::kTheyMayFetch) != 0;
        return count;
    };
    ASSERT_EQ(seeder.group->neighborCount(), 5);
    net.advance(11000);
    EXPECT_EQ(manager->chosenCount(), 0);
    EXPECT_EQ(allowed(), 0);
    seeder.holdRequests = true;
    seeder.group->addHaveRange(0, 99);
    for (size_t i = 1; i < members.size(); ++i) members[i]->group->addWantRange(0, 99);
    net.advance(11000);
    EXPECT_EQ(manager->chosenCount(), 4);
    EXPECT_EQ(allowed(), 4);
    // The partners ask; at most four requests are out on a link.
    for (auto& entry : seeder.group->neighbors()) EXPECT_LE(entry.second->queuedRequests(), 4u);
    for (size_t i = 1; i < members.size(); ++i)
        for (auto& entry : members[i]->group->neighbors())
            EXPECT_LE(entry.second->inFlight().valueCount(), 4u);
    // The held requests wait under their ids; each is answered once.
    ASSERT_FALSE(seeder.held.empty());
    EXPECT_EQ(seeder.group->pendingRequestCount(), seeder.held.size());
    EXPECT_TRUE(seeder.group->denyRequestedObject(seeder.held[0]));
    EXPECT_FALSE(seeder.group->denyRequestedObject(seeder.held[0]));
    EXPECT_FALSE(seeder.group->writeRequestedObject(0x7FFFFFF0u, nullptr, 0));
    EXPECT_EQ(seeder.group->pendingRequestCount(), seeder.held.size() - 1);
}

TEST_F(OverlayTest, ThirdDenialAfterAnAllowTakesThePermissionBack) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& seeder = *members[0];
    Member& fetcher = *members[1];
    seeder.group->addHaveRange(0, 9);
    fetcher.group->addWantRange(0, 9);
    net.advance(2000);
    // Move to just after the next choice of partners.
    GroupNeighbor* link = seeder.group->neighbors().begin()->second;
    for (int i = 0; i < 20 && !(link->flags() & GroupNeighbor::kTheyMayFetch) && link->denialCount() == 0;
         ++i)
        net.advance(500);
    net.advance(300);
    EXPECT_EQ(link->denialCount(), 3);
    EXPECT_EQ(link->flags() & GroupNeighbor::kTheyMayFetch, 0);
    EXPECT_EQ(link->queuedRequests(), 0u);
    GroupNeighbor* back = fetcher.group->neighbors().begin()->second;
    EXPECT_EQ(back->flags() & GroupNeighbor::kWeMayFetch, 0);
    EXPECT_TRUE(back->inFlight().isEmpty());
}

TEST_F(OverlayTest, HaveRangesInBothForms) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    GroupNeighbor* link = members[0]->group->neighbors().begin()->second;
    struct Case {
        Bytes message;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    } cases[] = {
        {{0x10, 7}, {{7, 7}}},
        {{0x10, 5, 4, 0, 2}, {{5, 9}, {11, 13}}},
        {{0x10, 0x81, 0x00, 0}, {{128, 128}, {5, 9}, {11, 13}}},
        {{0x11, 5, 8}, {{128, 128}}},
        {{0x10, 0xFF}, {{128, 128}}}, // malformed: nothing
    };
    for (const Case& c : cases) {
        link->onReplicationMessage(c.message.data(), uint32_t(c.message.size()));
        std::vector<std::pair<uint64_t, uint64_t>> got;
        link->theirHave().forEachRange(
            [](uint64_t low, uint64_t high, void* out) {
                static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(out)->emplace_back(low, high);
                return 1;
            },
            &got);
        std::sort(got.begin(), got.end());
        auto want = c.ranges;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

Bytes exchangeOf(const std::vector<std::pair<Bytes, std::vector<Bytes>>>& entries) {
    Blob message;
    uint8_t type = GroupNeighbor::kPeerExchange;
    message.append(&type, 1);
    appendVlu(0, &message);
    for (auto& [id, addresses] : entries) {
        std::string key = GroupManager::peerKeyOfId(id.data(), uint32_t(id.size()));
        appendVlu(key.size(), &message);
        message.append(key.data(), uint32_t(key.size()));
        appendVlu(1, &message);
        Bytes packed;
        for (const Bytes& a : addresses) packed.insert(packed.end(), a.begin(), a.end());
        if (!packed.empty()) appendOption(10, packed.data(), uint32_t(packed.size()), &message);
        appendVlu(0, &message);
    }
    return Bytes(message.bytes(), message.bytes() + message.length());
}

Bytes ipv6(uint8_t first, uint8_t second) {
    Bytes a = {0x80, first, second};
    a.resize(17, 0);
    a[16] = 1;
    a.push_back(0x07);
    a.push_back(0x8F);
    return a;
}

TEST_F(OverlayTest, PeerExchangesAreBounded) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& m = *members[0];
    GroupNeighbor* link = m.group->neighbors().begin()->second;
    Bytes id(32, 0x42);
    Bytes ipv4 = {0x00, 10, 9, 9, 9, 0x07, 0x8F};
    Bytes message = exchangeOf({{id, {ipv6(0xFE, 0x80), ipv6(0xFE, 0xBF), ipv6(0xFE, 0xC0), ipv4}}});
    link->onControlMessage(message.data(), uint32_t(message.size()));
    std::string key = GroupManager::peerKeyOfId(id.data(), uint32_t(id.size()));
    ASSERT_TRUE(m.group->members().count(key));
    // fe80::/10 is left out; fec0:: and the IPv4 address are taken.
    EXPECT_EQ(m.group->members().at(key)->addresses.size(), 2u);

    m.group->learnedMemberCap = 4096;
    std::vector<std::pair<Bytes, std::vector<Bytes>>> invented;
    std::mt19937 random(5);
    for (int i = 0; i < 10000; ++i) {
        Bytes other(32);
        for (uint8_t& b : other) b = uint8_t(random());
        std::vector<Bytes> addresses;
        for (int k = 0; k < 12; ++k) addresses.push_back({0x00, 10, 8, uint8_t(k), uint8_t(i), 0x07, 0x8F});
        invented.emplace_back(other, addresses);
    }
    message = exchangeOf(invented);
    link->onControlMessage(message.data(), uint32_t(message.size()));
    EXPECT_LE(m.group->members().size(), 4096u + 2u);
    EXPECT_GE(m.group->members().size(), 4096u);
    EXPECT_GE(m.group->droppedMembers, 10000u - 4096u);
    for (auto& entry : m.group->members()) EXPECT_LE(entry.second->addresses.size(), 8u);
    // The group still routes to its one real neighbour.
    Bytes routed = {0xEE, 9};
    EXPECT_EQ(m.group->sendToNeighbors(0, routed.data(), 2, 0), 0);
    net.advance(2000);
    EXPECT_EQ(members[1]->fromNeighbors.size(), 1u);
}

TEST_F(OverlayTest, TheFirstExchangesConnectAtOnce) {
    makeGroup(3);
    // Well before the first topology run (15 s): the third member learned
    // of the second through the first's exchange and linked to it.
    net.advance(8000);
    EXPECT_TRUE(linkedTo(*members[1], *members[2]));
    EXPECT_GE(members[1]->group->exchangesSeen, 1u);
}

TEST_F(OverlayTest, ClosingTheInstanceClosesItsGroups) {
    makeGroup(3);
    ASSERT_TRUE(runUntilRing(60000));
    RtmfpGroup* group = members[2]->group;
    Ref<RtmfpGroup> keepGroup(group);
    members[2]->host->instance()->close(2);
    EXPECT_TRUE(group->isClosed());
    EXPECT_EQ(group->routeToNearest(group->localRingAddress(), nullptr, 0, 0), -2);
    net.advance(200000);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(members[i]->group->neighborCount(), 1);
}

// Four processes on loopback, each a member over the socket host on the real
// clock: the first hands its port and peer id to the other three, which
// find each other through its exchanges. A child exits 0 once it holds a
// link to each of the other three.
bool runMember(rtmfp::testing::SocketHost& host, RtmfpGroup* group, int wanted, uint32_t ms) {
    return host.runUntil([group, wanted] { return group->neighborCount() >= wanted; }, ms);
}

[[noreturn]] void childMember(int pipeIn) {
    auto* crypto = new RtmfpCryptoAdapter(1, nullptr, nullptr);
    crypto->preferredGroup = 2;
    auto* host = new rtmfp::testing::SocketHost("127.0.0.1", crypto);
    RtmfpGroupListener listener;
    RtmfpGroup* group =
        host->ready() ? GroupManager::joinGroup(host->instance(), "g", nullptr, &listener, nullptr) : nullptr;
    uint8_t bootstrap[34];
    size_t got = 0;
    for (ssize_t n;
         got < sizeof bootstrap && (n = read(pipeIn, bootstrap + got, sizeof bootstrap - got)) > 0;)
        got += size_t(n);
    if (!group || got != sizeof bootstrap) _exit(2);
    NetAddress first;
    first.assign(&host->address());
    uint16_t port = 0;
    std::memcpy(&port, bootstrap, 2);
    first.setPort(port);
    const NetAddress* to[1] = {&first};
    if (group->addPeer(bootstrap + 2, 32, to, 1, 0) != 1) _exit(3);
    bool ok = runMember(*host, group, 3, 60000);
    // Stays a while for the others.
    host->runUntil([] { return false; }, 3000);
    _exit(ok ? 0 : 1);
}

TEST_F(OverlayTest, FourProcessesOnLoopbackFormTheRing) {
    constexpr int kChildren = 3;
    int pipes[kChildren][2];
    pid_t children[kChildren];
    for (int i = 0; i < kChildren; ++i) {
        ASSERT_EQ(pipe(pipes[i]), 0);
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            close(pipes[i][1]);
            childMember(pipes[i][0]);
        }
        close(pipes[i][0]);
    }
    auto* crypto = new RtmfpCryptoAdapter(1, nullptr, nullptr);
    crypto->preferredGroup = 2;
    cryptos.push_back(Ref<RtmfpCryptoAdapter>::adopt(crypto));
    {
        rtmfp::testing::SocketHost host("127.0.0.1", crypto);
        ASSERT_TRUE(host.ready());
        RtmfpGroupListener listener;
        RtmfpGroup* group = GroupManager::joinGroup(host.instance(), "g", nullptr, &listener, nullptr);
        ASSERT_NE(group, nullptr);
        uint8_t bootstrap[34];
        uint16_t port = host.address().port();
        std::memcpy(bootstrap, &port, 2);
        uint32_t length = 0;
        std::memcpy(bootstrap + 2, crypto->identity().peerIdBytes(&length), 32);
        for (int i = 0; i < kChildren; ++i) {
            EXPECT_EQ(write(pipes[i][1], bootstrap, sizeof bootstrap), ssize_t(sizeof bootstrap));
            close(pipes[i][1]);
        }
        EXPECT_TRUE(runMember(host, group, 3, 60000));
        // Serves the children until they are done.
        int exited = 0;
        int statuses[kChildren] = {};
        host.runUntil(
            [&] {
                for (int i = 0; i < kChildren; ++i)
                    if (children[i] > 0 && waitpid(children[i], &statuses[i], WNOHANG) == children[i]) {
                        children[i] = 0;
                        ++exited;
                    }
                return exited == kChildren;
            },
            70000);
        EXPECT_EQ(exited, kChildren);
        for (int i = 0; i < kChildren; ++i) {
            if (children[i] > 0) {
                kill(children[i], SIGKILL);
                waitpid(children[i], &statuses[i], 0);
            }
            EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << "member " << i + 1;
        }
        host.instance()->close(2);
    }
}

} // namespace
} // namespace rtmfp::overlay

namespace rtmfp::overlay {
namespace {

Bytes message(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

TEST_F(OverlayTest, APostReachesEveryMemberOnce) {
    makeGroup(8);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    Member& poster = *members[0];
    Bytes announced = message(100, 1), whole = message(10, 2);
    ASSERT_TRUE(poster.group->post(announced.data(), uint32_t(announced.size()), false));
    ASSERT_TRUE(poster.group->post(whole.data(), uint32_t(whole.size()), false));
    // One link's batch a forward pass.
    net.advance(2000);
    EXPECT_GT(poster.group->postingSendControlRate(), 0.0);
    EXPECT_GT(poster.group->postingSendDataRate(), 0.0);
    EXPECT_EQ(poster.group->replicationSendRate(), 0.0);
    // The same bytes again: already held, not forwarded again.
    ASSERT_TRUE(poster.group->post(announced.data(), uint32_t(announced.size()), false));
    EXPECT_FALSE(poster.group->forwardTimerRunning());
    for (auto& entry : poster.group->neighbors()) EXPECT_EQ(entry.second->forwardQueueSize(), 0u);
    net.advance(10000);
    EXPECT_TRUE(poster.posts.empty());
    for (size_t i = 1; i < members.size(); ++i) {
        EXPECT_EQ(members[i]->postsOf(announced), 1u) << "member " << i;
        EXPECT_EQ(members[i]->postsOf(whole), 1u) << "member " << i;
        EXPECT_EQ(members[i]->posts.size(), 2u) << "member " << i;
        EXPECT_EQ(members[i]->group->postingCount(), 2u);
    }
    // Nothing is left to forward anywhere.
    for (auto& m : members) {
        for (auto& entry : m->group->neighbors()) EXPECT_EQ(entry.second->forwardQueueSize(), 0u);
        EXPECT_FALSE(m->group->forwardTimerRunning());
    }
    // A local-only post is kept and not sent.
    Bytes kept = message(40, 3);
    ASSERT_TRUE(poster.group->post(kept.data(), uint32_t(kept.size()), true));
    net.advance(5000);
    for (size_t i = 1; i < members.size(); ++i) EXPECT_EQ(members[i]->postsOf(kept), 0u);
    EXPECT_FALSE(poster.group->post(nullptr, 3, false));
    EXPECT_TRUE(poster.group->post(nullptr, 0, false));
    // Posting records live 300 s.
    net.advance(RtmfpGroup::kPostingLifetime - 14000);
    for (size_t i = 1; i < members.size(); ++i) EXPECT_EQ(members[i]->postsOf(announced), 1u);
    EXPECT_EQ(poster.group->findPosting(poster.group->postingId(announced.data(), 100), false), nullptr);
    EXPECT_NE(poster.group->findPosting(poster.group->postingId(kept.data(), 40), false), nullptr);
    net.advance(20000);
    for (auto& m : members) EXPECT_EQ(m->group->postingCount(), 0u);
}

TEST_F(OverlayTest, SixteenBytesTravelWholeAndSeventeenById) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& poster = *members[0];
    Member& reader = *members[1];
    for (size_t length : {16u, 17u}) {
        SCOPED_TRACE(length);
        Bytes bytes = message(length, uint8_t(length));
        uint32_t posted = poster.host->instance()->now();
        ASSERT_TRUE(poster.group->post(bytes.data(), uint32_t(bytes.size()), false));
        for (int i = 0; i < 300 && reader.postsOf(bytes) == 0; ++i) net.advance(10);
        ASSERT_EQ(reader.postsOf(bytes), 1u);
        uint32_t took = reader.postTimes.back() - posted;
        // Whole: the forward delay (50–149 ms) and the way. By id: the
        // announcement, then the fetch pass 350 ms after it was seen.
        if (length == 16)
            EXPECT_LT(took, 300u);
        else
            EXPECT_GE(took, 350u);
    }
}

TEST_F(OverlayTest, ALongPostIsStoredButNotPassedOn) {
    // A line: the ends take no members from exchanges, so they know only
    // the middle.
    Member& a = add();
    Member& b = add();
    Member& c = add();
    a.group->learnedMemberCap = 0;
    c.group->learnedMemberCap = 0;
    hint(a, b);
    hint(c, b);
    net.advance(60000);
    ASSERT_EQ(b.group->neighborCount(), 2);
    ASSERT_EQ(a.group->neighborCount(), 1);
    ASSERT_EQ(c.group->neighborCount(), 1);
    Bytes longPost = message(16385, 4), shortPost = message(16384, 5);
    ASSERT_TRUE(a.group->post(longPost.data(), uint32_t(longPost.size()), false));
    ASSERT_TRUE(a.group->post(shortPost.data(), uint32_t(shortPost.size()), false));
    net.advance(10000);
    EXPECT_EQ(b.postsOf(longPost), 1u);
    EXPECT_EQ(b.postsOf(shortPost), 1u);
    EXPECT_EQ(c.postsOf(shortPost), 1u);
    EXPECT_EQ(c.postsOf(longPost), 0u);
    EXPECT_EQ(b.group->postingCount(), 2u);
}

TEST_F(OverlayTest, AMessageFirstSeenTwoMinutesAgoIsNotFetched) {
    struct Case {
        uint32_t waitMs;
        size_t fetched;
    } cases[] = {{100000, 1}, {121000, 0}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.waitMs);
        makeGroup(2);
        ASSERT_TRUE(runUntilRing(60000));
        Member& poster = *members[0];
        Member& reader = *members[1];
        Bytes bytes = message(64, uint8_t(test.waitMs));
        std::string id = reader.group->postingId(bytes.data(), uint32_t(bytes.size()));
        // Announced before the poster holds it: asked, answered "not held".
        Bytes announcement{GroupNeighbor::kAnnounce};
        announcement.insert(announcement.end(), id.begin(), id.end());
        GroupNeighbor* link = reader.group->neighbors().begin()->second;
        link->onPostingControlMessage(announcement.data(), uint32_t(announcement.size()));
        net.advance(2000);
        PostedMessage* record = reader.group->findPosting(id, false);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->holders.empty());
        EXPECT_EQ(record->fetchingFrom, nullptr);
        net.advance(test.waitMs - 2000);
        ASSERT_TRUE(poster.group->post(bytes.data(), uint32_t(bytes.size()), false));
        net.advance(5000);
        EXPECT_EQ(reader.postsOf(bytes), test.fetched);
        members.clear();
    }
}

TEST_F(OverlayTest, AnnouncementsNameWholeIdsUpToTheCap) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& reader = *members[1];
    GroupNeighbor* link = reader.group->neighbors().begin()->second;
    // 20 bytes after the type: two ids, the last 4 bytes ignored.
    Bytes twenty{GroupNeighbor::kAnnounce};
    for (int i = 0; i < 20; ++i) twenty.push_back(uint8_t(0xA0 + i));
    link->onPostingControlMessage(twenty.data(), uint32_t(twenty.size()));
    EXPECT_EQ(reader.group->postingCount(), 2u);
    EXPECT_NE(reader.group->findPosting(std::string(twenty.begin() + 9, twenty.begin() + 17), false),
              nullptr);
    // A neighbour announcing without end fills the table to its cap only.
    reader.group->postingCap = 100;
    Bytes flood{GroupNeighbor::kAnnounce};
    for (uint32_t i = 0; i < 1000; ++i)
        for (int b = 0; b < 8; ++b) flood.push_back(uint8_t((i >> (b * 4)) * 31 + b));
    link->onPostingControlMessage(flood.data(), uint32_t(flood.size()));
    EXPECT_EQ(reader.group->postingCount(), 100u);
    EXPECT_EQ(reader.group->untrackedPostings, 902u);
    net.advance(5000);
    // The group still posts both ways, and routes.
    Bytes own = message(30, 9);
    ASSERT_TRUE(reader.group->post(own.data(), uint32_t(own.size()), false));
    net.advance(5000);
    EXPECT_EQ(members[0]->postsOf(own), 1u);
    EXPECT_EQ(reader.group->sendToNeighbors(2, own.data(), uint32_t(own.size()), 0), 0);
}

TEST_F(OverlayTest, NeighboursMessagesHoldAtMostTheByteCap) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& reader = *members[1];
    GroupNeighbor* link = reader.group->neighbors().begin()->second;
    reader.group->postingByteCap = 10000;
    // A neighbour sending distinct 3,000-byte messages without end: three
    // fit, the rest are not tracked (nor handed to the host).
    for (uint8_t i = 0; i < 50; ++i) {
        Bytes flood = message(3000, i);
        link->onPostingDataMessage(flood.data(), uint32_t(flood.size()));
    }
    EXPECT_EQ(reader.group->heldPostingBytes(), 9000u);
    EXPECT_EQ(reader.posts.size(), 3u);
    EXPECT_EQ(reader.group->untrackedPostings, 47u);
    // A message already held is no new byte: it is taken as known.
    Bytes first = message(3000, 0);
    link->onPostingDataMessage(first.data(), uint32_t(first.size()));
    EXPECT_EQ(reader.group->untrackedPostings, 47u);
    // Our own posts are never refused, and the budget comes back as the
    // neighbours' records expire.
    Bytes own = message(5000, 200);
    ASSERT_TRUE(reader.group->post(own.data(), uint32_t(own.size()), false));
    net.advance(RtmfpGroup::kPostingLifetime + 1000);
    EXPECT_EQ(reader.group->heldPostingBytes(), 0u);
    Bytes later = message(3000, 77);
    link->onPostingDataMessage(later.data(), uint32_t(later.size()));
    EXPECT_EQ(reader.group->heldPostingBytes(), 3000u);
    EXPECT_EQ(reader.posts.size(), 4u);
}

// A hostile neighbour's replication messages: a well-behaved member has at
// most four requests out and announces what it has; past the bounds the
// link closes (the member sees its neighbour go) and nothing it sent stays.
class ReplicationFloodTest : public OverlayTest {
protected:
    void floodAndExpectTheLinkClosed(bool requests) {
        makeGroup(2);
        ASSERT_TRUE(runUntilRing(60000));
        Member& seeder = *members[0];
        seeder.holdRequests = true;
        seeder.group->addHaveRange(0, 1u << 20);
        GroupNeighbor* link = seeder.group->neighbors().begin()->second;
        Ref<GroupNeighbor> keepLink(link);
        if (requests) {
            link->allowFetch();
            ASSERT_NE(link->flags() & GroupNeighbor::kTheyMayFetch, 0);
            for (uint64_t i = 0; i < 10000 && !link->isClosed(); ++i) {
                Blob request;
                uint8_t type = GroupNeighbor::kRequest;
                request.append(&type, 1);
                appendVlu(i, &request);
                link->onReplicationMessage(request.bytes(), request.length());
                EXPECT_LE(link->queuedRequests(), GroupNeighbor::kMaxQueuedRequests);
            }
        } else {
            // Every other index, in the run form: 0, 2, 4, ...
            Bytes flood = {GroupNeighbor::kHaveAdded, 0, 0};
            for (int i = 0; i < 100000; ++i) flood.insert(flood.end(), {0, 0});
            link->onReplicationMessage(flood.data(), uint32_t(flood.size()));
        }
        EXPECT_TRUE(link->isClosed());
        EXPECT_EQ(link->queuedRequests(), 0u);
        EXPECT_TRUE(link->theirHave().isEmpty());
        EXPECT_EQ(seeder.group->neighborCount(), 0);
    }
};

TEST_F(ReplicationFloodTest, RequestsPastTheQueueCloseTheLink) {
    floodAndExpectTheLinkClosed(true);
}

TEST_F(ReplicationFloodTest, HaveRangesPastTheirCapCloseTheLink) {
    floodAndExpectTheLinkClosed(false);
}

TEST_F(OverlayTest, ASecondPostingControlFlowIsRefused) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& a = *members[0];
    Member& b = *members[1];
    Bytes first = message(50, 6);
    ASSERT_TRUE(a.group->post(first.data(), uint32_t(first.size()), false));
    net.advance(3000);
    ASSERT_EQ(b.postsOf(first), 1u);
    GroupNeighbor* link = a.group->neighbors().begin()->second;
    ASSERT_NE(link->postingControlOut(), nullptr);
    GroupManager* manager = GroupManager::forInstance(a.host->instance());
    Ref<RtmfpSendFlow> second = Ref<RtmfpSendFlow>::adopt(
        manager->openFlow(24, link->controlIn()->session(), link->peerKey(), nullptr, 0, 0, 1, nullptr));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->setReturnFlow(link->controlIn()));
    Bytes announcement{GroupNeighbor::kAnnounce, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(second->write(announcement.data(), uint32_t(announcement.size())));
    net.advance(2000);
    EXPECT_FALSE(second->isOpen());
    EXPECT_EQ(b.group->postingCount(), 1u);
    // The first flows and the link stay.
    EXPECT_TRUE(link->isActive());
    Bytes next = message(60, 7);
    ASSERT_TRUE(a.group->post(next.data(), uint32_t(next.size()), false));
    net.advance(3000);
    EXPECT_EQ(b.postsOf(next), 1u);
}

} // namespace
} // namespace rtmfp::overlay

namespace rtmfp::overlay {
namespace {

TEST_F(OverlayTest, ASlowIncomingReplicationFlowClosesAtTheNextCheck) {
    struct Case {
        uint32_t bytesPerSecond;
        bool openAfterCheck;
    } cases[] = {{100, false}, {1000, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.bytesPerSecond);
        makeGroup(2);
        ASSERT_TRUE(runUntilRing(60000));
        Member& seeder = *members[0];
        Member& fetcher = *members[1];
        seeder.holdRequests = true;
        seeder.group->addHaveRange(0, 9);
        fetcher.group->addWantRange(0, 9);
        GroupNeighbor* link = fetcher.group->neighbors().begin()->second;
        for (int i = 0; i < 30 && link->inFlight().valueCount() < 4; ++i) net.advance(1000);
        ASSERT_EQ(link->inFlight().valueCount(), 4u);
        GroupNeighbor* seederLink = seeder.group->neighbors().begin()->second;
        Ref<GroupNeighbor> keepLink(link);
        Ref<GroupNeighbor> keepSeederLink(seederLink);
        RtmfpRecvFlow* incoming = link->replicationIn();
        ASSERT_NE(incoming, nullptr);
        Ref<RtmfpRecvFlow> keepIncoming(incoming);
        // The fetcher leaves; the seeder does not notice and trickles on.
        seederLink->controlIn()->setUserContext(nullptr);
        seederLink->controlOut()->setUserContext(nullptr);
        seederLink->replicationIn()->setUserContext(nullptr);
        link->close();
        EXPECT_TRUE(link->isLingering());
        EXPECT_EQ(fetcher.group->inFlightSet().valueCount(), 4u);
        RangeSet filler;
        for (uint64_t i = 0; i < test.bytesPerSecond / 2; ++i) filler.add(1000 + 2 * i);
        for (int second = 0; second < 31; ++second) {
            if (second == 29) {
                EXPECT_TRUE(incoming->isOpen());
                EXPECT_EQ(fetcher.group->inFlightSet().valueCount(), 4u);
            }
            seederLink->sendHaveRanges(filler, true);
            net.advance(1000);
        }
        EXPECT_EQ(incoming->isOpen(), test.openAfterCheck);
        EXPECT_EQ(link->isLingering(), test.openAfterCheck);
        EXPECT_EQ(fetcher.group->inFlightSet().valueCount(), test.openAfterCheck ? 4u : 0u);
        // What the test kept goes before the instances it belongs to.
        keepIncoming.reset();
        keepSeederLink.reset();
        keepLink.reset();
        members.clear();
    }
}

} // namespace
} // namespace rtmfp::overlay

namespace rtmfp::overlay {
namespace {

// Stream options as a publisher writes them: key, then numbered settings.
Bytes streamOptions(const std::string& key, std::vector<std::pair<uint64_t, uint64_t>> numbers = {}) {
    Blob blob;
    uint8_t type = MulticastStream::kOptions;
    blob.append(&type, 1);
    if (!key.empty()) appendOption(1, key.data(), uint32_t(key.size()), &blob);
    for (auto& number : numbers) {
        Blob value;
        appendVlu(number.second, &value);
        appendOption(number.first, value.bytes(), value.length(), &blob);
    }
    appendVlu(0, &blob);
    return Bytes(blob.bytes(), blob.bytes() + blob.length());
}

Bytes fragmentMessage(uint8_t flags, uint64_t index, uint32_t extra, const std::string& data) {
    Blob blob;
    blob.append(&flags, 1);
    appendVlu(index, &blob);
    if (flags & MulticastStream::kMore) appendVlu(extra, &blob);
    blob.append(data.data(), uint32_t(data.size()));
    return Bytes(blob.bytes(), blob.bytes() + blob.length());
}

std::string textOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(OverlayTest, PublishingCutsMessagesIntoFragments) {
    Member& m = add();
    const uint8_t description[] = {'d', 'e', 's', 'c'};
    MulticastPublisher* publisher = m.group->publishStream(description, sizeof description);
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(publisher->streamKey().size(), 32u);
    EXPECT_EQ(m.group->findStream(publisher->streamKey()), publisher);
    // The options carry the description and the settings.
    Ref<MulticastReceiver> reader = Ref<MulticastReceiver>::adopt(new MulticastReceiver(m.group));
    const std::string& options = publisher->optionsBlob();
    ASSERT_TRUE(
        reader->parseOptions(reinterpret_cast<const uint8_t*>(options.data()), uint32_t(options.size())));
    EXPECT_EQ(reader->description(), "desc");
    EXPECT_EQ(reader->streamKey(), publisher->streamKey());
    EXPECT_EQ(reader->pushNeighborLimit(), 4);
    EXPECT_EQ(reader->windowDuration(), 8000u);

    Bytes bytes = message(2050, 1);
    ASSERT_TRUE(publisher->publish(bytes.data(), uint32_t(bytes.size())));
    ASSERT_TRUE(publisher->publish(nullptr, 0));
    EXPECT_FALSE(publisher->publish(nullptr, 3));
    struct Expected {
        uint64_t index;
        size_t size;
        uint8_t flags;
        uint32_t extra;
    } expected[] = {{1, 683, 0x30, 2}, {2, 683, 0x10, 1}, {3, 684, 0x00, 0}, {4, 0, 0x20, 0}};
    ASSERT_EQ(publisher->fragments().size(), 4u);
    std::string joined;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        StreamFragment* fragment = publisher->fragments().at(e.index);
        EXPECT_EQ(fragment->data.size(), e.size);
        EXPECT_EQ(fragment->flags, e.flags);
        EXPECT_EQ(fragment->extra, e.extra);
        joined += fragment->data;
    }
    EXPECT_EQ(joined, textOf(bytes));
    // The end: one 0x21 fragment, then nothing more is published.
    publisher->endStream();
    EXPECT_EQ(publisher->fragments().at(5)->flags, 0x21);
    EXPECT_FALSE(publisher->publish(bytes.data(), 10));
}

// A lone member's receiver, fed fragments from outside the links.
TEST_F(OverlayTest, AReceiverReassemblesWhatItCanAndSkipsTheRest) {
    struct Case {
        const char* name;
        std::vector<Bytes> fragments;
        std::vector<std::string> delivered;
        int mode;
        uint32_t waitMs = 0;
        Bytes after = {}; // arriving after the wait
    } cases[] = {
        {"a late receiver starts at the first fragment it sees",
         {fragmentMessage(0x20, 20, 0, "a"), fragmentMessage(0x30, 21, 1, "b"),
          fragmentMessage(0x00, 22, 0, "c"), fragmentMessage(0x20, 5, 0, "old")},
         {"a", "bc"},
         0},
        // Delivery waits at 11 until the window passes, then skips 12–13.
        {"a message whose first fragment was lost is skipped whole",
         {fragmentMessage(0x20, 10, 0, "x"), fragmentMessage(0x10, 12, 1, "lost"),
          fragmentMessage(0x00, 13, 0, "?"), fragmentMessage(0x20, 14, 0, "y")},
         {"x", "y"},
         0,
         9000,
         fragmentMessage(0x30, 11, 2, "late")},
        {"keepalives deliver nothing",
         {fragmentMessage(0x22, 30, 0, ""), fragmentMessage(0x20, 31, 0, "k")},
         {"k"},
         0},
        {"in index order a later message waits for the earlier",
         {fragmentMessage(0x20, 40, 0, "1"), fragmentMessage(0x20, 42, 0, "3"),
          fragmentMessage(0x20, 41, 0, "2")},
         {"1", "2", "3"},
         0},
        {"at once, each message as it completes",
         {fragmentMessage(0x20, 40, 0, "1"), fragmentMessage(0x20, 42, 0, "3"),
          fragmentMessage(0x20, 41, 0, "2")},
         {"1", "3", "2"},
         1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Member& m = add();
        m.streamMode = test.mode;
        Bytes options = streamOptions("key");
        ASSERT_NE(m.group->onStreamAnnounced(options.data(), uint32_t(options.size())), nullptr);
        ASSERT_NE(m.stream, nullptr);
        for (const Bytes& fragment : test.fragments) {
            uint64_t index = 0;
            m.stream->acceptFragmentMessage(fragment.data(), uint32_t(fragment.size()), &index);
        }
        net.advance(test.waitMs);
        if (!test.after.empty()) {
            int result =
                m.stream->acceptFragmentMessage(test.after.data(), uint32_t(test.after.size()), nullptr);
            EXPECT_EQ(result, -1);
        }
        std::vector<std::string> got;
        for (auto& delivered : m.streamMessages) got.push_back(textOf(delivered.bytes));
        EXPECT_EQ(got, test.delivered);
        members.clear();
    }
}

TEST_F(OverlayTest, StreamOptionsAreCheckedAndBounded) {
    Member& m = add();
    struct Case {
        Bytes options;
        bool parses;
        uint32_t window, timeout;
    } cases[] = {
        {streamOptions("k", {{3, 10}, {4, 600000}}), true, 40, 450000},
        {streamOptions("k", {{3, 9000}, {4, 1000}, {9, 5}}), true, 9000, 1000},
        {streamOptions("", {{3, 9000}}), false, 0, 0},
        {Bytes{0x21, 0x02, 0x01, 'a', 0x02, 0x01, 'b', 0x00}, false, 0, 0}, // two keys
        {Bytes{0x22, 0x02, 0x01, 'a', 0x00}, false, 0, 0},
        {Bytes{0x21, 0x05, 0x01, 'a'}, false, 0, 0}, // an option past the end
    };
    for (const Case& test : cases) {
        Ref<MulticastReceiver> reader = Ref<MulticastReceiver>::adopt(new MulticastReceiver(m.group));
        EXPECT_EQ(reader->parseOptions(test.options.data(), uint32_t(test.options.size())), test.parses);
        if (test.parses) {
            EXPECT_EQ(reader->windowDuration(), test.window);
            EXPECT_EQ(reader->streamTimeout(), test.timeout);
        }
    }
    // A stream given its own silence limit keeps it over a neighbour's.
    for (uint32_t own : {0u, 500000u}) {
        Ref<MulticastReceiver> reader = Ref<MulticastReceiver>::adopt(new MulticastReceiver(m.group));
        reader->setAvailability(own);
        const Bytes options = streamOptions("k", {{4, 1000}});
        EXPECT_TRUE(reader->parseOptions(options.data(), uint32_t(options.size())));
        EXPECT_EQ(reader->streamTimeout(), std::min(own, MulticastReceiver::kLongestTimeout));
    }
    // A stream announced without options is not made.
    Bytes none{0x21};
    EXPECT_EQ(m.group->onStreamAnnounced(none.data(), 1), nullptr);
    EXPECT_TRUE(m.group->streams().empty());
}

} // namespace
} // namespace rtmfp::overlay

namespace rtmfp::overlay {
namespace {

std::vector<std::pair<uint64_t, uint64_t>> heldRanges(const RangeSet& set) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    set.forEachRange(
        [](uint64_t low, uint64_t high, void* list) {
            static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(list)->emplace_back(low, high);
            return 1;
        },
        &out);
    return out;
}

TEST_F(OverlayTest, AStreamReachesANeighbourWithItsAvailability) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& a = *members[0];
    Member& b = *members[1];
    MulticastPublisher* publisher = a.group->publishStream(nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    // A receiver aligns on the first availability it hears: all but its
    // last index go.
    Bytes first = message(3000, 7), hello = message(3000, 8);
    ASSERT_TRUE(publisher->publish(first.data(), uint32_t(first.size())));
    net.advance(5000);
    ASSERT_NE(b.stream, nullptr);
    EXPECT_EQ(b.stream->streamKey(), publisher->streamKey());
    EXPECT_TRUE(b.streamMessages.empty());
    ASSERT_TRUE(publisher->publish(hello.data(), uint32_t(hello.size())));
    net.advance(5000);
    ASSERT_EQ(b.streamMessages.size(), 1u);
    EXPECT_EQ(b.streamMessages[0].bytes, hello);
    EXPECT_EQ(b.streamMessages[0].firstIndex, 4u);
    EXPECT_EQ(b.streamMessages[0].fragments, 3u);
    EXPECT_GT(publisher->dataSendRate() + publisher->controlSendRate(), 0.0);

    // The bit array: bit i names index H − 1 − i.
    StreamPeer* fromA = b.stream->peerOf(b.group->neighbors().begin()->second);
    ASSERT_NE(fromA, nullptr);
    Bytes availability{MulticastStream::kAvailability, 8, 0x05};
    fromA->onControlMessage(availability.data(), uint32_t(availability.size()));
    EXPECT_EQ(heldRanges(fromA->theirHeld), (std::vector<std::pair<uint64_t, uint64_t>>{{5, 5}, {7, 8}}));
    // Once under way, an index far above the others is not believed.
    uint64_t highest = b.stream->highestSeen();
    size_t records = b.stream->fragmentCount();
    Blob far;
    uint8_t type = MulticastStream::kAvailability;
    far.append(&type, 1);
    appendVlu(highest + 70000, &far);
    fromA->onControlMessage(far.bytes(), far.length());
    EXPECT_EQ(b.stream->ignoredJumps, 1u);
    EXPECT_EQ(b.stream->highestSeen(), highest);
    EXPECT_EQ(b.stream->fragmentCount(), records);
    // Nor a fragment pushed there: it is neither kept nor skipped to.
    Bytes farFragment = fragmentMessage(0x20, highest + 70000, 0, "x");
    fromA->onDataMessage(farFragment.data(), uint32_t(farFragment.size()));
    EXPECT_EQ(b.stream->ignoredJumps, 2u);
    EXPECT_EQ(b.stream->highestSeen(), highest);
    EXPECT_EQ(b.stream->fragmentCount(), records);

    // Our own encoding read back at the other end: a second stream that
    // b announces holds 5, 7 and 8.
    a.streamMode = -1;
    Bytes options = streamOptions("second");
    b.stream = nullptr;
    b.streamMode = 0;
    MulticastStream* second = b.group->onStreamAnnounced(options.data(), uint32_t(options.size()));
    ASSERT_NE(second, nullptr);
    for (uint64_t index : {5, 7, 8}) {
        Bytes fragment = fragmentMessage(0x20, index, 0, "f");
        EXPECT_EQ(b.stream->acceptFragmentMessage(fragment.data(), uint32_t(fragment.size()), nullptr), 0);
    }
    net.advance(1000);
    ASSERT_NE(a.stream, nullptr);
    StreamPeer* fromB = a.stream->peerOf(a.group->neighbors().begin()->second);
    ASSERT_NE(fromB, nullptr);
    EXPECT_EQ(heldRanges(fromB->theirHeld), (std::vector<std::pair<uint64_t, uint64_t>>{{5, 5}, {7, 8}}));
    // Not started, a member still fetches what it may relay: from the
    // index below the highest announced (the first alignment), after the
    // fetch period.
    net.advance(4000);
    EXPECT_EQ(heldRanges(a.stream->held()), (std::vector<std::pair<uint64_t, uint64_t>>{{7, 8}}));
    EXPECT_TRUE(a.streamMessages.empty());

    // The end of the stream reaches the receiver.
    publisher->endStream();
    net.advance(5000);
    EXPECT_EQ(b.streamEnds, std::vector<bool>{false});
}

// Two members that know each other by addresses of different families
// open a session each way (as players with IPv4 and IPv6 sockets may), and
// each side's link hears the other on a different one. A stream still
// flows: the publisher answers the receiver's control flow on that flow's
// own session, where its id names it.
TEST_F(OverlayTest, AStreamFlowsBetweenMembersLinkedOverTwoSessions) {
    Member& a = add();
    Member& b = add();
    a.host->addSecondAddress("[fd00::1]:1935");
    b.host->addSecondAddress("[fd00::2]:1935");
    // a knows b by its IPv4 address, b knows a by its IPv6 one.
    for (auto [m, to, address] :
         {std::make_tuple(&a, &b, &b.host->address()), std::make_tuple(&b, &a, &a.host->secondAddress())}) {
        Bytes id = to->peerId();
        const NetAddress* addresses[1] = {address};
        ASSERT_EQ(m->group->addPeer(id.data(), uint32_t(id.size()), addresses, 1, 0), 1);
    }
    ASSERT_TRUE(runUntilRing(60000));
    ASSERT_EQ(a.host->sessionsIn(RtmfpSession::kOpen), 2);
    GroupNeighbor* link = a.group->neighbors().begin()->second;
    GroupNeighbor* back = b.group->neighbors().begin()->second;
    // The crossing this case is about: a's link hears b on one session,
    // b's link hears a on the other.
    ASSERT_NE(link->controlIn()->session(), link->controlOut()->session());
    ASSERT_NE(back->controlIn()->session(), back->controlOut()->session());
    MulticastPublisher* publisher = a.group->publishStream(nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    for (uint8_t i = 0; i < 20; ++i) {
        Bytes bytes = message(100, i);
        ASSERT_TRUE(publisher->publish(bytes.data(), uint32_t(bytes.size())));
        net.advance(500);
    }
    net.advance(5000);
    ASSERT_NE(b.stream, nullptr);
    StreamPeer* fromA = b.stream->peerOf(back);
    ASSERT_NE(fromA, nullptr);
    EXPECT_NE(fromA->dataIn, nullptr);
    ASSERT_FALSE(b.streamMessages.empty());
    EXPECT_EQ(b.streamMessages.back().bytes, message(100, 19));
}

TEST_F(OverlayTest, APushLimitOfZeroPushesNothing) {
    for (int limit : {4, 0}) {
        SCOPED_TRACE(limit);
        makeGroup(2);
        ASSERT_TRUE(runUntilRing(60000));
        Member& a = *members[0];
        Member& b = *members[1];
        MulticastPublisher* publisher = a.group->publishStream(nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        publisher->setPushNeighborLimit(limit);
        // The receiver asks for one more push class every 2 s while
        // fragments come.
        for (int i = 0; i < 100; ++i) {
            Bytes bytes = message(100, uint8_t(i));
            ASSERT_TRUE(publisher->publish(bytes.data(), uint32_t(bytes.size())));
            net.advance(200);
        }
        net.advance(10000);
        ASSERT_NE(b.stream, nullptr);
        EXPECT_EQ(b.streamMessages.size(), 100u);
        if (limit == 0) {
            EXPECT_EQ(publisher->pushedToPeers.fragments, 0u);
            EXPECT_GE(b.stream->fetchedFromPeers.fragments, 99u);
        } else {
            EXPECT_GE(publisher->pushedToPeers.fragments, 30u);
            EXPECT_EQ(publisher->pushedToPeers.fragments, b.stream->pushedFromPeers.fragments);
        }
        members.clear();
    }
}

TEST_F(OverlayTest, ALossyStreamToEightMembersDeliversEveryMessageInItsWindow) {
    makeGroup(8);
    ASSERT_TRUE(runUntilRing(5 * 60 * 1000));
    std::mt19937 random(11);
    net.script = [&](const rtmfp::testing::Datagram&) {
        return random() % 100 < 5 ? InMemoryNetwork::kDrop : InMemoryNetwork::kDeliver;
    };
    Member& a = *members[0];
    MulticastPublisher* publisher = a.group->publishStream(nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    // 500 kbit/s: 1,250 bytes every 20 ms, for 20 s.
    constexpr int kMessages = 1000;
    std::vector<uint32_t> publishedAt;
    for (int i = 0; i < kMessages; ++i) {
        Bytes bytes = message(1250, uint8_t(i));
        bytes[0] = uint8_t(i >> 8), bytes[1] = uint8_t(i);
        publishedAt.push_back(a.host->instance()->now());
        ASSERT_TRUE(publisher->publish(bytes.data(), uint32_t(bytes.size())));
        net.advance(20);
    }
    net.advance(15000);
    net.script = nullptr;
    uint32_t window = publisher->windowDuration();
    for (size_t m = 1; m < members.size(); ++m) {
        SCOPED_TRACE(m);
        const auto& got = members[m]->streamMessages;
        ASSERT_FALSE(got.empty());
        // From the first message a member saw, every one, in order, each
        // within the window.
        int first = got[0].bytes[0] << 8 | got[0].bytes[1];
        EXPECT_LT(first, 200);
        EXPECT_EQ(got.size(), size_t(kMessages - first));
        uint32_t late = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            int number = got[i].bytes[0] << 8 | got[i].bytes[1];
            ASSERT_EQ(number, first + int(i));
            if (got[i].at - publishedAt[size_t(number)] > window) ++late;
        }
        EXPECT_EQ(late, 0u);
    }
}

} // namespace
} // namespace rtmfp::overlay

namespace rtmfp::overlay {
namespace {

TEST_F(OverlayTest, KeepalivesAdvanceTheIndicesAndSilenceEndsAStream) {
    makeGroup(2);
    ASSERT_TRUE(runUntilRing(60000));
    Member& a = *members[0];
    Member& b = *members[1];
    MulticastPublisher* publisher = a.group->publishStream(nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    publisher->setKeepalive(500, true);
    Bytes first = message(20, 1);
    ASSERT_TRUE(publisher->publish(first.data(), uint32_t(first.size())));
    net.advance(3000);
    Bytes second = message(20, 2);
    ASSERT_TRUE(publisher->publish(second.data(), uint32_t(second.size())));
    net.advance(3000);
    // Five or six keepalives in each silence of 3 s.
    uint64_t keepalives = 0;
    for (auto& entry : publisher->fragments()) keepalives += entry.second->flags == 0x22;
    EXPECT_GE(keepalives, 10u);
    EXPECT_GE(publisher->nextPublishIndex(), 13u);
    ASSERT_NE(b.stream, nullptr);
    // Only the two messages: the keepalives between them deliver nothing.
    ASSERT_EQ(b.streamMessages.size(), 2u);
    EXPECT_EQ(b.streamMessages[0].bytes, first);
    EXPECT_EQ(b.streamMessages[1].bytes, second);
    EXPECT_GT(b.streamMessages[1].firstIndex, 6u);
    EXPECT_TRUE(b.streamEnds.empty());
    publisher->setKeepalive(0, true);
    uint64_t next = publisher->nextPublishIndex();
    net.advance(3000);
    EXPECT_EQ(publisher->nextPublishIndex(), next);

    // A receiver whose publisher goes silent ends when its timeout passes.
    members.clear();
    Member& lone = add();
    Bytes options = streamOptions("quiet", {{4, 1000}});
    ASSERT_NE(lone.group->onStreamAnnounced(options.data(), uint32_t(options.size())), nullptr);
    Bytes fragment = fragmentMessage(0x20, 1, 0, "only");
    ASSERT_EQ(lone.stream->acceptFragmentMessage(fragment.data(), uint32_t(fragment.size()), nullptr), 0);
    net.advance(500);
    EXPECT_TRUE(lone.streamEnds.empty());
    net.advance(2000);
    EXPECT_EQ(lone.streamEnds, std::vector<bool>{true});
    EXPECT_FALSE(lone.stream->isDelivering());
}

} // namespace
} // namespace rtmfp::overlay
