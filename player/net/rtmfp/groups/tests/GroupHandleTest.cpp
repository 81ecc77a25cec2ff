// Groups of a connection and their handles, members on the in-memory
// network on a fake clock: joins sharing a group, authorizations by
// handle, the fresh password of option 13, the refusals of the handle's
// operations, the first-event replay, posting, routing and streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../p2p/tests/P2pOracle.h"
#include "../../../p2p/tests/P2pTestSupport.h"
#include "SpecifierText.h"
#include "player/net/p2p/Blob.h"
#include "player/net/p2p/NetAddress.h"
#include "player/net/p2p/WireCodings.h"
#include "player/net/p2p/crypto/AesCipher.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/FlowMetadataCodec.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/overlay/MulticastStream.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"

namespace rtmfp::groups {
namespace {

using Bytes = std::vector<uint8_t>;
using rtmfp::testing::InMemoryNetwork;
using rtmfp::testing::TestHost;

using text::hexOf;
using text::option;
using text::saltedHash;

// Routing, multicast, replication and posting; publishing needs "pw".
const std::string kGroup =
    "G:" + option(0) + option(1) + option(2) + option(3) + option(5, saltedHash("s", "pw"));

struct Events : GroupListener {
    std::vector<std::string> log;
    std::vector<Bytes> posts, streamMessages;
    void onNeighborConnect(GroupHandle*, void*, const std::string& address, const std::string& id) override {
        log.push_back("connect " + address + " " + id);
    }
    void onNeighborDisconnect(GroupHandle*, void*, const std::string& address, const std::string&) override {
        log.push_back("disconnect " + address);
    }
    void onPublishNotify(GroupHandle*, void*, const std::string& name) override {
        log.push_back("publish " + name);
    }
    void onUnpublishNotify(GroupHandle*, void*, const std::string& name) override {
        log.push_back("unpublish " + name);
    }
    void onStreamStart(GroupHandle*, void*) override { log.push_back("start"); }
    void onStreamMessage(GroupHandle*, void*, const uint8_t* bytes, uint32_t length, uint64_t,
                         uint32_t) override {
        log.push_back("message");
        streamMessages.emplace_back(bytes, bytes + length);
    }
    void onPostingNotify(GroupHandle*, void*, const uint8_t* bytes, uint32_t length) override {
        posts.emplace_back(bytes, bytes + length);
    }
    void onSendToNotify(GroupHandle*, void*, const std::string&, bool, const uint8_t*, uint32_t) override {
        log.push_back("sendto");
    }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& line : log) n += line.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

struct Node {
    Ref<RtmfpCryptoAdapter> crypto;
    std::unique_ptr<TestHost> host;
    Ref<GroupManager> groups;
    std::string peerIdText() const {
        uint32_t length = 0;
        const uint8_t* id = crypto->identity().peerIdBytes(&length);
        return hexOf(std::string(reinterpret_cast<const char*>(id), length));
    }
};

// The player's multicast sockets, recorded.
struct RecordingProvider : MulticastSocketProvider {
    struct Joined {
        std::string group, source;
        int index;
    };
    std::vector<Joined> joined;
    std::vector<int> left;
    struct Sent {
        std::string to;
        Bytes bytes;
        uint32_t at;
    };
    std::vector<Sent> sent;
    std::function<uint32_t()> clock;
    static std::string text(const NetAddress& address) {
        char buffer[NetAddress::kMaxTextLength + 1] = {};
        address.toText(buffer, 0);
        return buffer;
    }
    int join(GroupManager*, void*, const NetAddress& group, const NetAddress* source, int index) override {
        joined.push_back({text(group), source ? text(*source) : "", index});
        return 100 + index;
    }
    void leave(GroupManager*, void*, int socketId) override { left.push_back(socketId); }
    void send(GroupManager*, void*, const uint8_t* bytes, uint32_t length, const NetAddress& group) override {
        sent.push_back({text(group), Bytes(bytes, bytes + length), clock ? clock() : 0});
    }
};

// The plaintext of one of our datagrams (without its padding's meaning),
// read with the group's keys as the test derives them.
Bytes openDatagram(const std::string& specifier, const Bytes& datagram) {
    GroupSpecifierInfo info;
    GroupIdentity identity;
    Ref<RtmfpCryptoAdapter> crypto =
        Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
    EXPECT_TRUE(parseGroupSpecifier(specifier.c_str(), &info));
    EXPECT_TRUE(deriveGroupIdentity(specifier.c_str(), info, crypto, &identity));
    crypto.reset();
    Ref<AesCipher> aes = Ref<AesCipher>::adopt(new AesCipher);
    aes->setKey(identity.datagramKey, 0, 1);
    Bytes plain(datagram.size() - 8);
    uint8_t chaining[16] = {};
    aes->cbcDecrypt(chaining, datagram.data(), uint32_t(plain.size() / 16), plain.data());
    aes.reset();
    return plain;
}

bool holds(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

class GroupHandleTest : public rtmfp::testing::LibraryFixture {
protected:
    void TearDown() override {
        for (auto& node : nodes) {
            node->groups->closeAllGroups();
            node->groups.reset();
            node->host.reset();
            node->crypto.reset();
        }
        nodes.clear();
        // The log holds the datagrams' addresses.
        net.sent.clear();
        rtmfp::testing::LibraryFixture::TearDown();
    }
    Node& add() {
        auto node = std::make_unique<Node>();
        node->crypto = Ref<RtmfpCryptoAdapter>::adopt(new RtmfpCryptoAdapter(1, nullptr, nullptr));
        node->crypto->preferredGroup = 2;
        std::string address = "10.0.3." + std::to_string(nodes.size() + 1) + ":1935";
        node->host = std::make_unique<TestHost>(net, address.c_str(), node->crypto);
        node->groups = Ref<GroupManager>::adopt(new GroupManager(node->host->instance()));
        nodes.push_back(std::move(node));
        return *nodes.back();
    }
    void closeAll() {
        for (auto& node : nodes) node->groups->closeAllGroups();
    }
    // A multicast socket provider that lives until the groups are closed,
    // even when a failed assertion ends the test early.
    RecordingProvider& recordingProvider() { return providers.emplace_back(); }
    std::deque<RecordingProvider> providers;
    // The handle's core told about the first node.
    void hint(GroupHandle* handle, const Node& to) {
        uint32_t length = 0;
        const uint8_t* id = to.crypto->identity().peerIdBytes(&length);
        const NetAddress* addresses[1] = {&to.host->address()};
        ASSERT_EQ(handle->group()->core()->addPeer(id, length, addresses, 1, 0), 1);
    }
    InMemoryNetwork net;
    std::vector<std::unique_ptr<Node>> nodes;
};

TEST_F(GroupHandleTest, JoinsShareAGroupWithTheirOwnAuthorizations) {
    Node& node = add();
    Events events;
    GroupHandle* first = node.groups->joinGroup(kGroup.c_str(), nullptr, &events);
    GroupHandle* second = node.groups->joinGroup(kGroup.c_str(), nullptr, &events);
    // The same definition with a password after the marker.
    GroupHandle* publisher =
        node.groups->joinGroup((kGroup + "00" + option(21, "pw")).c_str(), nullptr, &events);
    ASSERT_TRUE(first && second && publisher);
    EXPECT_EQ(node.groups->groupCount(), 1u);
    EXPECT_EQ(first->group(), second->group());
    EXPECT_EQ(first->group(), publisher->group());
    EXPECT_EQ(first->publishStream("live"), 0);
    EXPECT_EQ(publisher->publishStream("live"), 1);
    EXPECT_EQ(first->playStream(nullptr), 1);
    EXPECT_EQ(first->playedStream(), nullptr);
    EXPECT_EQ(node.groups->joinGroup("G:01zz", nullptr, &events), nullptr);
    EXPECT_EQ(node.groups->groupCount(), 1u);
    first->closeHandle();
    second->closeHandle();
    EXPECT_EQ(node.groups->groupCount(), 1u);
    publisher->closeHandle();
    EXPECT_EQ(node.groups->groupCount(), 0u);
    // Not a multicast group: nothing to play.
    GroupHandle* routing = node.groups->joinGroup(("G:" + option(0)).c_str(), nullptr, &events);
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->playStream("live"), 0);
}

TEST_F(GroupHandleTest, OptionThirteenGivesEachNewCoreItsOwnPassword) {
    Node& node = add();
    Events events;
    std::string text = "G:" + option(0) + option(13);
    std::vector<std::string> passwords;
    for (int i = 0; i < 2; ++i) {
        GroupHandle* handle = node.groups->joinGroup(text.c_str(), nullptr, &events);
        ASSERT_NE(handle, nullptr);
        const Blob* key = handle->group()->core()->authKey();
        ASSERT_NE(key, nullptr);
        passwords.emplace_back(reinterpret_cast<const char*>(key->bytes()), key->length());
        // A second join of the same text keeps the group and its core.
        GroupHandle* again = node.groups->joinGroup(text.c_str(), nullptr, &events);
        ASSERT_EQ(again->group(), handle->group());
        again->closeHandle();
        handle->closeHandle();
    }
    for (const std::string& password : passwords) {
        EXPECT_EQ(password.size(), text.size() + 64);
        EXPECT_EQ(password.compare(0, text.size(), text), 0);
    }
    EXPECT_NE(passwords[0], passwords[1]);
}

TEST_F(GroupHandleTest, SendToNearestChecksItsTexts) {
    Node& node = add();
    Events events;
    GroupHandle* handle = node.groups->joinGroup(kGroup.c_str(), nullptr, &events);
    ASSERT_NE(handle, nullptr);
    const uint8_t message[] = {1, 2, 3};
    std::string sixtyFour(64, 'a');
    struct Case {
        std::string address;
        const char* start;
        const char* end;
        bool refused;
    } cases[] = {
        {sixtyFour, "00", nullptr, true},
        {sixtyFour, nullptr, "ff", true},
        {sixtyFour + "123456", nullptr, nullptr, false}, // 70 digits: the first 64
        {std::string(63, 'a') + "g", nullptr, nullptr, true},
        {std::string(64, 'a') + "g", nullptr, nullptr, false},
        {"", nullptr, nullptr, false},
        {sixtyFour, "00", "FF", false},
        {sixtyFour, "0x", "ff", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address);
        int result = handle->sendToNearest(message, 3, test.address.c_str(), test.start, test.end);
        EXPECT_EQ(result == -2, test.refused) << result;
    }
    UInt256 parsed;
    ASSERT_TRUE(parseGroupAddress((std::string(62, '0') + "1F").c_str(), &parsed));
    EXPECT_EQ(groupAddressText(parsed), std::string(62, '0') + "1f");
    // Without routing, refused whatever the texts.
    GroupHandle* noRouting = node.groups->joinGroup(("G:" + option(3)).c_str(), nullptr, &events);
    EXPECT_EQ(noRouting->sendToNearest(message, 3, sixtyFour.c_str(), nullptr, nullptr), -2);
    EXPECT_EQ(noRouting->sendToNeighbors(message, 3, 2), -2);
    EXPECT_EQ(noRouting->updateHaveObjects(0, 9, true), 0);
    EXPECT_EQ(handle->updateHaveObjects(0, 9, true), 1);
    EXPECT_EQ(handle->group()->core()->haveSet().valueCount(), 10u);
    EXPECT_EQ(handle->updateHaveObjects(5, 9, false), 1);
    EXPECT_EQ(handle->group()->core()->haveSet().valueCount(), 5u);
    // A peer id gives the ring address the core gives it.
    UInt256 address;
    ASSERT_EQ(handle->convertPeerIdToGroupAddress(node.peerIdText().c_str(), &address), 1);
    EXPECT_TRUE(UInt256::equals(address, handle->group()->core()->localRingAddress()));
    EXPECT_EQ(handle->convertPeerIdToGroupAddress("abc", &address), 0);
    // Hints go through the server: none here.
    EXPECT_EQ(handle->addPeerHint(node.peerIdText().c_str(), true), 0);
    EXPECT_EQ(handle->addPeerHint("zz", false), 0);
}

TEST_F(GroupHandleTest, ThreeMembersTellTheirHandles) {
    std::vector<Events> events(4);
    std::vector<GroupHandle*> handles;
    for (int i = 0; i < 3; ++i) {
        Node& node = add();
        handles.push_back(node.groups->joinGroup(kGroup.c_str(), nullptr, &events[size_t(i)]));
        ASSERT_NE(handles.back(), nullptr);
        if (i > 0) hint(handles.back(), *nodes[0]);
    }
    net.advance(60000);
    for (GroupHandle* handle : handles) ASSERT_EQ(handle->group()->core()->neighborCount(), 2);
    // A handle joined now hears the two neighbours once, from the replay.
    GroupHandle* late = nodes[0]->groups->joinGroup(kGroup.c_str(), nullptr, &events[3]);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(events[3].log.empty());
    net.advance(10);
    EXPECT_EQ(events[3].count("connect "), 2u);
    EXPECT_EQ(events[0].count("connect "), 2u);
    for (const std::string& line : events[3].log) EXPECT_EQ(line.size(), 8 + 64 + 1 + 64) << line;

    // A long post reaches every handle of the others once.
    Bytes longPost(16385, 0x42);
    EXPECT_EQ(handles[0]->postToGroup(longPost.data(), uint32_t(longPost.size()), false), 1);
    net.advance(5000);
    for (int i : {1, 2}) {
        ASSERT_EQ(events[size_t(i)].posts.size(), 1u) << i;
        EXPECT_EQ(events[size_t(i)].posts[0], longPost);
    }
    EXPECT_TRUE(events[0].posts.empty());

    // A disconnect of a neighbour the group never listed is still told.
    UInt256 nowhere;
    parseGroupAddress(std::string(64, 'e').c_str(), &nowhere);
    handles[1]->group()->onNeighborDisconnected(nullptr, nullptr, nowhere, nullptr);
    EXPECT_EQ(events[1].count("disconnect " + std::string(64, 'e')), 1u);

    // Routed to all neighbours: every other handle hears it.
    const uint8_t routed[] = {7};
    EXPECT_EQ(handles[0]->sendToNeighbors(routed, 1, 2), 0);
    net.advance(1000);
    EXPECT_EQ(events[1].count("sendto"), 1u);
    EXPECT_EQ(events[2].count("sendto"), 1u);

    // To the nearest of member 2's own address: straight there without a
    // range, and by way of member 1 (which takes what is nearest to it, and
    // tells its handles as any member does) when the range holds member 1
    // alone.
    handles[1]->group()->core()->setReceiveMode(overlay::RtmfpGroup::kNearest);
    net.advance(1000);
    const std::string two = groupAddressText(handles[2]->group()->core()->localRingAddress());
    const std::string one = groupAddressText(handles[1]->group()->core()->localRingAddress());
    EXPECT_EQ(handles[0]->sendToNearest(routed, 1, two.c_str(), nullptr, nullptr), 0);
    net.advance(1000);
    EXPECT_EQ(events[1].count("sendto"), 1u);
    EXPECT_EQ(events[2].count("sendto"), 2u);
    EXPECT_EQ(handles[0]->sendToNearest(routed, 1, two.c_str(), one.c_str(), one.c_str()), 0);
    net.advance(1000);
    EXPECT_EQ(events[1].count("sendto"), 2u);
    EXPECT_EQ(events[2].count("sendto"), 2u);

    // A stream by name: the player's handle starts, then takes messages.
    GroupHandle* publisher =
        nodes[0]->groups->joinGroup((kGroup + "00" + option(21, "pw")).c_str(), nullptr, &events[0]);
    ASSERT_EQ(handles[1]->playStream("live"), 1);
    ASSERT_EQ(publisher->publishStream("live"), 1);
    for (int i = 0; i < 20; ++i) {
        const uint8_t data[] = {uint8_t(i)};
        EXPECT_EQ(publisher->writeToStream(data, 1), 1);
        net.advance(100);
    }
    net.advance(5000);
    EXPECT_EQ(events[1].count("publish live"), 1u);
    ASSERT_GE(events[1].streamMessages.size(), 15u);
    size_t start = 0;
    while (start < events[1].log.size() && events[1].log[start] != "start") ++start;
    ASSERT_LT(start + 1, events[1].log.size());
    EXPECT_EQ(events[1].log[start + 1], "message");
    EXPECT_EQ(events[1].count("start"), 1u);
    EXPECT_EQ(events[1].streamMessages.back(), Bytes{19});
    EXPECT_TRUE(events[2].streamMessages.empty());
    closeAll(); // before the listeners go
}

TEST_F(GroupHandleTest, TwoStreamsOfOneNameArePublishedAndUnpublishedOnce) {
    std::vector<Events> events(3);
    std::vector<GroupHandle*> handles;
    const std::string publishing = kGroup + "00" + option(21, "pw");
    for (int i = 0; i < 3; ++i) {
        Node& node = add();
        handles.push_back(
            node.groups->joinGroup((i < 2 ? publishing : kGroup).c_str(), nullptr, &events[size_t(i)]));
        ASSERT_NE(handles.back(), nullptr);
        if (i > 0) hint(handles.back(), *nodes[0]);
    }
    net.advance(60000);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(handles[size_t(i)]->publishStream("live"), 1);
    for (int step = 0; step < 10; ++step) {
        const uint8_t data[] = {uint8_t(step)};
        for (int i = 0; i < 2; ++i) handles[size_t(i)]->writeToStream(data, 1);
        net.advance(200);
    }
    ASSERT_EQ(handles[2]->group()->streamsByName().at("live").size(), 2u);
    EXPECT_EQ(events[2].count("publish live"), 1u);
    // The first goes: the name stays.
    handles[0]->stopPublishing();
    net.advance(5000);
    EXPECT_EQ(handles[2]->group()->streamsByName().at("live").size(), 1u);
    EXPECT_EQ(events[2].count("unpublish live"), 0u);
    handles[1]->stopPublishing();
    net.advance(5000);
    EXPECT_EQ(handles[2]->group()->streamsByName().count("live"), 0u);
    EXPECT_EQ(events[2].count("unpublish live"), 1u);
    // Postings: every handle told, passed on below 16,385 bytes only.
    Bytes post(16385, 1);
    EXPECT_FALSE(handles[2]->group()->onPosting(nullptr, nullptr, post.data(), uint32_t(post.size())));
    EXPECT_TRUE(handles[2]->group()->onPosting(nullptr, nullptr, post.data(), 16384));
    EXPECT_EQ(events[2].posts.size(), 2u);
    closeAll();
}

TEST_F(GroupHandleTest, ANamelessStreamIsRefusedAndAPublishedOneOutlastsSilence) {
    std::vector<Events> events(2);
    Node& a = add();
    Node& b = add();
    GroupHandle* publisher =
        a.groups->joinGroup((kGroup + "00" + option(21, "pw")).c_str(), nullptr, &events[0]);
    GroupHandle* player = b.groups->joinGroup(kGroup.c_str(), nullptr, &events[1]);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(player, nullptr);
    hint(player, a);
    net.advance(30000);
    ASSERT_EQ(player->group()->core()->neighborCount(), 1);
    // Past the handle (which needs a name): a stream without a description.
    overlay::MulticastPublisher* nameless =
        publisher->group()->core()->publishStream(nullptr, 0, nullptr, nullptr);
    ASSERT_NE(nameless, nullptr);
    ASSERT_EQ(player->playStream("live"), 1);
    ASSERT_EQ(publisher->publishStream("live"), 1);
    overlay::MulticastStream* live = publisher->currentStream();
    for (int i = 0; i < 5; ++i) {
        const uint8_t data[] = {uint8_t(i)};
        ASSERT_TRUE(nameless->publish(data, 1));
        publisher->writeToStream(data, 1);
        net.advance(200);
    }
    net.advance(3000);
    overlay::RtmfpGroup* core = player->group()->core();
    overlay::MulticastStream* refused = core->findStream(nameless->streamKey());
    EXPECT_TRUE(refused == nullptr || refused->isClosed());
    EXPECT_EQ(player->group()->streamsByName().size(), 1u);
    EXPECT_EQ(events[1].count("publish"), 1u);
    EXPECT_EQ(events[1].count("publish live"), 1u);
    overlay::MulticastStream* played = player->playedStream();
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->streamTimeout(), GroupHandle::kPublishAvailabilityMs);

