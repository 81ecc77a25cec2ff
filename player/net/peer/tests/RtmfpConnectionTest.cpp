// The "rtmfp:" transport: the message forms on flows as tables; then the
// connection itself over loopback against qrendezvous (started and stopped
// by the tests, pinned in the settings), with a transport and a command
// channel of the test's own standing in for the core connection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "../../p2p/tests/P2pTestSupport.h"
#include "../../rtmfp/groups/tests/SpecifierText.h"
#include "player/media/StreamMessage.h"
#include "player/net/peer/NetworkChange.h"
#include "player/net/peer/PeerMessages.h"
#include "player/net/peer/PeerStreamRecord.h"
#include "player/net/peer/PeerStreamSettings.h"
#include "player/net/peer/RtmfpConnection.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSession.h"
#include "player/net/rtmfp/TurnClient.h"
#include "player/net/rtmfp/groups/GroupManager.h"
#include "player/net/rtmfp/testing/InMemoryNetwork.h"
#include "player/net/rtmfp/testing/SocketHost.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"
#include "tests/support/peer/Peer.h"

extern char** environ;

namespace player {
namespace {

StreamMessage* message(uint8_t type, std::vector<uint8_t> payload, uint32_t streamId = 0, uint32_t ts = 0) {
    auto* m = new StreamMessage(uint32_t(payload.size()));
    m->appendPayload(payload.data(), uint32_t(payload.size()));
    m->setType(type);
    m->setStreamId(streamId);
    m->setTimestamp(ts);
    return m;
}

// ---- Statistics

// The group's counts reach script as Numbers: one past 2^53 has no double
// of its own and reads as the nearest, 2^53; rates pass as they are, each
// field in script's order.
TEST(RtmfpConnectionFigures, MulticastCountsBecomeTheNearestNumberInScriptsOrder) {
    rtmfp::groups::MulticastStreamInfo info;
    const uint64_t past = (uint64_t(1) << 53) + 1;
    info.sendDataRate = 0.5;
    info.bytesPushedToPeers = past;
    info.fragmentsRequestedFromPeers = past + 2;
    info.receiveDataRateFromServer = 14;
    info.fragmentsFromIpMulticast = UINT64_MAX;
    const MulticastStatistics figures = RtmfpConnection::multicastFigures(info);
    EXPECT_EQ(figures.values[0], 0.5);
    EXPECT_EQ(figures.values[4], 9007199254740992.0);
    EXPECT_EQ(figures.values[11], 9007199254740996.0);
    EXPECT_EQ(figures.values[13], 14.0);
    EXPECT_EQ(figures.values[18], 18446744073709551616.0);
    for (int i : {1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16, 17}) EXPECT_EQ(figures.values[i], 0.0) << i;
}

// ---- Message forms

TEST(PeerMessagesTest, LifetimesFollowTheMediaKindTheCodecAndTheStreamsAsk) {
    PeerReliability plain, reliableAudio, reliableVideo, reliableData;
    reliableAudio.audio = true;
    reliableVideo.video = true;
    reliableData.data = true;
    struct Row {
        const char* name;
        uint8_t type;
        uint8_t first;
        const PeerReliability* stream;
        uint32_t rto;
        int start;
    };
    const Row rows[] = {
        {"G.711 A-law, no stream", 8, 0x70, nullptr, 1500, 1500},
        {"G.711 mu-law, slow RTO", 8, 0x80, &plain, 3000, 3000},
        {"G.711, fast RTO", 8, 0x70, &plain, 250, 1000},
        {"G.711, reliable audio asked", 8, 0x70, &reliableAudio, 1500, -2},
        {"speech codec 11", 8, 0xB0, &plain, 250, 1000},
        {"AAC", 8, 0xA0, &plain, 250, -2},
        {"video codec 7", 9, 0x17, &plain, 400, 1000},
        {"video codec 2", 9, 0x22, &plain, 400, 1000},
        {"video codec 7, reliable video asked", 9, 0x17, &reliableVideo, 400, -2},
        {"video codec 4", 9, 0x14, &plain, 400, -2},
        {"video without a stream", 9, 0x17, nullptr, 400, -2},
        {"stream data", 18, 0x02, &plain, 400, 1000},
        {"stream data, reliable data asked", 18, 0x02, &reliableData, 400, -2},
        {"connection command", 20, 0x02, nullptr, 400, -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<StreamMessage> m(message(row.type, {row.first, 1, 2}));
        const PeerMessages::Lifetime lifetime = PeerMessages::lifetimeFor(*m, row.stream, row.rto);
        EXPECT_EQ(lifetime.startWithin, row.start);
        EXPECT_EQ(lifetime.finishWithin, row.start == -2 ? -2 : -1);
    }
}

TEST(PeerMessagesTest, ThePrefixCarriesTypeAndRelativeTimeAndShortMessagesAreDropped) {
    std::unique_ptr<StreamMessage> m(message(9, {0x17, 0, 1}, 3, 5));
    const std::vector<uint8_t> bytes = PeerMessages::encode(*m, 10);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 0xFF, 0xFF, 0xFF, 0xFB, 0x17, 0, 1}));
    std::unique_ptr<StreamMessage> back(PeerMessages::decode(bytes.data(), uint32_t(bytes.size()), 3));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type(), 9);
    EXPECT_EQ(back->timestamp(), 0xFFFFFFFBu);
    EXPECT_EQ(back->streamId(), 3u);
    ASSERT_EQ(back->payloadLength(), 3u);
    EXPECT_EQ(back->payload()[0], 0x17);
    EXPECT_EQ(PeerMessages::decode(bytes.data(), 4, 3), nullptr);
    std::unique_ptr<StreamMessage> empty(PeerMessages::decode(bytes.data(), 5, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->payloadLength(), 0u);
}

