#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AsyncTestSupport.h"
#include "FoundationTestSupport.h"
#include "SocketTestSupport.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/XmlSocketPeer.h"

namespace player {
namespace {

using testing::LoopbackPeer;
using testing::TestPlayer;
using testing::TestSocketHost;

struct Target : XmlSocketTarget {
    XmlSocketPeer* peer = nullptr;
    std::vector<std::string> messages;
    void setNativePeer(XmlSocketPeer* p) override { peer = p; }
    void deliverMessage(const char* text, int length) override {
        messages.emplace_back(text, size_t(length));
    }
};

class XmlSocketPeerTest : public testing::HeapFixture {
protected:
    // The sockets and their connect threads end before the heap does.
    void TearDown() override {
        manager.cancelAll();
        manager.reap(nullptr);
        testing::HeapFixture::TearDown();
    }
    XmlSocketPeer* makePeer() { return new XmlSocketPeer(manager, &player, &host, &target, 7, nullptr); }
    void feed(XmlSocketPeer* peer, const std::string& bytes) {
        peer->onData(0, bytes.data(), int(bytes.size()));
    }

    TestSocketHost host;
    Target target;
    ASyncManager manager;
    TestPlayer player{manager};
};

TEST_F(XmlSocketPeerTest, MessagesEndAtEachNulAndSurviveSplitReads) {
    XmlSocketPeer* peer = makePeer();
    EXPECT_EQ(target.peer, peer);
    feed(peer, "<a>on");
    EXPECT_TRUE(target.messages.empty()) << "bytes without a NUL stay buffered";
    EXPECT_STREQ(peer->pendingMessage().c_str(), "<a>on");
    feed(peer, std::string("e</a>\0<b/>\0<c", 13));
    EXPECT_EQ(target.messages, (std::vector<std::string>{"<a>one</a>", "<b/>"}));
    EXPECT_STREQ(peer->pendingMessage().c_str(), "<c");
    feed(peer, std::string("\0\0", 2));
    EXPECT_EQ(target.messages.size(), 4u);
    EXPECT_EQ(target.messages[2], "<c");
    EXPECT_EQ(target.messages[3], "") << "a NUL right after a NUL is an empty message";
    EXPECT_EQ(host.entries, host.leaves);
}

TEST_F(XmlSocketPeerTest, ByteOrderMarksAndTheCodePageDecideTheDecoding) {
    struct Case {
        int version;
        bool codePage;
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {6, false, std::string("\xFE\xFF\x4E\x2D\0", 5), "\xE4\xB8\xAD"},
        {6, false, std::string("\xFF\xFE\x2D\x4E\0", 5), "\xE4\xB8\xAD"},
        {6, false, std::string("\xFF\xFE\x41", 3) + std::string("\0", 1), ""}, // half a unit: nothing
        {5, false, std::string("\xFE\xFF\x4E\x2D\0", 5), "\xFE\xFF\x4E\x2D"},  // old content: as it is
        {6, true, std::string("caf\x8E\0", 5), "caf\xC3\xA9"},                 // Mac Roman
        {6, false, std::string("caf\x8E\0", 5), "caf\x8E"},
    };
    for (const Case& c : cases) {
        host.version = c.version;
        host.codePage = c.codePage;
        target.messages.clear();
        XmlSocketPeer* peer = makePeer();
        feed(peer, c.bytes);
        ASSERT_EQ(target.messages.size(), 1u) << c.version;
        EXPECT_EQ(target.messages[0], c.expected) << c.version << " " << c.codePage;
        peer->detach();
    }
}

TEST_F(XmlSocketPeerTest, DataIsIgnoredWithoutATargetWhileResettingOnErrorsOrWhenEntryIsRefused) {
    XmlSocketPeer* peer = makePeer();
    host.resetting = true;
    feed(peer, std::string("a\0", 2));
    host.resetting = false;
    peer->onData(1, nullptr, 0);
    host.refuseEntry = true;
    feed(peer, std::string("b\0", 2));
    host.refuseEntry = false;
    EXPECT_TRUE(target.messages.empty());
    EXPECT_EQ(peer->pendingMessage().length(), 0);

    peer->onTargetReleased();
    EXPECT_EQ(target.peer, nullptr);
    EXPECT_EQ(peer->target(), nullptr);
    EXPECT_TRUE(peer->isCancelled());
    feed(peer, std::string("c\0", 2));
    EXPECT_TRUE(target.messages.empty());
}

TEST_F(XmlSocketPeerTest, MessagesArriveOverARealConnectionInPieces) {
    LoopbackPeer server([](int fd) {
        ::send(fd, "\xFE\xFF", 2, 0);
        usleep(20000);
        ::send(fd, "\x4E\x2D", 2, 0);
        usleep(20000);
        ::send(fd, "\0<ok/>\0", 7, 0);
        testing::readAll(fd, 1);
    });
    XmlSocketPeer* peer = makePeer();
    ASSERT_EQ(peer->connect("127.0.0.1", server.port()), 1);
    testing::pollUntilSettled(peer);
    ASSERT_EQ(peer->state(), PlayerSocket::kConnected);
    for (int i = 0; i < 1000 && target.messages.size() < 2; ++i) {
        pollPlayerSockets(manager, &player);
        usleep(1000);
    }
    EXPECT_EQ(target.messages, (std::vector<std::string>{"\xE4\xB8\xAD", "<ok/>"}));
    peer->send("x", 1);
}

} // namespace
} // namespace player