    // Three minutes of silence, longer than a receiver's usual limit: the
    // publisher's keepalives go out and the stream stays.
    const uint64_t before = static_cast<overlay::MulticastPublisher*>(live)->nextPublishIndex();
    net.advance(180000);
    EXPECT_EQ(static_cast<overlay::MulticastPublisher*>(live)->nextPublishIndex(), before + 3);
    EXPECT_EQ(events[1].count("unpublish"), 0u);
    EXPECT_EQ(player->playedStream(), played);
    EXPECT_FALSE(played->isClosed());
    nameless->endStream();
    closeAll();
}

TEST_F(GroupHandleTest, StreamKeysOfTheSpecifierBecomeStreamRecordsAfterTheJoin) {
    Events events;
    Node& node = add();
    const std::string key(32, '\x5a'), other(32, '\x33');
    std::string text = "G:" + option(0) + option(1) + option(33, key) + option(33, other);
    GroupHandle* handle = node.groups->joinGroup(text.c_str(), nullptr, &events);
    ASSERT_NE(handle, nullptr);
    overlay::RtmfpGroup* core = handle->group()->core();
    // Handed to the core from a 0 ms timer, not within the join.
    EXPECT_EQ(core->findStream(key), nullptr);
    EXPECT_EQ(handle->group()->queuedStreamKeys(), 2u);
    // A second join of the group queues nothing again.
    ASSERT_NE(node.groups->joinGroup(text.c_str(), nullptr, &events), nullptr);
    net.advance(1);
    EXPECT_EQ(handle->group()->queuedStreamKeys(), 0u);
    EXPECT_EQ(core->streams().size(), 2u);
    for (const std::string& k : {key, other}) {
        auto* record = static_cast<overlay::MulticastReceiver*>(core->findStream(k));
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->isPublisher());
        EXPECT_TRUE(record->awaitsOptions());
        // However long it is silent, it stays.
        EXPECT_EQ(record->streamTimeout(), 0u);
    }
    // No name yet: no handle hears of them.
    EXPECT_EQ(events.count("publish"), 0u);
    EXPECT_TRUE(handle->group()->streamsByName().empty());

