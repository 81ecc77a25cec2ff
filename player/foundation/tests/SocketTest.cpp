#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AsyncTestSupport.h"
#include "FakeTime.h"
#include "FoundationTestSupport.h"
#include "SocketTestSupport.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/PlatformTcpSocket.h"
#include "player/foundation/PlatformUdpSocket.h"
#include "player/foundation/PlayerSocket.h"
#include "player/foundation/ServerSocketHandle.h"
#include "player/foundation/SocketAddress.h"
#include "player/foundation/SocketWaitSet.h"

namespace player {
namespace {

using testing::LoopbackPeer;
using testing::TestPlayer;
using testing::TestSocketHost;

SocketAddress ipv4(const char* text, int port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, text, &in.sin_addr);
    SocketAddress address;
    address.setRaw(&in, sizeof in);
    return address;
}

TEST(SocketAddressTest, EqualsIgnoresThePortAndSameAddressDoesNot) {
    const SocketAddress a = ipv4("10.1.2.3", 80), b = ipv4("10.1.2.3", 8080), c = ipv4("10.1.2.4", 80);
    EXPECT_TRUE(SocketAddress::equals(a, b));
    EXPECT_FALSE(SocketAddress::sameAddress(a, b));
    EXPECT_TRUE(SocketAddress::sameAddress(a, SocketAddress::copyFrom(b, 80)));
    EXPECT_FALSE(SocketAddress::equals(a, c));
    SocketAddress none, none2;
    EXPECT_TRUE(SocketAddress::sameAddress(none, none2));
    EXPECT_FALSE(SocketAddress::sameAddress(none, a));
    EXPECT_FALSE(SocketAddress::sameAddress(a, none));
}

TEST(SocketAddressTest, RawAnyAddressAndText) {
    unsigned char tooLong[200] = {};
    SocketAddress address = ipv4("1.2.3.4", 5);
    address.setRaw(tooLong, sizeof tooLong);
    EXPECT_FALSE(address.isValid());

    address.anyAddress(AF_INET6);
    ASSERT_TRUE(address.isValid());
    address.setPort(443);
    VantelString text;
    int port = -1, family = -1;
    EXPECT_EQ(socketAddressText(address, &text, &port, &family), 1);
    EXPECT_STREQ(text.c_str(), "::");
    EXPECT_EQ(port, 443);
    EXPECT_EQ(family, AF_INET6);

    EXPECT_EQ(socketAddressText(ipv4("127.0.0.1", 9), &text, &port, &family), 1);
    EXPECT_STREQ(text.c_str(), "127.0.0.1");
    EXPECT_EQ(port, 9);
    EXPECT_EQ(localAddressOf(-1, &text, &port, nullptr), 0);
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_NE(std::strlen(address.toText()), 0u);
}

TEST(SocketAddressTest, BracketedIpv6HostsResolveWithoutTheirBrackets) {
    addrinfo* list = nullptr;
    ASSERT_EQ(resolveHostPort("[::1]", 80, AI_NUMERICHOST, &list, true), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ai_family, AF_INET6);
    freeaddrinfo(list);
    list = nullptr;
    EXPECT_EQ(resolveHostPort("[::1", 80, AI_NUMERICHOST, &list, true), 4);
    EXPECT_EQ(resolveHostPort("::1", 80, 0, nullptr, true), 4);
}

TEST(TcpSocketTest, ConnectsSendsAndReceivesAgainstALoopbackPeer) {
    LoopbackPeer peer([](int fd) {
        const std::string got = testing::readAll(fd, 5);
        const std::string reply = "echo:" + got;
        ::send(fd, reply.data(), reply.size(), 0);
    });
    PlatformTcpSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", peer.port(), false), 1);
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(socket.peerPort(), peer.port());
    EXPECT_STREQ(socket.peerAddressText().c_str(), "127.0.0.1");
    EXPECT_NE(socket.localPort(), 0);
    EXPECT_EQ(socket.pendingError(), 0);
    EXPECT_EQ(socket.send("hello", 5), 5);
    char buffer[32] = {};
    int total = 0;
    while (total < 10) {
        const int n = socket.receive(buffer + total, int(sizeof buffer) - total);
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(std::string(buffer, size_t(total)), "echo:hello");
    // The peer has closed: a blocking socket reads that as -1.
    EXPECT_EQ(socket.receive(buffer, sizeof buffer), -1);
    EXPECT_EQ(socket.close(), 1);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.close(), 1);
    EXPECT_EQ(socket.isReadable(), 0);
}

TEST(TcpSocketTest, ARefusedConnectionFailsAndLeavesTheSocketClosed) {
    int port = 0;
    const int fd = testing::listenLoopback(1, &port);
    ::close(fd);
    PlatformTcpSocket socket;
    EXPECT_EQ(socket.connect("127.0.0.1", port, false), 0);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.connectAddress(ipv4("127.0.0.1", port)), 0);
    EXPECT_FALSE(socket.isOpen());
}

