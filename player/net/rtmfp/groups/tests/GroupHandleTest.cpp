// Groups of a connection and their handles, members on the in-memory
// network on a fake clock: joins sharing a group, authorizations by
// handle, the fresh password of option 13, the refusals of the handle's
// operations, the first-event replay, posting, routing and streams.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../p2p/tests/P2pTestSupport.h"
#include "SpecifierText.h"
#include "player/net/p2p/crypto/Sha256.h"
#include "player/net/rtmfp/RtmfpCrypto.h"
#include "player/net/rtmfp/RtmfpInstance.h"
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
    RtmfpCryptoAdapter* crypto = nullptr;
    std::unique_ptr<TestHost> host;
    GroupManager* groups = nullptr;
    std::string peerIdText() const {
        uint32_t length = 0;
        const uint8_t* id = crypto->identity().peerIdBytes(&length);
        return hexOf(std::string(reinterpret_cast<const char*>(id), length));
    }
};

class GroupHandleTest : public rtmfp::testing::LibraryFixture {
protected:
    void TearDown() override {
        for (auto& node : nodes) {
            node->groups->closeAllGroups();
            releaseObject(node->groups);
            node->host.reset();
            releaseObject(node->crypto);
        }
        nodes.clear();
        // The log holds the datagrams' addresses.
        net.sent.clear();
        rtmfp::testing::LibraryFixture::TearDown();
    }
    Node& add() {
        auto node = std::make_unique<Node>();
        node->crypto = new RtmfpCryptoAdapter(1, nullptr, nullptr);
        node->crypto->preferredGroup = 2;
        std::string address = "10.0.3." + std::to_string(nodes.size() + 1) + ":1935";
        node->host = std::make_unique<TestHost>(net, address.c_str(), node->crypto);
        node->groups = new GroupManager(node->host->instance());
        nodes.push_back(std::move(node));
        return *nodes.back();
    }
    void closeAll() {
        for (auto& node : nodes) node->groups->closeAllGroups();
    }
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
    }
    // No name yet: no handle hears of them.
    EXPECT_EQ(events.count("publish"), 0u);
    EXPECT_TRUE(handle->group()->streamsByName().empty());

    // A group closed before its timer hands nothing over.
    Node& late = add();
    GroupHandle* closing = late.groups->joinGroup(text.c_str(), nullptr, &events);
    ASSERT_NE(closing, nullptr);
    overlay::RtmfpGroup* closingCore = closing->group()->core();
    retainObject(closingCore);
    late.groups->closeAllGroups();
    net.advance(1);
    EXPECT_TRUE(closingCore->streams().empty());
    releaseObject(closingCore);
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