    // A group closed before its timer hands nothing over.
    Node& late = add();
    GroupHandle* closing = late.groups->joinGroup(text.c_str(), nullptr, &events);
    ASSERT_NE(closing, nullptr);
    overlay::RtmfpGroup* closingCore = closing->group()->core();
    Ref<overlay::RtmfpGroup> keepCore(closingCore);
    late.groups->closeAllGroups();
    net.advance(1);
    EXPECT_TRUE(closingCore->streams().empty());
    closeAll();
}

TEST_F(GroupHandleTest, AStreamLookedUpByKeyRelaysThenTakesItsNameFromANeighbour) {
    std::vector<Events> events(2);
    Node& a = add();
    Node& b = add();
    GroupHandle* publisher =
        a.groups->joinGroup((kGroup + "00" + option(21, "pw")).c_str(), nullptr, &events[0]);
    GroupHandle* player = b.groups->joinGroup(kGroup.c_str(), nullptr, &events[1]);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(publisher->publishStream("live"), 1);
    const std::string key = publisher->currentStream()->streamKey();
    overlay::RtmfpGroup* core = player->group()->core();
    EXPECT_EQ(core->lookupStreamByKey(nullptr, 0), nullptr);
    overlay::MulticastStream* record =
        core->lookupStreamByKey(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(core->lookupStreamByKey(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size())),
              record);
    net.advance(10);
    EXPECT_EQ(events[1].count("publish"), 0u);
    ASSERT_EQ(player->playStream("live"), 1);
    // The two meet: the publisher's options name the stream the record
    // was made for, and the same record carries it to the handle.
    hint(player, a);
    for (int i = 0; i < 30; ++i) {
        const uint8_t data[] = {uint8_t(i)};
        publisher->writeToStream(data, 1);
        net.advance(200);
    }
    net.advance(3000);
    EXPECT_EQ(core->findStream(key), record);
    EXPECT_FALSE(static_cast<overlay::MulticastReceiver*>(record)->awaitsOptions());
    EXPECT_EQ(events[1].count("publish live"), 1u);
    EXPECT_EQ(events[1].count("start"), 1u);
    ASSERT_FALSE(events[1].streamMessages.empty());
    EXPECT_EQ(events[1].streamMessages.back(), Bytes{29});
    EXPECT_GT(record->peers().size(), 0u);
    closeAll();
}