TEST(PeerMessagesTest, KeepalivesAreClampedAndUserControlNeedsItsFields) {
    const auto keepalive = [](uint32_t server, uint32_t peer) {
        std::vector<uint8_t> p{0, 0x29};
        for (uint32_t v : {server, peer})
            for (int s = 24; s >= 0; s -= 8) p.push_back(uint8_t(v >> s));
        return std::unique_ptr<StreamMessage>(message(4, p));
    };
    struct Row {
        uint32_t server, peer, wantServer, wantPeer;
    };
    for (const Row& row : {Row{1000, 600000, 5000, 300000}, Row{5000, 300000, 5000, 300000},
                           Row{0, 0xFFFFFFFF, 5000, 300000}, Row{30000, 20000, 30000, 20000}}) {
        uint32_t server = 0, peer = 0;
        ASSERT_TRUE(PeerMessages::keepaliveSettings(*keepalive(row.server, row.peer), &server, &peer));
        EXPECT_EQ(server, row.wantServer) << row.server;
        EXPECT_EQ(peer, row.wantPeer) << row.peer;
    }
    uint32_t a = 0, b = 0;
    std::unique_ptr<StreamMessage> shortOne(message(4, {0, 0x29, 0, 0, 0x13, 0x88, 0, 0, 0}));
    EXPECT_FALSE(PeerMessages::keepaliveSettings(*shortOne, &a, &b));
    std::unique_ptr<StreamMessage> notControl(message(18, {0, 0x29, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_FALSE(PeerMessages::keepaliveSettings(*notControl, &a, &b));

    const std::vector<uint8_t> sync = PeerMessages::syncMessage(7, 2);
    EXPECT_EQ(sync, (std::vector<uint8_t>{4, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 7, 0, 0, 0, 2}));
    std::unique_ptr<StreamMessage> decoded(PeerMessages::decode(sync.data(), uint32_t(sync.size()), 1));
    ASSERT_TRUE(PeerMessages::syncFields(*decoded, &a, &b));
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 2u);
}

sockaddr_storage address(int family, int last) {
    sockaddr_storage s{};
    s.ss_family = sa_family_t(family);
    if (family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&s)->sin_addr.s_addr = htonl(0x0A000000u | uint32_t(last));
    else
        reinterpret_cast<sockaddr_in6*>(&s)->sin6_addr.s6_addr[15] = uint8_t(last);
    return s;
}

TEST(PeerMessagesTest, AtMostSixCandidatesOfEachFamilyInTheResolversOrder) {
    std::vector<sockaddr_storage> resolved;
    for (int i = 1; i <= 8; ++i) resolved.push_back(address(AF_INET, i));
    resolved.push_back(address(AF_INET6, 1));
    resolved.push_back(address(AF_INET6, 2));
    const std::vector<sockaddr_storage> chosen = PeerMessages::chooseCandidates(resolved);
    ASSERT_EQ(chosen.size(), 8u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(chosen[size_t(i)].ss_family, AF_INET);
    EXPECT_EQ(ntohl(reinterpret_cast<const sockaddr_in*>(&chosen[5])->sin_addr.s_addr) & 0xFF, 6u);
    EXPECT_EQ(chosen[6].ss_family, AF_INET6);
    EXPECT_EQ(chosen[7].ss_family, AF_INET6);

    std::vector<sockaddr_storage> sixes;
    for (int i = 1; i <= 9; ++i) sixes.push_back(address(AF_INET6, i));
    sixes.push_back(address(AF_INET, 1));
    EXPECT_EQ(PeerMessages::chooseCandidates(sixes).size(), 7u);
}

TEST(PeerMessagesTest, APeerTargetIsAPeerIdUnlessItNamesAGroup) {
    struct Row {
        const char* text;
        bool peerId;
    };
    for (const Row& row : {Row{"G:020e6100", false}, Row{"g:7f", false}, Row{"G", true}, Row{"Gx:1", true},
                           Row{"3a4f", true}, Row{"", true}}) {
        PeerTarget target;
        const std::string text = row.text;
        target.set(&text);
        EXPECT_EQ(target.isPeerId, row.peerId) << row.text;
        EXPECT_EQ(target.text, text);
        // What is not text leaves the target as it was.
        target.set(nullptr);
        EXPECT_EQ(target.text, text);
    }
}

// ---- Network changes

// Two endpoints with a session on the fake clock; the rounds of the first
// one ping through its instance.
class NetworkChangeRoundsTest : public rtmfp::testing::LibraryFixture {};

TEST_F(NetworkChangeRoundsTest, ABurstOfChangesPingsOnceAndSendsThePeerInfoOnceAfterFiveSeconds) {
    rtmfp::testing::InMemoryNetwork net;
    auto cryptoA =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    auto cryptoB =
        rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
    cryptoA->preferredGroup = cryptoB->preferredGroup = 2;
    {
        rtmfp::testing::TestHost a(net, "10.0.0.1:1935", cryptoA), b(net, "10.0.0.2:1935", cryptoB);
        a.open(b);
        net.settle();
        ASSERT_EQ(a.sessionsIn(rtmfp::RtmfpSession::kOpen), 1);
        int pings = 0, peerInfos = 0;
        NetworkChangeRounds rounds(
            [&] {
                ++pings;
                a.instance()->pingOpenSessions();
            },
            [&] { ++peerInfos; });
        auto change = [&] {
            if (rounds.noteChange()) rounds.startRound(a.instance());
        };
        const size_t mark = net.sent.size();
        const uint32_t start = net.clock;
        for (int i = 0; i < 20; ++i) {
            change();
            net.advance(50);
        }
        // One round of pings, answered once; no peer info yet.
        EXPECT_EQ(pings, 1);
        EXPECT_EQ(net.between(a, b, mark).size(), 1u);
        EXPECT_EQ(net.between(b, a, mark).size(), 1u);
        EXPECT_EQ(peerInfos, 0);
        net.advance(start + NetworkChangeRounds::kRoundMs - 1 - net.clock);
        EXPECT_EQ(peerInfos, 0);
        EXPECT_TRUE(rounds.pending());
        net.advance(1);
        EXPECT_EQ(peerInfos, 1);
        EXPECT_FALSE(rounds.pending());
        net.advance(20000);
        EXPECT_EQ(pings, 1);
        EXPECT_EQ(peerInfos, 1);
        // The next change starts a round of its own.
        change();
        EXPECT_EQ(pings, 2);
        net.advance(NetworkChangeRounds::kRoundMs);
        EXPECT_EQ(peerInfos, 2);
        // A round under way when the connection ends leaves nothing behind.
        change();
        rounds.stop();
        net.advance(NetworkChangeRounds::kRoundMs);
        EXPECT_EQ(peerInfos, 2);
    }
    cryptoA.reset();
    cryptoB.reset();
}

// ---- The connection over loopback

// qrendezvous in a process of its own: its port and peer id, stopped when
// its input closes.
class Rendezvous {
public:
    explicit Rendezvous(std::vector<std::string> extra = {}) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> words{NIMBRA_QRENDEZVOUS};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, NIMBRA_QRENDEZVOUS, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        std::string line;
        for (char c; pid_ > 0;) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0 || ::read(out[0], &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        ::close(out[0]);
        std::istringstream words2(line);
        words2 >> port >> peerId;
    }
    ~Rendezvous() { stop(); }
    void stop() {
        if (input_ != -1) ::close(input_);
        input_ = -1;
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        pid_ = -1;
    }
    int port = 0;
    std::string peerId;

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

struct RecordingOwner : RtmfpConnectionOwner {
    std::mutex lock;
    std::vector<std::string> statuses;
    std::string uri;
    void queueStatus(const char* code, const char* level) override {
        std::lock_guard<std::mutex> hold(lock);
        statuses.push_back(std::string(code) + " " + level);
    }
    std::string connectionUri() override { return uri; }
    std::vector<std::string> refusals;
    void connectRefused(const std::string& description) override {
        std::lock_guard<std::mutex> hold(lock);
        refusals.push_back(description);
    }
};

// The core connection's part: the command channel and the transport, the
// session as the connection's peer session.
struct TestLink : RtmpConnectionLink {
    MessageChannel command;
    std::unique_ptr<NetConnectionIO> io;
    PeerSessionLink* session = nullptr;
    PlatformCriticalSection streams;
    TestLink() {
        command.setOwner(this);
        io = std::make_unique<NetConnectionIO>(this);
        io->chunkStream().addChannel(command.chunkRecord(), 10, 2);
    }
    ~TestLink() override {
        io->detachConnection();
        io.reset();
    }
    PlatformCriticalSection* streamListLock() override { return &streams; }
    MessageChannel* commandChannel() override { return &command; }
    NetConnectionIO* transport() override { return io.get(); }
    PeerSessionLink* peerSession() override { return session; }
};

std::vector<uint8_t> qmf0Text(const std::string& s) {
    std::vector<uint8_t> b{2, uint8_t(s.size() >> 8), uint8_t(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

std::vector<uint8_t> qmf0Number(double v) {
    std::vector<uint8_t> b{0};
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 7; i >= 0; --i) b.push_back(uint8_t(bits >> (8 * i)));
    return b;
}

// A connect command: "connect", 1, {app, objectEncoding 0}.
std::vector<uint8_t> connectCommand() {
    std::vector<uint8_t> b = qmf0Text("connect");
    const std::vector<uint8_t> one = qmf0Number(1);
    b.insert(b.end(), one.begin(), one.end());
    b.push_back(3);
    for (const char* key : {"app", "objectEncoding"}) {
        b.push_back(0);
        b.push_back(uint8_t(std::strlen(key)));
        b.insert(b.end(), key, key + std::strlen(key));
        const std::vector<uint8_t> v = std::strcmp(key, "app") == 0 ? qmf0Text("app") : qmf0Number(0);
        b.insert(b.end(), v.begin(), v.end());
    }
    b.insert(b.end(), {0, 0, 9});
    return b;
}

bool isLowerHex(const std::string& s, size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

class RtmfpConnectionTest : public rtmfp::testing::LibraryFixture {
protected:
    void TearDown() override {
        // A test that stopped early still ends its loop.
        if (current) current->close();
        if (loop.joinable()) loop.join();
        LibraryFixture::TearDown();
    }
    // Connects (on this thread, as the transport's connect thread does)
    // and runs the loop on a thread of its own.
    bool start(RtmfpConnection* connection, const char* host, int32_t port) {
        link.session = connection;
        current = connection;
        if (!connection->connectTo(host, port, nullptr)) return false;
        loop = std::thread([this, connection] { loopResult = connection->runNetworkLoop(link.io.get()); });
        return true;
    }
    void finish(RtmfpConnection* connection) {
        connection->close();
        if (loop.joinable()) loop.join();
        link.session = nullptr;
        current = nullptr;
    }
    // The first command of stream 0 delivered within ms, or null.
    StreamMessage* awaitCommand(uint32_t ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (StreamMessage* m = link.command.takeIncoming(20)) return m;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return nullptr;
    }
    rtmfp::RtmfpCryptoSettings pinned(const Rendezvous& server) {
        rtmfp::RtmfpCryptoSettings settings;
        EXPECT_TRUE(settings.addServerPin(("127.0.0.1:" + std::to_string(server.port)).c_str(),
                                          server.peerId.c_str()));
        return settings;
    }

    TestLink link;
    RecordingOwner owner;
    RtmfpConnection* current = nullptr;
    std::thread loop;
    int32_t loopResult = -5;
};

TEST_F(RtmfpConnectionTest, RtmfpAloneSucceedsAtOnceWithoutASession) {
    owner.uri = "rtmfp:";
    auto* connection = new RtmfpConnection(&owner, rtmfp::RtmfpCryptoSettings());
    ASSERT_TRUE(start(connection, "rtmfp:", 0));
    EXPECT_TRUE(connection->serverless());
    ASSERT_EQ(owner.statuses, std::vector<std::string>{"NetConnection.Connect.Success status"});
    int sessions = -1;
    ASSERT_TRUE(connection->runOnNetworkThread([&] { sessions = connection->instance()->sessionCount(); }));
    EXPECT_EQ(sessions, 0);
    EXPECT_TRUE(isLowerHex(connection->identityText(0), 64)) << connection->identityText(0);
    EXPECT_EQ(connection->identityText(1), "");
    finish(connection);
    EXPECT_EQ(loopResult, 0);
    EXPECT_EQ(connection->state(), RtmfpConnection::kClosed);
    // Closed: a call returns at once without running.
    bool ran = false;
    EXPECT_FALSE(connection->runOnNetworkThread([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(connection->identityText(0), "");
    connection->release();
}

// A stream that leaves its group from its finaliser must not wait for the
// network thread (which may be waiting for the thread that collects): it
// returns at once with the network thread held up, its link hears nothing
// more and has its records cancelled, and the handle is closed once the
// network thread runs again.
TEST_F(RtmfpConnectionTest, AStreamLeavesItsGroupWithoutWaitingForTheNetworkThread) {
    struct Owner : RecordingOwner {
        std::vector<NetStreamStatusLink*> cancelled;
        void cancelRecords(NetStreamStatusLink* link) override {
            std::lock_guard<std::mutex> hold(lock);
            cancelled.push_back(link);
        }
    } streamOwner;
    struct Link : NetStreamStatusLink {
        bool hasScriptObject() override { return true; }
        void dispatchStreamStatus(const char*, const char*) override {}
    } stream;
    streamOwner.uri = "rtmfp:";
    auto* connection = new RtmfpConnection(&streamOwner, rtmfp::RtmfpCryptoSettings());
    ASSERT_TRUE(start(connection, "rtmfp:", 0));
    using rtmfp::groups::text::option;
    const std::string group = "G:" + option(0) + option(1);
    ASSERT_TRUE(connection->joinGroupStream(1, group, &stream));
    const auto groups = [&] {
        size_t count = 99;
        connection->runOnNetworkThread([&] { count = connection->groups()->groupCount(); });
        return count;
    };
    ASSERT_EQ(groups(), 1u);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<void> held;
    ASSERT_TRUE(connection->post([opened, &held] {
        held.set_value();
        opened.wait();
    }));
    held.get_future().wait();
    auto left = std::async(std::launch::async, [&] { connection->leaveGroupStream(1); });
    const bool returned = left.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    gate.set_value();
    left.wait();
    EXPECT_TRUE(returned) << "the leave waited for the network thread";
    {
        std::lock_guard<std::mutex> hold(streamOwner.lock);
        EXPECT_EQ(streamOwner.cancelled, std::vector<NetStreamStatusLink*>{&stream});
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (groups() != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(groups(), 0u);
    // The id is free for a stream that joins again.
    EXPECT_TRUE(connection->joinGroupStream(1, group, &stream));
    EXPECT_EQ(groups(), 1u);
    finish(connection);
    connection->release();
}

TEST_F(RtmfpConnectionTest, ConnectsToThePinnedServerAndTakesItsKeepalives) {
    Rendezvous server({"--keepalive", "1000,600000"});
    ASSERT_GT(server.port, 0);
    ASSERT_TRUE(isLowerHex(server.peerId, 64));
    owner.uri = "rtmfp://127.0.0.1:" + std::to_string(server.port) + "/app";
    auto* connection = new RtmfpConnection(&owner, pinned(server));
    ASSERT_TRUE(start(connection, "127.0.0.1", server.port));
    const std::vector<uint8_t> command = connectCommand();
    link.command.send(20, command.data(), uint32_t(command.size()), 0);
    std::unique_ptr<StreamMessage> answer(awaitCommand(10000));
    ASSERT_NE(answer, nullptr);
    const std::string text(reinterpret_cast<const char*>(answer->payload()), answer->payloadLength());
    EXPECT_EQ(text.find("_result"), 3u);
    EXPECT_NE(text.find("NetConnection.Connect.Success"), std::string::npos);
    EXPECT_TRUE(owner.statuses.empty());

    const std::string nearId = connection->identityText(0), farId = connection->identityText(1);
    EXPECT_TRUE(isLowerHex(nearId, 64)) << nearId;
    EXPECT_EQ(farId, server.peerId);
    EXPECT_TRUE(isLowerHex(connection->identityText(2), connection->identityText(2).size()));
    EXPECT_GE(connection->identityText(2).size(), 64u);
    EXPECT_TRUE(isLowerHex(connection->identityText(3), connection->identityText(3).size()));
    EXPECT_NE(connection->identityText(2), connection->identityText(3));

    // The keepalive event follows the answer on the same flow.
    uint32_t server_ = 0, peer = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        connection->runOnNetworkThread([&] {
            server_ = connection->serverKeepalive();
            peer = connection->instance()->peerKeepalive();
        });
        if (server_ == 5000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server_, 5000u);
    EXPECT_EQ(peer, 300000u);
    finish(connection);
    EXPECT_EQ(loopResult, 0);
    connection->release();
}

TEST_F(RtmfpConnectionTest, TheServersNameGivesAtMostSixCandidatesOfEachFamily) {
    owner.uri = "rtmfp://rv.test/app";
    auto* connection = new RtmfpConnection(&owner, rtmfp::RtmfpCryptoSettings());
    std::string asked;
    connection->setResolver([&](const std::string& host, int32_t port, std::vector<sockaddr_storage>* out) {
        asked = host + ":" + std::to_string(port);
        for (int i = 1; i <= 8; ++i) out->push_back(address(AF_INET, i));
        out->push_back(address(AF_INET6, 1));
        out->push_back(address(AF_INET6, 2));
        return true;
    });
    ASSERT_TRUE(start(connection, "rv.test", -1));
    EXPECT_EQ(asked, "rv.test:1935");
    int32_t candidates = -1, sessions = -1;
    ASSERT_TRUE(connection->runOnNetworkThread([&] {
        rtmfp::RtmfpInstance* instance = connection->instance();
        sessions = instance->sessionCount();
        if (sessions == 1) candidates = instance->sessionAt(instance->firstSession())->candidateCount();
    }));
    EXPECT_EQ(sessions, 1);
    EXPECT_EQ(candidates, 8);
    finish(connection);
    connection->release();

    // A name that does not resolve fails the connect.
    auto* unresolved = new RtmfpConnection(&owner, rtmfp::RtmfpCryptoSettings());
    unresolved->setResolver(
        [](const std::string&, int32_t, std::vector<sockaddr_storage>*) { return false; });
    EXPECT_FALSE(unresolved->connectTo("nowhere.test", 1935, nullptr));
    unresolved->release();
}

TEST_F(RtmfpConnectionTest, AnUnpinnedServerIsRefusedAtItsFirstAnswerSayingWhy) {
    Rendezvous server;
    ASSERT_GT(server.port, 0);
    const std::string name = "127.0.0.1:" + std::to_string(server.port);
    owner.uri = "rtmfp://" + name + "/app";
    // A pin for another server is no pin for this one.
    rtmfp::RtmfpCryptoSettings settings;
    ASSERT_TRUE(settings.addServerPin("127.0.0.1:1", server.peerId.c_str()));
    auto* connection = new RtmfpConnection(&owner, settings);
    ASSERT_TRUE(start(connection, "127.0.0.1", server.port));
    const std::vector<uint8_t> command = connectCommand();
    link.command.send(20, command.data(), uint32_t(command.size()), 0);
    // The loop ends by itself once the server's answer is refused, long
    // before the opening's own timeout (95 s).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (connection->state() != RtmfpConnection::kClosed && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(connection->state(), RtmfpConnection::kClosed);
    loop.join();
    EXPECT_EQ(loopResult, 0);
    EXPECT_EQ(connection->state(), RtmfpConnection::kClosed);
    EXPECT_EQ(link.command.takeIncoming(20), nullptr);
    EXPECT_EQ(connection->identityText(1), "");
    ASSERT_EQ(owner.refusals.size(), 1u);
    EXPECT_EQ(owner.refusals[0], RtmfpConnection::unpinnedRefusal(name));
    EXPECT_NE(owner.refusals[0].find("The server " + name + " was refused"), std::string::npos);
    EXPECT_NE(owner.refusals[0].find("RTMFPAllowUnpinnedServers=1"), std::string::npos);
    finish(connection);
    connection->release();

    // Allowed, the same server is taken.
    rtmfp::RtmfpCryptoSettings allowing;
    allowing.allowUnpinnedServers = true;
    auto* allowed = new RtmfpConnection(&owner, allowing);
    ASSERT_TRUE(start(allowed, "127.0.0.1", server.port));
    link.command.send(20, command.data(), uint32_t(command.size()), 0);
    std::unique_ptr<StreamMessage> answer(awaitCommand(10000));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(allowed->identityText(1), server.peerId);
    EXPECT_EQ(owner.refusals.size(), 1u);
    finish(allowed);
    allowed->release();
}

TEST_F(RtmfpConnectionTest, TwoOpenFlowsOfAStreamAreSynchronised) {
    Rendezvous server;
    owner.uri = "rtmfp://127.0.0.1:" + std::to_string(server.port) + "/app";
    auto* connection = new RtmfpConnection(&owner, pinned(server));
    ASSERT_TRUE(start(connection, "127.0.0.1", server.port));
    const std::vector<uint8_t> command = connectCommand();
    link.command.send(20, command.data(), uint32_t(command.size()), 0);
    std::unique_ptr<StreamMessage> answer(awaitCommand(10000));
    ASSERT_NE(answer, nullptr);
    uint32_t flows = 0, syncs = 0;
    ASSERT_TRUE(connection->runOnNetworkThread([&] {
        connection->sendMessage(message(8, {0x72, 1, 2}, 1, 40), nullptr);
        syncs = connection->syncMessagesSent();
        connection->sendMessage(message(9, {0x17, 1, 0, 0, 0}, 1, 40), nullptr);
        flows = connection->openFlowCount(1);
    }));
    // One flow: nothing to align; the second opens and both get one.
    EXPECT_EQ(syncs, 0u);
    EXPECT_EQ(flows, 2u);
    EXPECT_EQ(connection->syncMessagesSent(), 2u);
    finish(connection);
    connection->release();
}

TEST_F(RtmfpConnectionTest, ACloseReleasesACallerAndLaterCallsReturnEmpty) {
    owner.uri = "rtmfp:";
    auto* connection = new RtmfpConnection(&owner, rtmfp::RtmfpCryptoSettings());
    ASSERT_TRUE(start(connection, "rtmfp:", 0));
    // A call that is still running when the close comes in.
    std::atomic<bool> entered{false};
    std::thread caller([&] {
        connection->runOnNetworkThread([&] {
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    });
    while (!entered) std::this_thread::yield();
    std::thread closer([&] { connection->close(); });
    caller.join();
    closer.join();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(connection->identityText(0), "");
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
    finish(connection);
    connection->release();
}

TEST_F(RtmfpConnectionTest, TheServerIntroducesPeersAndTheirSessionOutlivesIt) {
    Rendezvous server;
    ASSERT_GT(server.port, 0);
    // Two connections on the server, each on a transport of its own.
    struct Peer {
        RecordingOwner owner;
        TestLink link;
        RtmfpConnection* connection = nullptr;
        std::thread loop;
    };
    Peer peers[2];
    for (Peer& p : peers) {
        p.owner.uri = "rtmfp://127.0.0.1:" + std::to_string(server.port) + "/app";
        p.connection = new RtmfpConnection(&p.owner, pinned(server));
        p.link.session = p.connection;
        ASSERT_TRUE(p.connection->connectTo("127.0.0.1", server.port, nullptr));
        p.loop = std::thread([&p] { p.connection->runNetworkLoop(p.link.io.get()); });
        const std::vector<uint8_t> command = connectCommand();
        p.link.command.send(20, command.data(), uint32_t(command.size()), 0);
    }
    const auto waitFor = [](const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    for (Peer& p : peers) {
        ASSERT_TRUE(waitFor([&p] { return p.link.command.incomingCount() > 0; }, 10000));
        while (StreamMessage* m = p.link.command.takeIncoming(20)) delete m;
    }
    RtmfpConnection* player = peers[0].connection;
    RtmfpConnection* publisher = peers[1].connection;
    const std::string publisherId = publisher->identityText(0);
    // The player asks for stream 5 by the publisher's id; only the server
    // knows where the publisher is.
    rtmfp::RtmfpSendFlow* flow = nullptr;
    ASSERT_TRUE(player->runOnNetworkThread([&] { flow = player->openFlowToPeer(5, 2, publisherId); }));
    ASSERT_NE(flow, nullptr);
    const auto writable = [&] {
        bool yes = false;
        player->runOnNetworkThread([&] { yes = flow->isWritable(); });
        return yes;
    };
    ASSERT_TRUE(waitFor(writable, 10000));
    const auto send = [&](uint8_t tag) {
        player->runOnNetworkThread([&] {
            player->sendMessage(message(18, {2, 0, 6, 'o', 'n', 'D', 'a', 't', 'a', tag}, 5, 0), nullptr);
        });
    };
    const auto arrived = [&](uint8_t tag) {
        bool seen = false;
        return waitFor(
            [&] {
                std::unique_ptr<StreamMessage> m(peers[1].link.io->takePending(5));
                seen = seen || (m && m->payloadLength() == 10 && m->payload()[9] == tag);
                return seen;
            },
            5000);
    };
    // The first message opens the publisher's side of the flow, which
    // waits held until the stream takes it.
    send(1);
    std::vector<uint32_t> asked;
    ASSERT_TRUE(waitFor(
        [&] {
            publisher->runOnNetworkThread([&] { asked = publisher->pendingPeerStreams(); });
            return !asked.empty();
        },
        5000));
    EXPECT_EQ(asked, std::vector<uint32_t>{5});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(peers[1].link.io->pendingCount(), 0u);
    bool accepted = false;
    publisher->runOnNetworkThread([&] { accepted = publisher->acceptPeerStream(5); });
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(arrived(1));
    // The server's end changes nothing between the peers.
    server.stop();
    send(2);
    EXPECT_TRUE(arrived(2));
    for (Peer& p : peers) {
        p.connection->close();
        p.loop.join();
        p.link.session = nullptr;
        p.connection->release();
    }
}

// A stream between peers as the connection sees it: its id, the peer it
// plays from, and the data that reaches it.
struct PeerSink : RtmpStreamSink, PeerStreamSettings {
    uint32_t id;
    PeerTarget target;
    MessageChannel channels[4];
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint8_t>> received; // stream id, last payload byte
    std::shared_ptr<PeerStreamRecord> record;
    PeerSink(RtmpConnectionLink* owner, uint32_t streamId, const std::string& peer = {}) : id(streamId) {
        if (!peer.empty()) target.set(&peer);
        for (int k = 0; k < 4; ++k) {
            channels[k].setOwner(owner);
            channels[k].setStream(this, k);
        }
    }
    bool got(uint32_t streamId, uint8_t tag) {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(received.begin(), received.end(), std::make_pair(streamId, tag)) != received.end();
    }
    uint32_t streamId() override { return id; }
    PeerStreamSettings* peerSettings() override { return this; }
    bool isClosed() override { return false; }
    bool discardFlag() override { return false; }
    bool peerStreamFlag() override { return true; }
    MessageChannel* channel(int kind) override { return &channels[kind]; }
    void countMessage(uint32_t, uint8_t) override {}
    void notePeerTiming(uint8_t, int32_t) override {}
    bool queueMode() override { return false; }
    void pushToQueue(StreamMessage* m) override { delete m; }
    void receiveAudio(StreamMessage* m) override { delete m; }
    void receiveVideo(StreamMessage* m) override { delete m; }
    void receiveData(StreamMessage* m) override {
        std::lock_guard<std::mutex> hold(lock);
        received.emplace_back(m->streamId(), m->payloadLength() ? m->payload()[m->payloadLength() - 1] : 0);
        delete m;
    }
    void onStreamBegin(bool) override {}
    void markQueueEnded() override {}
    void setRecorded(bool) override {}
    int32_t bufferValue() override { return 0; }
    bool bufferFlag() override { return false; }
    void applyStoredBufferSetting() override {}
    void onBufferEvent(int32_t) override {}
    void onValueNotice(uint32_t, int32_t) override {}
    void clearNoticeByte() override {}
    void storeQueueValue(uint32_t) override {}
    void setValueSlot(int32_t) override {}
    const PeerTarget& peerTarget() override { return target; }
    uint32_t startTimeMs() override { return 0; }
    PeerReliability reliability() override { return {}; }
    void adoptPeerRecord(std::shared_ptr<PeerStreamRecord> r) override {
        std::lock_guard<std::mutex> hold(lock);
        record = std::move(r);
    }
    std::shared_ptr<PeerStreamRecord> peerRecord() override {
        std::lock_guard<std::mutex> hold(lock);
        return record;
    }
};

// The core connection's part with streams of its own, found by id.
struct StreamsLink : TestLink {
    std::vector<RtmpStreamSink*> sinks;
    RtmpStreamSink* findStream(uint32_t id, bool) override {
        for (RtmpStreamSink* s : sinks)
            if (s->streamId() == id) return s;
        return nullptr;
    }
};

TEST_F(RtmfpConnectionTest, APeersRequestIsAnsweredOnTheStreamsOwnIdsAndEndsWithIt) {
    Rendezvous server;
    ASSERT_GT(server.port, 0);
    struct Peer {
        RecordingOwner owner;
        StreamsLink link;
        RtmfpConnection* connection = nullptr;
        std::thread loop;
    };
    Peer peers[2];
    const auto waitFor = [](const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    for (Peer& p : peers) {
        p.owner.uri = "rtmfp://127.0.0.1:" + std::to_string(server.port) + "/app";
        p.connection = new RtmfpConnection(&p.owner, pinned(server));
        p.link.session = p.connection;
        ASSERT_TRUE(p.connection->connectTo("127.0.0.1", server.port, nullptr));
        p.loop = std::thread([&p] { p.connection->runNetworkLoop(p.link.io.get()); });
        const std::vector<uint8_t> command = connectCommand();
        p.link.command.send(20, command.data(), uint32_t(command.size()), 0);
    }
    for (Peer& p : peers) {
        ASSERT_TRUE(waitFor([&p] { return p.link.command.incomingCount() > 0; }, 20000));
        while (StreamMessage* m = p.link.command.takeIncoming(20)) delete m;
    }
    RtmfpConnection* player = peers[0].connection;
    RtmfpConnection* publisher = peers[1].connection;
    const std::string playerId = player->identityText(0), publisherId = publisher->identityText(0);
    // The player's streams 5 and 6 play from the publisher by its id; the
    // publisher answers the first on its own stream 9 and refuses the other.
    PeerSink playing(&peers[0].link, 5, publisherId), refused(&peers[0].link, 6, publisherId);
    PeerSink overflow(&peers[0].link, 7, publisherId);
    PeerSink answering(&peers[1].link, 9);
    peers[0].link.sinks = {&playing, &refused, &overflow};
    // One request may wait at the publisher at a time.
    publisher->setPendingPeerLimit(1);
    peers[1].link.sinks = {&answering};
    const auto send = [](RtmfpConnection* from, PeerSink& sink, uint8_t tag) {
        from->runOnNetworkThread([&] {
            from->sendMessage(message(18, {2, 0, 6, 'o', 'n', 'D', 'a', 't', 'a', tag}, sink.id),
                              &sink.channels[2]);
        });
    };
    const auto opened = [&](PeerSink& sink) {
        return waitFor([&] { return sink.peerRecord() && sink.peerRecord()->isReady(); }, 20000);
    };
    player->runOnNetworkThread([&] { player->takeOverStream(&playing); });
    // The data channel waits on the record until the flow to the peer opens.
    EXPECT_EQ(playing.channels[2].flow(), playing.peerRecord().get());
    ASSERT_TRUE(opened(playing));
    send(player, playing, 1);
    uint32_t request = 0;
    std::string asker;
    // The next request, taken once.
    const auto nextRequest = [&] {
        bool taken = false;
        return waitFor([&] { return taken = taken || publisher->takePeerStreamRequest(&request, &asker); },
                       20000);
    };
    ASSERT_TRUE(nextRequest());
    EXPECT_EQ(asker, playerId);
    publisher->answerPeerStream(request, &answering);
    EXPECT_TRUE(waitFor([&] { return answering.got(9, 1); }, 20000));
    EXPECT_TRUE(waitFor([&] { return publisher->peerStreamCount() == 1; }, 5000));
    // The answer comes back on the player's own stream.
    send(publisher, answering, 2);
    EXPECT_TRUE(waitFor([&] { return playing.got(5, 2); }, 20000));
    EXPECT_FALSE(playing.got(9, 2));
    // The publisher's audio and video open two more flows, which the
    // player is asked to align: the playing stream keeps barriers.
    publisher->runOnNetworkThread([&] {
        publisher->sendMessage(message(8, {0x72, 1, 2}, 9, 40), &answering.channels[0]);
        publisher->sendMessage(message(9, {0x17, 1, 0, 0, 0}, 9, 40), &answering.channels[1]);
    });
    const auto tables = [&] {
        size_t n = 0;
        player->runOnNetworkThread([&] { n = player->syncTableCount(); });
        return n;
    };
    EXPECT_TRUE(waitFor([&] { return tables() == 1; }, 20000));
    // The playing stream's record keeps what those flows measured: their
    // session's round trip and, on this clean link, every fragment of each
    // kind delivered.
    PeerFlowFigures figures;
    EXPECT_TRUE(waitFor(
        [&] { return playing.peerRecord()->flowFigures(&figures) && figures.hasAudio && figures.hasVideo; },
        20000));
    EXPECT_GT(figures.roundTripMs, 0);
    EXPECT_EQ(figures.audioDelivery, 1);
    EXPECT_EQ(figures.videoDelivery, 1);

    // A refused request ends the asking stream's flow: its far end is gone.
    player->runOnNetworkThread([&] { player->takeOverStream(&refused); });
    ASSERT_TRUE(opened(refused));
    send(player, refused, 3);
    ASSERT_TRUE(nextRequest());
    // While it waits, a second request is past the bound: its flow ends at
    // once and nothing more waits. (Its message goes once the flow to the
    // peer is open, as the stream's channel sends it: before the takeover
    // has made the stream's record, a message of the stream would go to the
    // server.)
    player->runOnNetworkThread([&] { player->takeOverStream(&overflow); });
    ASSERT_TRUE(opened(overflow));
    send(player, overflow, 4);
    EXPECT_TRUE(waitFor([&] { return overflow.peerRecord() && overflow.peerRecord()->peerClosed(); }, 20000));
    uint32_t none = 0;
    EXPECT_FALSE(publisher->takePeerStreamRequest(&none, &asker));
    publisher->runOnNetworkThread([&] { EXPECT_EQ(publisher->pendingPeerStreams().size(), 1u); });
    publisher->answerPeerStream(request, nullptr);
    EXPECT_TRUE(waitFor([&] { return refused.peerRecord()->peerClosed(); }, 20000));
    EXPECT_TRUE(refused.peerRecord()->takePeerClosedReport());
    EXPECT_FALSE(refused.peerRecord()->takePeerClosedReport());
    EXPECT_EQ(publisher->peerStreamCount(), 1);

    // The player's stream goes, and its barriers with it; the publisher's
    // answering stream hears it.
    player->closePeerStream(5);
    EXPECT_TRUE(waitFor([&] { return tables() == 0; }, 20000));
    EXPECT_TRUE(waitFor([&] { return answering.peerRecord()->peerClosed(); }, 20000));
    EXPECT_EQ(publisher->peerStreamCount(), 0);
    for (Peer& p : peers) {
        p.connection->close();
        p.loop.join();
        p.link.session = nullptr;
        p.connection->release();
    }
}

// ---- The relay against a real TURN server on loopback

// coturn on 127.0.0.1 without authentication, loopback peers allowed, its
// relay ports a range of this process's own; stopped with the object.
class Coturn {
public:
    Coturn() {
        const int base = 40000 + int(getpid() % 200) * 50;
        port = base;
        std::vector<std::string> words{"turnserver",
                                       "-n",
                                       "--no-auth",
                                       "--listening-ip=127.0.0.1",
                                       "--relay-ip=127.0.0.1",
                                       "--listening-port=" + std::to_string(base),
                                       "--allow-loopback-peers",
                                       "--no-cli",
                                       "--no-tls",
                                       "--no-dtls",
                                       "--no-tcp",
                                       "--no-tcp-relay",
                                       "--min-port=" + std::to_string(base + 1),
                                       "--max-port=" + std::to_string(base + 49),
                                       "--log-file=stdout",
                                       "--simple-log"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "turnserver", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Long enough for it to listen; the client asks again every 5 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~Coturn() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port = 0;

private:
    pid_t pid_ = -1;
};

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

// The client over a socket of its own, on an instance's real clock.
struct RelayEnd : rtmfp::TurnListener {
    PlatformUdpSocket socket;
    int allocated = 0, failed = 0;
    std::vector<std::vector<uint8_t>> received;
    sockaddr_in receivedFrom{};
    void relayAllocated(rtmfp::TurnClient*, void*) override { ++allocated; }
    void relayFailed(rtmfp::TurnClient*, void*) override { ++failed; }
    void relayReceive(rtmfp::TurnClient*, void*, const uint8_t* bytes, uint32_t length,
                      const sockaddr* source, uint32_t, int) override {
        received.emplace_back(bytes, bytes + length);
        std::memcpy(&receivedFrom, source, sizeof receivedFrom);
    }
    void relaySend(rtmfp::TurnClient*, void*, const uint8_t* bytes, uint32_t length, const sockaddr* to,
                   uint32_t toLength) override {
        SocketAddress address;
        address.setRaw(to, int(toLength));
        socket.sendTo(bytes, int(length), address);
    }
};

// A group whose members meet through the server: each joins with the
// server channel, the server names each to the other, and the two become
// neighbours whose handles hear of each other.
TEST_F(RtmfpConnectionTest, TheServerChannelMakesTwoMembersNeighbours) {
    Rendezvous server;
    ASSERT_GT(server.port, 0);
    struct Listener : rtmfp::groups::GroupListener {
        std::mutex lock;
        std::vector<std::string> peers;
        void onNeighborConnect(rtmfp::groups::GroupHandle*, void*, const std::string&,
                               const std::string& peerId) override {
            std::lock_guard<std::mutex> hold(lock);
            peers.push_back(peerId);
        }
        std::vector<std::string> seen() {
            std::lock_guard<std::mutex> hold(lock);
            return peers;
        }
    };
    struct Peer {
        RecordingOwner owner;
        TestLink link;
        RtmfpConnection* connection = nullptr;
        std::thread loop;
        Listener listener;
        rtmfp::groups::GroupHandle* handle = nullptr;
    };
    using rtmfp::groups::text::option;
    const std::string group = "G:" + option(0) + option(12);
    Peer peers[2];
    const auto waitFor = [](const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    for (Peer& p : peers) {
        p.owner.uri = "rtmfp://127.0.0.1:" + std::to_string(server.port) + "/app";
        p.connection = new RtmfpConnection(&p.owner, pinned(server));
        p.link.session = p.connection;
        ASSERT_TRUE(p.connection->connectTo("127.0.0.1", server.port, nullptr));
        p.loop = std::thread([&p] { p.connection->runNetworkLoop(p.link.io.get()); });
        const std::vector<uint8_t> command = connectCommand();
        p.link.command.send(20, command.data(), uint32_t(command.size()), 0);
        ASSERT_TRUE(waitFor([&p] { return p.link.command.incomingCount() > 0; }, 10000));
        while (StreamMessage* m = p.link.command.takeIncoming(20)) delete m;
        ASSERT_TRUE(p.connection->runOnNetworkThread([&] {
            if (rtmfp::groups::GroupManager* groups = p.connection->groups())
                p.handle = groups->joinGroup(group.c_str(), nullptr, &p.listener);
        }));
        ASSERT_NE(p.handle, nullptr);
        bool channel = false;
        p.connection->runOnNetworkThread([&] { channel = p.handle->group()->serverChannel() != nullptr; });
        EXPECT_TRUE(channel);
    }
    for (int i = 0; i < 2; ++i) {
        Peer& p = peers[i];
        const std::string other = peers[1 - i].connection->identityText(0);
        EXPECT_TRUE(waitFor([&] { return !p.listener.seen().empty(); }, 20000)) << "member " << i;
        EXPECT_EQ(p.listener.seen(), std::vector<std::string>{other}) << "member " << i;
        // With the server, a hint by peer id is taken.
        int hinted = -1;
        p.connection->runOnNetworkThread([&] { hinted = p.handle->addPeerHint(other.c_str(), false); });
        EXPECT_EQ(hinted, 1);
    }
    for (Peer& p : peers) {
        p.connection->close();
        p.loop.join();
        p.link.session = nullptr;
        p.connection->release();
    }
}

TEST(TurnRelayTest, AllocatesAPermissionAndCarriesDatagramsBothWaysThroughCoturn) {
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("turnserver"), "coturn's turnserver");
    HXgc::GCHeapConfig config;
    config.initialPages = 256;
    HXgc::GCHeap::init(config);
    Coturn coturn;
    {
        auto crypto =
            rtmfp::Ref<rtmfp::RtmfpCryptoAdapter>::adopt(new rtmfp::RtmfpCryptoAdapter(1, nullptr, nullptr));
        rtmfp::testing::SocketHost clock("127.0.0.1", crypto);
        ASSERT_TRUE(clock.ready());
        RelayEnd end;
        SocketAddress any;
        any.anyAddress(AF_INET);
        ASSERT_TRUE(end.socket.open(AF_INET) && end.socket.bind(any));
        // The far peer: a plain socket of the test.
        PlatformUdpSocket far;
        SocketAddress farAt;
        const sockaddr_in farBind = loopback(0);
        farAt.setRaw(&farBind, sizeof farBind);
        ASSERT_TRUE(far.open(AF_INET) && far.bind(farAt));
        const sockaddr_in farAddress = loopback(far.localPort());
        auto client =
            rtmfp::Ref<rtmfp::TurnClient>::adopt(new rtmfp::TurnClient(clock.instance(), &end, nullptr));
        const sockaddr_in server = loopback(coturn.port);
        ASSERT_EQ(client->setRelayServer(reinterpret_cast<const sockaddr*>(&server), 2), 1);
        std::vector<uint8_t> atFar;
        sockaddr_storage farFrom{};
        bool answered = false;
        const auto until = [&](const std::function<bool()>& done, int ms) {
            const auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!done() && std::chrono::steady_clock::now() < stop) {
                pollfd fds[2] = {{end.socket.fd(), POLLIN, 0}, {far.fd(), POLLIN, 0}};
                if (poll(fds, 2, 10) > 0) {
                    uint8_t datagram[2048];
                    SocketAddress from;
                    int got = end.socket.receiveFrom(datagram, sizeof datagram, &from);
                    if (got > 0)
                        client->receiveDatagram(datagram, uint32_t(got), from.raw(), uint32_t(from.length()),
                                                3);
                    got = far.receiveFrom(datagram, sizeof datagram, &from);
                    if (got > 0) {
                        atFar.assign(datagram, datagram + got);
                        std::memcpy(&farFrom, from.raw(), size_t(from.length()));
                    }
                }
                clock.instance()->runTimers();
            }
            return done();
        };
        ASSERT_TRUE(until([&] { return end.allocated > 0; }, 12000));
        sockaddr_storage relayed{};
        uint32_t relayedLength = 0;
        ASSERT_EQ(client->copyRelayedAddress(&relayed, &relayedLength), 1);
        const auto* relayedV4 = reinterpret_cast<const sockaddr_in*>(&relayed);
        EXPECT_EQ(ntohl(relayedV4->sin_addr.s_addr), INADDR_LOOPBACK);
        EXPECT_GT(ntohs(relayedV4->sin_port), coturn.port);
        // Out: the permission first, then the datagram from the relayed
        // address.
        const uint8_t out[] = "through the relay";
        ASSERT_EQ(client->sendThroughRelay(out, sizeof out, reinterpret_cast<const sockaddr*>(&farAddress)),
                  1);
        ASSERT_TRUE(until([&] { return !atFar.empty(); }, 5000));
        EXPECT_EQ(atFar, std::vector<uint8_t>(out, out + sizeof out));
        EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&farFrom)->sin_port, relayedV4->sin_port);
        // Back: to the relayed address, as a Data indication.
        SocketAddress back;
        back.setRaw(&relayed, int(relayedLength));
        const uint8_t reply[] = "and back";
        ASSERT_GT(far.sendTo(reply, sizeof reply, back), 0);
        answered = until([&] { return !end.received.empty(); }, 5000);
        ASSERT_TRUE(answered);
        EXPECT_EQ(end.received[0], std::vector<uint8_t>(reply, reply + sizeof reply));
        EXPECT_EQ(end.receivedFrom.sin_port, farAddress.sin_port);
        EXPECT_EQ(end.failed, 0);
        client->closeRelay();
        client.reset();
        crypto.reset();
    }
    HXgc::GCHeap::destroy();
}

TEST_F(RtmfpConnectionTest, AConnectionWithARelayListsItsRelayedAddress) {
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("turnserver"), "coturn's turnserver");
    Coturn coturn;
    Rendezvous server;
    owner.uri = "rtmfp://127.0.0.1:" + std::to_string(server.port) + "/app";
    auto* connection = new RtmfpConnection(&owner, pinned(server));
    connection->setRelayServer("127.0.0.1:" + std::to_string(coturn.port));
    ASSERT_TRUE(start(connection, "127.0.0.1", server.port));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    while (connection->relayedAddress().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string relayed = connection->relayedAddress();
    ASSERT_EQ(relayed.rfind("127.0.0.1:", 0), 0u) << relayed;
    const std::vector<std::string> listed = connection->peerInfoAddresses();
    EXPECT_NE(std::find(listed.begin(), listed.end(), relayed), listed.end());
    // The connection itself goes on as before.
    const std::vector<uint8_t> command = connectCommand();
    link.command.send(20, command.data(), uint32_t(command.size()), 0);
    std::unique_ptr<StreamMessage> answer(awaitCommand(10000));
    EXPECT_NE(answer, nullptr);
    finish(connection);
    connection->release();
}

} // namespace
} // namespace player