TEST(TcpSocketTest, WritingToAClosedPeerReportsAnErrorInsteadOfASignal) {
    LoopbackPeer peer([](int) {});
    PlatformTcpSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", peer.port(), false), 1);
    char byte;
    EXPECT_EQ(socket.receive(&byte, 1), -1); // the peer closed
    std::vector<char> block(65536, 'x');
    int result = 0;
    for (int i = 0; i < 50 && result >= 0; ++i) result = socket.send(block.data(), int(block.size()));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(UdpSocketTest, DatagramsTravelToAndFromALoopbackPeerAndEmptyReadsDoNotBlock) {
    // The peer: a plain datagram socket on a thread that echoes one datagram.
    const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    const SocketAddress peerAddress = ipv4("127.0.0.1", 0);
    ASSERT_EQ(::bind(peer, peerAddress.raw(), socklen_t(peerAddress.length())), 0);
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(peer, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    std::thread echo([peer] {
        char buffer[64];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n > 0) sendto(peer, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    });

    PlatformUdpSocket socket;
    ASSERT_EQ(socket.open(AF_INET), 1);
    EXPECT_FALSE(socket.isBlocking());
    EXPECT_EQ(socket.setReuseAddress(true), 1);
    ASSERT_EQ(socket.bind(ipv4("127.0.0.1", 0)), 1);
    EXPECT_NE(socket.localPort(), 0);

    char buffer[64];
    SocketAddress from;
    EXPECT_EQ(socket.receiveFrom(buffer, sizeof buffer, &from), -1);
    EXPECT_EQ(errno, EAGAIN);

    EXPECT_EQ(socket.sendTo("ping", 4, ipv4("127.0.0.1", ntohs(bound.sin_port))), 4);
    int n = -1;
    for (int i = 0; i < 2000 && n < 0; ++i) {
        n = socket.receiveFrom(buffer, sizeof buffer, &from);
        if (n < 0) usleep(1000);
    }
    echo.join();
    ::close(peer);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(from.port(), ntohs(bound.sin_port));
}

TEST(UdpSocketTest, BroadcastOnlyOnAClosedSocketAndMembershipNeedsAMatchingFamily) {
    PlatformUdpSocket socket;
    ASSERT_EQ(socket.open(AF_INET), 1);
    EXPECT_EQ(socket.broadcast("x", 1, 9, AF_INET), 0);
    SocketAddress group6;
    group6.anyAddress(AF_INET6);
    EXPECT_EQ(socket.setMulticastMembership(true, group6), 0);
    EXPECT_EQ(socket.joinSourceGroup(0, ipv4("232.1.1.1", 0), SocketAddress()), 0);
    EXPECT_EQ(socket.joinSourceGroup(0, ipv4("232.1.1.1", 0), group6), 0);
    EXPECT_EQ(socket.close(), 1);
    EXPECT_EQ(socket.setReuseAddress(true), 0);
}

TEST(UdpSocketTest, JoinsAndLeavesAMulticastGroup) {
    PlatformUdpSocket socket;
    ASSERT_EQ(socket.open(AF_INET), 1);
    const SocketAddress group = ipv4("239.255.7.7", 0);
    if (socket.setMulticastMembership(true, group) == 0) {
        if (errno == ENODEV) GTEST_SKIP() << "no multicast route on this machine";
        FAIL() << "join failed: " << errno;
    }
    EXPECT_EQ(socket.setMulticastMembership(false, group), 1);
    EXPECT_EQ(socket.setMulticastMembership(false, group), 0) << "not a member any more";
    EXPECT_EQ(socket.joinSourceGroup(0, ipv4("232.1.1.1", 0), ipv4("127.0.0.1", 0)), 1);
}

TEST(ServerSocketTest, AcceptedConnectionsBecomeConnectedPlayerSockets) {
    TestSocketHost host;
    ASyncManager manager;
    TestPlayer player(manager);
    addrinfo* info = nullptr;
    ASSERT_NE(resolvePassive(&info, "127.0.0.1", 0, AI_NUMERICHOST, AF_INET, SOCK_STREAM, IPPROTO_TCP),
              nullptr);
    ServerSocketHandle server;
    EXPECT_EQ(server.listen(0), 0); // closed
    EXPECT_EQ(server.accept(), -1);
    ASSERT_EQ(server.bind(info), 1);
    EXPECT_EQ(server.bind(info), 0); // only while closed
    freeaddrinfo(info);
    ASSERT_EQ(server.listen(0), 1);
    EXPECT_STREQ(server.localAddressText().c_str(), "127.0.0.1");

    PlatformTcpSocket client;
    ASSERT_EQ(client.connect("127.0.0.1", server.localPort(), false), 1);
    const int fd = server.accept();
    ASSERT_GE(fd, 0);
    PlayerSocket* accepted = PlayerSocket::fromAccepted(manager, &player, &host, fd);
    EXPECT_EQ(accepted->state(), PlayerSocket::kConnected);
    EXPECT_EQ(accepted->peerPort(), client.localPort());
    EXPECT_EQ(client.send("abc", 3), 3);
    std::string got;
    for (int i = 0; i < 200 && got.size() < 3; ++i) {
        accepted->poll();
        got += accepted->takeReceived();
        if (got.size() < 3) usleep(1000);
    }
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(server.close(), 1);
    EXPECT_FALSE(server.isOpen());
}

TEST(SocketWaitSetTest, TheFirstReadableMemberWinsAndTheWakePipeConsumesOneByte) {
    LoopbackPeer peer([](int fd) { testing::readAll(fd, 1); });
    PlatformTcpSocket socket;
    ASSERT_EQ(socket.connect("127.0.0.1", peer.port(), false), 1);
    SocketWaitSocket member(&socket);
    WakePipe pipe;
    SocketWaitSet set;
    set.add(&member);
    set.add(&pipe);
    int error = -1;
    EXPECT_EQ(set.wait(0, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(pipe.wake(), 1);
    EXPECT_EQ(set.wait(1000, &error), 2);
    EXPECT_EQ(member.position, 1);
    EXPECT_EQ(pipe.position, 2);
    EXPECT_EQ(set.wait(0, &error), 0) << "the byte was consumed";
    EXPECT_EQ(error, 0);
    socket.send("x", 1);
}

// A player socket that records its state changes.
class RecordingSocket : public PlayerSocket {
public:
    using PlayerSocket::PlayerSocket;
    void onStateChanged(int32_t, int32_t to) override { states.push_back(to); }
    std::vector<int32_t> states;
};

class PlayerSocketTest : public testing::HeapFixture {
protected:
    // The sockets and their connect threads end before the heap does.
    void TearDown() override {
        manager.cancelAll();
        manager.reap(nullptr);
        testing::HeapFixture::TearDown();
    }
    TestSocketHost host;
    ASyncManager manager;
    TestPlayer player{manager};
};

TEST_F(PlayerSocketTest, ConnectsByHostThroughBothConnectingStatesAndServicesDataFromTheTick) {
    LoopbackPeer peer([](int fd) {
        const std::string got = testing::readAll(fd, 4);
        ::send(fd, got.data(), got.size(), 0);
        testing::readAll(fd, 1);
    });
    auto* socket = new RecordingSocket(manager, &player, &host);
    ASSERT_EQ(socket->connect("127.0.0.1", peer.port()), 1);
    EXPECT_EQ(socket->state(), PlayerSocket::kConnectingByHost);
    EXPECT_EQ(socket->connect("127.0.0.1", peer.port()), 0);
    testing::pollUntilSettled(socket);
    ASSERT_EQ(socket->state(), PlayerSocket::kConnected);
    EXPECT_EQ(socket->states, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(socket->address().port(), peer.port());
    EXPECT_EQ(socket->connect("127.0.0.1", peer.port()), 0) << "already connected";

    socket->queueSend("ping", 4);
    std::string got;
    for (int i = 0; i < 500 && got.size() < 4; ++i) {
        pollPlayerSockets(manager, &player);
        got += socket->takeReceived();
        if (got.size() < 4) usleep(1000);
    }
    EXPECT_EQ(got, "ping");
    EXPECT_EQ(socket->queuedBytes(), 0);
    socket->send("x", 1);
}

TEST_F(PlayerSocketTest, APeerThatClosesMidMessageEndsInStateZero) {
    LoopbackPeer peer([](int fd) { ::send(fd, "<partial", 8, 0); });
    auto* socket = new RecordingSocket(manager, &player, &host);
    ASSERT_EQ(socket->connectAddress(ipv4("127.0.0.1", peer.port()), "127.0.0.1", peer.port()), 1);
    EXPECT_EQ(socket->state(), PlayerSocket::kConnectingByAddress);
    std::string got;
    for (int i = 0; i < 1000 && socket->state() != PlayerSocket::kClosed; ++i) {
        socket->poll();
        got += socket->takeReceived();
        usleep(1000);
    }
    EXPECT_EQ(got, "<partial");
    EXPECT_EQ(socket->state(), PlayerSocket::kClosed);
    EXPECT_TRUE(socket->isCancelled());
    EXPECT_EQ(socket->states, (std::vector<int32_t>{2, 3, 0}));
}

TEST_F(PlayerSocketTest, ARefusedConnectEndsInStateZero) {
    int port = 0;
    ::close(testing::listenLoopback(1, &port));
    auto* socket = new RecordingSocket(manager, &player, &host);
    ASSERT_EQ(socket->connect("127.0.0.1", port), 1);
    testing::pollUntilSettled(socket);
    EXPECT_EQ(socket->state(), PlayerSocket::kClosed);
    EXPECT_EQ(socket->states, (std::vector<int32_t>{1, 0}));
}

TEST_F(PlayerSocketTest, OldContentReadsAtMostOneKilobytePerPoll) {
    for (int version : {8, 9}) {
        host.version = version;
        std::atomic<bool> sent{false};
        LoopbackPeer peer([&sent](int fd) {
            const std::string block(5000, 'q');
            ::send(fd, block.data(), block.size(), 0);
            sent = true;
            testing::readAll(fd, 1);
        });
        auto* socket = new PlayerSocket(manager, &player, &host);
        ASSERT_EQ(socket->connect("127.0.0.1", peer.port()), 1);
        testing::pollUntilSettled(socket);
        ASSERT_EQ(socket->state(), PlayerSocket::kConnected);
        while (!sent) usleep(1000);
        usleep(20000);
        // The poll that saw the connection complete may have read already.
        const size_t settled = socket->takeReceived().size();
        socket->poll();
        const size_t next = socket->takeReceived().size();
        if (version == 8) {
            EXPECT_LE(settled, 1024u);
            EXPECT_EQ(next, 1024u);
        } else {
            EXPECT_EQ(settled + next, 5000u);
        }
        socket->send("x", 1);
    }
}

TEST_F(PlayerSocketTest, AConnectStillPendingAfterFifteenSecondsOfThePlayerClockIsAbandoned) {
    testing::FakeTime time;
    testing::StalledListener stalled;
    auto* socket = new RecordingSocket(manager, &player, &host);
    ASSERT_EQ(socket->connect("127.0.0.1", stalled.port()), 1);
    // The limit counts from the clock the thread reads when its attempt starts,
    // which a loaded machine may delay well past the thread's creation.
    for (int i = 0; i < 5000 && !socket->hasConnectStarted(); ++i) usleep(1000);
    ASSERT_TRUE(socket->hasConnectStarted());
    usleep(20000);
    socket->poll();
    ASSERT_EQ(socket->state(), PlayerSocket::kConnectingByHost) << "the connect must still be pending";
    time.advanceMs(15000);
    socket->poll();
    EXPECT_EQ(socket->state(), PlayerSocket::kConnectingByHost) << "15,000 ms is not yet more than the limit";
    time.advanceMs(1);
    socket->poll();
    EXPECT_EQ(socket->state(), PlayerSocket::kClosed);
    EXPECT_TRUE(socket->isCancelled());
    // Entering state 0 closed the socket, which also ends the pending connect.
    for (int i = 0; i < 5000 && socket->isConnectThreadRunning(); ++i) usleep(1000);
    EXPECT_FALSE(socket->isConnectThreadRunning());
}

TEST_F(PlayerSocketTest, TheTickSkipsSocketsDuringAModalWaitAndStopsForAClosingPlayer) {
    auto* socket = PlayerSocket::fromAccepted(manager, &player, &host, -1);
    // An accepted descriptor of -1 cannot report its error: a poll closes it.
    host.modal = 1;
    pollPlayerSockets(manager, &player);
    EXPECT_EQ(socket->state(), PlayerSocket::kConnected);
    host.modal = 0;
    player.closing = true;
    pollPlayerSockets(manager, &player);
    EXPECT_EQ(socket->state(), PlayerSocket::kConnected);
    player.closing = false;
    pollPlayerSockets(manager, &player);
    EXPECT_EQ(socket->state(), PlayerSocket::kClosed);
}

} // namespace
} // namespace player