// Routing, multicast, member updates; one IPv4 multicast address
// (239.1.2.3:2000).
const std::string kLanGroup =
    "G:" + option(0) + option(1) + option(27) + option(10, std::string("\xef\x01\x02\x03\x07\xd0", 6));

TEST_F(GroupHandleTest, GroupDatagramsAgreeWithPython) {
    Events events;
    Node& node = add();
    RecordingProvider& provider = recordingProvider();
    node.groups->setMulticastSocketProvider(&provider, nullptr);
    GroupHandle* handle = node.groups->joinGroup(kLanGroup.c_str(), nullptr, &events);
    ASSERT_NE(handle, nullptr);
    Group* group = handle->group();
    ASSERT_EQ(provider.joined.size(), 1u);
    EXPECT_EQ(provider.joined[0].group, "239.1.2.3:2000");
    EXPECT_EQ(provider.joined[0].source, "");
    EXPECT_GT(provider.joined[0].index, 0);
    GroupSpecifierInfo info;
    ASSERT_TRUE(parseGroupSpecifier(kLanGroup.c_str(), &info));
    const std::string prefix = kLanGroup.substr(0, info.hashedLength);

    // Ours, opened by Python: "open PREFIX DATAGRAM" prints the plaintext
    // after checking the 8-byte MAC; "seal PREFIX PLAINTEXT" makes one.
    const std::string other(32, '\x77');
    const std::string announce = std::string("\x21\x1a") + other;
    std::vector<std::string> plaintexts = {"", std::string("\x01\x2a", 2), announce,
                                           std::string(100, '\x00')};
    std::vector<std::string> input, wanted;
    for (const std::string& plain : plaintexts) {
        uint32_t length =
            group->sealDatagram(reinterpret_cast<const uint8_t*>(plain.data()), uint32_t(plain.size()));
        ASSERT_EQ(length, (plain.size() + 15) / 16 * 16 + 8);
        std::string sealed(reinterpret_cast<const char*>(group->datagramBuffer()), length);
        input.push_back("open " + hexOf(prefix) + " " + hexOf(sealed));
        std::string padded = plain;
        padded.resize((plain.size() + 15) / 16 * 16, '\0');
        wanted.push_back(hexOf(padded));
    }
    input.push_back("seal " + hexOf(prefix) + " " + hexOf(announce));
    std::vector<std::string> theirs = rtmfp::testing::pythonAnswers(
        "import hashlib, hmac, sys\n"
        "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
        "for line in sys.stdin:\n"
        "    what, prefix, data = line.split() + [\"\"] * (3 - len(line.split()))\n"
        "    prefix, data = bytes.fromhex(prefix), bytes.fromhex(data)\n"
        "    key = hashlib.sha256(prefix).digest()[:16]\n"
        "    if what == \"open\":\n"
        "        body, mac = data[:-8], data[-8:]\n"
        "        if hmac.new(prefix, body, hashlib.sha256).digest()[:8] != mac: print(\"bad\"); continue\n"
        "        d = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).decryptor()\n"
        "        print((d.update(body) + d.finalize()).hex() or \"-\")\n"
        "    else:\n"
        "        data += bytes(-len(data) % 16)\n"
        "        e = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).encryptor()\n"
        "        body = e.update(data) + e.finalize()\n"
        "        print((body + hmac.new(prefix, body, hashlib.sha256).digest()[:8]).hex())\n",
        input);
    NIMBRA_REQUIRE_PEER(!theirs.empty(), "cryptography of " + nimbra::test::python3());
    ASSERT_EQ(theirs.size(), input.size());
    for (size_t i = 0; i < plaintexts.size(); ++i)
        EXPECT_EQ(theirs[i], wanted[i].empty() ? "-" : wanted[i]) << i;

    // Python's announcement is taken here: the member it names is learned.
    Bytes made;
    for (size_t i = 0; i + 1 < theirs.back().size(); i += 2)
        made.push_back(uint8_t(std::stoi(theirs.back().substr(i, 2), nullptr, 16)));
    Ref<NetAddress> from = Ref<NetAddress>::adopt(new NetAddress);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_port = htons(1935);
    source.sin_addr.s_addr = htonl(0x0a000309);
    from->setSockaddr(reinterpret_cast<const sockaddr*>(&source));
    size_t members = group->core()->members().size();
    node.groups->receiveLanDatagram(made.data(), uint32_t(made.size()), *from, provider.joined[0].index);
    EXPECT_EQ(group->datagramsTaken(), 1u);
    EXPECT_EQ(group->learnedPeers(), 1u);
    EXPECT_EQ(group->core()->members().size(), members + 1);
    // An index nobody registered is dropped.
    node.groups->receiveLanDatagram(made.data(), uint32_t(made.size()), *from, 999);
    EXPECT_EQ(group->datagramsTaken(), 1u);
    closeAll();
    // Leaving at close: the provider's socket goes.
    EXPECT_EQ(provider.left, std::vector<int>{100 + provider.joined[0].index});
}

TEST_F(GroupHandleTest, GroupDatagramsOfBadLengthsOrAChangedByteAreDroppedUnread) {
    Events events;
    Node& node = add();
    RecordingProvider& provider = recordingProvider();
    node.groups->setMulticastSocketProvider(&provider, nullptr);
    GroupHandle* handle = node.groups->joinGroup(kLanGroup.c_str(), nullptr, &events);
    ASSERT_NE(handle, nullptr);
    Group* group = handle->group();
    Ref<NetAddress> from = Ref<NetAddress>::adopt(new NetAddress);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_port = htons(1935);
    source.sin_addr.s_addr = htonl(0x0a000309);
    from->setSockaddr(reinterpret_cast<const sockaddr*>(&source));
    // 8 bytes: an empty ciphertext behind a valid MAC, no options.
    ASSERT_EQ(group->sealDatagram(nullptr, 0), 8u);
    Bytes empty(group->datagramBuffer(), group->datagramBuffer() + 8);
    group->receiveDatagram(empty.data(), 8, *from);
    EXPECT_EQ(group->datagramsTaken(), 1u);
    // Lengths that cannot be one, whatever they hold.
    for (uint32_t length : {0u, 7u, 9u, 16u, 23u, 8u + 17u, 8u + 31u, 8193u}) {
        Bytes bytes(length, 0x41);
        group->receiveDatagram(bytes.data(), length, *from);
        EXPECT_EQ(group->datagramsTaken(), 1u) << length;
    }
    // One changed byte: the MAC fails and nothing is decrypted (the
    // group's buffer keeps what it held).
    const std::string announce = std::string("\x21\x1a") + std::string(32, '\x66');
    uint32_t length =
        group->sealDatagram(reinterpret_cast<const uint8_t*>(announce.data()), uint32_t(announce.size()));
    Bytes sealed(group->datagramBuffer(), group->datagramBuffer() + length);
    Bytes before(group->datagramBuffer(), group->datagramBuffer() + Group::kDatagramLimit);
    for (size_t at : {size_t(0), size_t(17), sealed.size() - 1}) {
        Bytes changed = sealed;
        changed[at] ^= 0x01;
        group->receiveDatagram(changed.data(), uint32_t(changed.size()), *from);
        EXPECT_EQ(group->datagramsTaken(), 1u) << at;
        EXPECT_EQ(Bytes(group->datagramBuffer(), group->datagramBuffer() + Group::kDatagramLimit), before);
    }
    EXPECT_EQ(group->learnedPeers(), 0u);
    group->receiveDatagram(sealed.data(), uint32_t(sealed.size()), *from);
    EXPECT_EQ(group->learnedPeers(), 1u);

    // Forged announcements from one source: ten a second are taken.
    for (int i = 0; i < 30; ++i) {
        std::string forged = std::string("\x21\x1a") + std::string(31, '\x10') + char(i);
        length =
            group->sealDatagram(reinterpret_cast<const uint8_t*>(forged.data()), uint32_t(forged.size()));
        Bytes bytes(group->datagramBuffer(), group->datagramBuffer() + length);
        group->receiveDatagram(bytes.data(), length, *from);
    }
    EXPECT_EQ(group->droppedAnnouncements(), 21u);
    net.advance(1000);
    group->receiveDatagram(sealed.data(), uint32_t(sealed.size()), *from);
    EXPECT_EQ(group->droppedAnnouncements(), 21u);
    closeAll();
}

TEST_F(GroupHandleTest, AnnouncementsFollowTheirScheduleOnTheFakeClock) {
    std::vector<Events> events(2);
    Node& a = add();
    Node& b = add();
    RecordingProvider& fromA = recordingProvider();
    RecordingProvider& fromB = recordingProvider();
    for (RecordingProvider* p : {&fromA, &fromB}) p->clock = [&] { return a.host->instance()->now(); };
    a.groups->setMulticastSocketProvider(&fromA, nullptr);
    b.groups->setMulticastSocketProvider(&fromB, nullptr);
    // b has a second address with a source: it only receives there.
    GroupHandle* hb = b.groups->joinGroup(kLanGroup.c_str(), nullptr, &events[1]);
    ASSERT_NE(hb, nullptr);
    std::vector<MulticastAddressEntry> more(2);
    more[0].address = std::string("\xef\x01\x02\x03", 4);
    more[0].port = 2000;
    more[1].address = std::string("\xe8\x01\x01\x01", 4);
    more[1].port = 2000;
    more[1].source = std::string("\x0a\x00\x03\x01", 4);
    hb->group()->addMulticastAddresses(more);
    // The same entry twice is kept once; the one with a source is another.
    EXPECT_EQ(hb->group()->multicastAddresses().size(), 2u);
    ASSERT_EQ(fromB.joined.size(), 2u);
    EXPECT_EQ(fromB.joined[1].source, "10.0.3.1:0");
    // b's two quick announcements, then it is idle.
    net.advance(40000);
    for (const auto& sent : fromB.sent) EXPECT_EQ(sent.to, "239.1.2.3:2000");
    ASSERT_GE(fromB.sent.size(), 3u);
    EXPECT_EQ(hb->group()->announceCounter(), 0);

    // a joins: its first within 20–79 ms, the second a second later, both
    // with the joined mark, then one every 25–30 s without it.
    uint32_t joined = a.host->instance()->now();
    GroupHandle* ha = a.groups->joinGroup(kLanGroup.c_str(), nullptr, &events[0]);
    ASSERT_NE(ha, nullptr);
    // The third is due by 79 + 1,000 + 29,999 ms.
    net.advance(31100);
    ASSERT_GE(fromA.sent.size(), 3u);
    const Bytes joinedMark = {0x01, 0x2a};
    uint32_t id = 0;
    const uint8_t* idBytes = a.crypto->identity().peerIdBytes(&id);
    Bytes announceA = {0x21, 0x1a};
    announceA.insert(announceA.end(), idBytes, idBytes + id);
    EXPECT_GE(fromA.sent[0].at - joined, 20u);
    EXPECT_LT(fromA.sent[0].at - joined, 80u);
    EXPECT_EQ(fromA.sent[1].at - fromA.sent[0].at, 1000u);
    EXPECT_GE(fromA.sent[2].at - fromA.sent[1].at, 25000u);
    EXPECT_LT(fromA.sent[2].at - fromA.sent[1].at, 30000u);
    for (int i = 0; i < 3; ++i) {
        Bytes plain = openDatagram(kLanGroup, fromA.sent[size_t(i)].bytes);
        EXPECT_TRUE(holds(plain, announceA)) << i;
        EXPECT_EQ(holds(plain, joinedMark), i < 2) << i;
    }

    // Idle b hears a joining member: its next announcement moves to
    // 125–499 ms and it lets the next five pass before postponing again.
    Ref<NetAddress> from = Ref<NetAddress>::adopt(new NetAddress);
    from->assign(&a.host->address());
    Group* g = hb->group();
    uint32_t now = b.host->instance()->now();
    g->receiveDatagram(fromA.sent[0].bytes.data(), uint32_t(fromA.sent[0].bytes.size()), *from);
    uint32_t deadline = g->announceTimer()->deadline();
    EXPECT_GE(deadline - now, 125u);
    EXPECT_LT(deadline - now, 500u);
    EXPECT_EQ(g->suppressionCounter(), 5);
    for (int i = 0; i < 5; ++i) {
        const Bytes& plain = fromA.sent[2].bytes;
        g->receiveDatagram(plain.data(), uint32_t(plain.size()), *from);
        EXPECT_EQ(g->announceTimer()->deadline(), deadline) << i;
    }
    EXPECT_EQ(g->suppressionCounter(), 0);
    g->receiveDatagram(fromA.sent[2].bytes.data(), uint32_t(fromA.sent[2].bytes.size()), *from);
    EXPECT_GE(g->announceTimer()->deadline() - now, 15000u);
    EXPECT_LT(g->announceTimer()->deadline() - now, 30000u);

    // Our own announcement read back registers nothing and suppresses
    // nothing.
    Group* own = ha->group();
    uint32_t learned = own->learnedPeers(), ownDeadline = own->announceTimer()->deadline();
    own->receiveDatagram(fromA.sent[0].bytes.data(), uint32_t(fromA.sent[0].bytes.size()), *from);
    EXPECT_EQ(own->ownAnnouncementsSeen(), 1u);
    EXPECT_EQ(own->learnedPeers(), learned);
    EXPECT_EQ(own->suppressionCounter(), 0);
    EXPECT_EQ(own->announceTimer()->deadline(), ownDeadline);
    closeAll();
}

TEST_F(GroupHandleTest, AServerFeedsAStreamOnADataFlowAndHearsItsFeeder) {
    std::vector<Events> events(2);
    Node& a = add();
    Node& b = add();
    Node& server = add();
    // Multicast and the server channel; b has a session to its server.
    const std::string text = "G:" + option(1) + option(12);
    Ref<RtmfpSendFlow> toServer = Ref<RtmfpSendFlow>::adopt(b.host->openFlow(*server.host));
    ASSERT_NE(toServer, nullptr);
    const uint8_t hello = 0;
    toServer->write(&hello, 1);
    net.settle();
    b.groups->setServerFlow(toServer, nullptr);
    GroupHandle* publisher = a.groups->joinGroup(text.c_str(), nullptr, &events[0]);
    GroupHandle* player = b.groups->joinGroup(text.c_str(), nullptr, &events[1]);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->group()->serverChannel(), nullptr);
    hint(publisher, b);
    net.advance(30000);
    ASSERT_EQ(player->playStream("live"), 1);
    ASSERT_EQ(publisher->publishStream("live"), 1);
    for (int i = 0; i < 10; ++i) {
        const uint8_t data[] = {uint8_t(i)};
        publisher->writeToStream(data, 1);
        net.advance(100);
    }
    net.advance(3000);
    overlay::MulticastStream* stream = player->playedStream();
    ASSERT_NE(stream, nullptr);
    const std::string key = publisher->currentStream()->streamKey();
    Group* group = player->group();

    // The server answers the group's channel with a stream data flow whose
    // first message is the stream's key.
    RtmfpRecvFlow* channel = nullptr;
    for (RtmfpRecvFlow* flow : server.host->incoming)
        if (flow->metadata() && flow->metadata()->kind() == FlowMetadata::kGroupControl) channel = flow;
    ASSERT_NE(channel, nullptr);
    auto feed = [&]() {
        Ref<FlowMetadata> metadata = Ref<FlowMetadata>::adopt(FlowMetadataCodec::makeEmptyMetadata());
        FlowMetadataCodec::setKind(metadata, FlowMetadata::kFeedData);
        RtmfpSendFlow* flow =
            server.host->instance()->openFlowOnSession(channel->session(), metadata, 65536, 1, nullptr);
        metadata.reset();
        EXPECT_NE(flow, nullptr);
        flow->setReturnFlow(channel);
        flow->write(reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()));
        return flow;
    };
    Ref<RtmfpSendFlow> data = Ref<RtmfpSendFlow>::adopt(feed());
    net.advance(500);
    EXPECT_EQ(group->pendingDataFlows(), 0u);
    StreamFeeder* feeder = group->feederOf(stream);
    ASSERT_NE(feeder, nullptr);
    // A second data flow for the stream is closed at once.
    Ref<RtmfpSendFlow> second = Ref<RtmfpSendFlow>::adopt(feed());
    net.advance(500);
    EXPECT_EQ(group->feederOf(stream), feeder);
    EXPECT_FALSE(second->isOpen());

    // Fragment messages: a new one is taken without an answer, one the
    // stream holds is answered with its index (45).
    auto fragment = [&](uint64_t index, uint8_t value) {
        Bytes message = {uint8_t(StreamFeeder::kFragment), overlay::MulticastStream::kFirst};
        uint8_t vlu[kMaxVluLength];
        message.insert(message.end(), vlu, vlu + encodeVlu(index, vlu));
        message.push_back(value);
        data->write(message.data(), uint32_t(message.size()));
        return message.size() - 1;
    };
    const uint64_t next = stream->highestSeen() + 1;
    const size_t taken = fragment(next, 0x55);
    fragment(1, 0x00);
    const uint8_t ask = StreamFeeder::kReport;
    data->write(&ask, 1);
    net.advance(2000);
    EXPECT_EQ(feeder->messages, 1u);
    EXPECT_EQ(feeder->bytes, taken);
    std::vector<Bytes> control;
    for (const auto& message : server.host->messages)
        if (message.flow->metadata() && message.flow->metadata()->kind() == FlowMetadata::kFeedControl)
            control.push_back(message.bytes);
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0], (Bytes{StreamFeeder::kHeld, 1}));
    // The report: the IP multicast figures (the stream is registered), the
    // feeder's five, then the stream's eight counts.
    ASSERT_EQ(control[1][0], StreamFeeder::kReport);
    std::vector<uint64_t> types, values;
    for (const uint8_t *at = control[1].data() + 1, *end = control[1].data() + control[1].size(); at < end;) {
        uint32_t length = 0;
        uint32_t used = decodeVluLength(at, &length, end);
        ASSERT_GT(used, 0u);
        at += used;
        uint64_t type = 0, value = 0;
        uint32_t typeUsed = decodeVlu(at, &type, at + length);
        decodeVlu(at + typeUsed, &value, at + length);
        types.push_back(type);
        values.push_back(value);
        at += length;
    }
    EXPECT_EQ(types, (std::vector<uint64_t>{13, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(values[5], 1u);    // messages
    EXPECT_EQ(values[6], taken); // their bytes
    EXPECT_EQ(values[11], stream->pushedFromPeers.fragments);
    EXPECT_EQ(values[12], stream->pushedFromPeers.bytes);

    // Chunks of the stream in a group datagram count in its progress.
    Bytes plain;
    {
        Blob options;
        appendOption(1, key.data(), uint32_t(key.size()), &options);
        const uint8_t chunk[] = {overlay::MulticastStream::kFirst, uint8_t(next + 1), 0x66};
        appendOption(13, chunk, sizeof chunk, &options);
        plain.assign(options.bytes(), options.bytes() + options.length());
    }
    uint32_t length = group->sealDatagram(plain.data(), uint32_t(plain.size()));
    Bytes sealed(group->datagramBuffer(), group->datagramBuffer() + length);
    group->receiveDatagram(sealed.data(), length, server.host->address());
    ASSERT_NE(group->progressOf(stream), nullptr);
    EXPECT_EQ(group->progressOf(stream)->chunks, 1u);
    EXPECT_EQ(group->progressOf(stream)->bytes, 3u);
    MulticastStreamInfo info;
    ASSERT_EQ(player->getMulticastInfo(&info), 1);
    EXPECT_EQ(info.fragmentsFromIpMulticast, 1u);
    EXPECT_EQ(info.bytesFromIpMulticast, 3u);
    EXPECT_EQ(info.fragmentsFromServer, 1u);
    EXPECT_EQ(info.bytesFromServer, taken);
    EXPECT_GT(info.receiveDataRateFromServer, 0.0);

    // A fragment the server announces (34) and no neighbour holds is asked
    // of it once (43), on the feeder's wait; its answer is taken.
    EXPECT_EQ(stream->peerFeed(), StreamFeeder::kPeerFeedMs);
    auto controlMessages = [&]() {
        std::vector<Bytes> out;
        for (const auto& message : server.host->messages)
            if (message.flow->metadata() && message.flow->metadata()->kind() == FlowMetadata::kFeedControl)
                out.push_back(message.bytes);
        return out;
    };
    const uint64_t announced = next + 3;
    {
        Bytes message = {uint8_t(StreamFeeder::kAvailable)};
        uint8_t vlu[kMaxVluLength];
        message.insert(message.end(), vlu, vlu + encodeVlu(announced, vlu));
        data->write(message.data(), uint32_t(message.size()));
    }
    net.advance(1000);
    EXPECT_EQ(controlMessages().size(), 2u);
    net.advance(3000);
    control = controlMessages();
    ASSERT_EQ(control.size(), 3u);
    Bytes asked = {StreamFeeder::kAsk};
    {
        uint8_t vlu[kMaxVluLength];
        asked.insert(asked.end(), vlu, vlu + encodeVlu(announced, vlu));
    }
    EXPECT_EQ(control[2], asked);
    fragment(announced, 0x77);
    net.advance(5000);
    EXPECT_EQ(feeder->messages, 2u);
    EXPECT_EQ(controlMessages().size(), 3u);
    // One the server never answers is asked once, then given up.
    {
        Bytes message = {uint8_t(StreamFeeder::kAvailable)};
        uint8_t vlu[kMaxVluLength];
        message.insert(message.end(), vlu, vlu + encodeVlu(announced + 1, vlu));
        data->write(message.data(), uint32_t(message.size()));
    }
    net.advance(10000);
    EXPECT_EQ(controlMessages().size(), 4u);
    // The server closing the control flow: the stream asks it nothing more.
    for (RtmfpRecvFlow* flow : server.host->incoming)
        if (flow->metadata() && flow->metadata()->kind() == FlowMetadata::kFeedControl) flow->close();
    net.advance(2000);
    EXPECT_EQ(stream->peerFeed(), 0u);

    // The data flow closing drops the feeder.
    data->close();
    net.advance(2000);
    EXPECT_EQ(group->feederOf(stream), nullptr);
    data.reset();
    second.reset();
    closeAll();
    b.groups->setServerFlow(nullptr, nullptr);
    toServer.reset();
}

TEST_F(GroupHandleTest, RoutedMessagesOfAGroupWithoutRoutingReachNoHandle) {
    std::vector<Events> events(2);
    std::vector<GroupHandle*> handles;
    std::string text = "G:" + option(3);
    for (int i = 0; i < 2; ++i) {
        Node& node = add();
        handles.push_back(node.groups->joinGroup(text.c_str(), nullptr, &events[size_t(i)]));
        if (i > 0) hint(handles.back(), *nodes[0]);
    }
    net.advance(30000);
    ASSERT_EQ(handles[0]->group()->core()->neighborCount(), 1);
    // Past the handle, on the core itself.
    const uint8_t routed[] = {7};
    EXPECT_EQ(handles[0]->group()->core()->sendToNeighbors(2, routed, 1, 0), 0);
    net.advance(1000);
    EXPECT_EQ(events[1].count("sendto"), 0u);
    // Posting needs only its authorization.
    EXPECT_EQ(handles[0]->postToGroup(routed, 1, false), 1);
    net.advance(2000);
    EXPECT_EQ(events[1].posts.size(), 1u);
    closeAll();
}

} // namespace
} // namespace rtmfp::groups
