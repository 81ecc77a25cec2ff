// The platform's network services below the shell: datagram sockets on
// loopback, the stream pair against a Python peer and openssl s_server
// with an authority made here, the local interface addresses against
// `ip -j addr`, the proxy answers and the UTF-16 copy.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "host/cfnetwork/StreamPair.h"
#include "host/corefoundation/HostCFString.h"
#include "player/foundation/LocalAddresses.h"
#include "player/foundation/PlatformDatagramSocket.h"
#include "player/foundation/PlatformUdpSocket.h"
#include "player/foundation/ProxyServer.h"
#include "player/foundation/SocketAddress.h"
#include "player/foundation/StreamSocketPair.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

using testing::SpawnedPeer;

struct AddressList {
    addrinfo* list = nullptr;
    AddressList(const char* host, int port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        getaddrinfo(host, std::to_string(port).c_str(), &hints, &list);
    }
    // Two lists chained: this one's entries, then other's.
    void append(AddressList& other) {
        addrinfo* last = list;
        while (last->ai_next) last = last->ai_next;
        last->ai_next = other.list;
        other.list = nullptr;
        chained_ = true;
    }
    ~AddressList() {
        if (list) freeaddrinfo(list);
    }
    bool chained_ = false;
};

TEST(DatagramSocketTest, BindsTheIpv6AddressOnlyWhenTheListStartsWithOne) {
    PlatformDatagramSocket socket;
    // Each list separately, then chained: freeaddrinfo frees the whole chain.
    AddressList v6("::1", 0), v4("127.0.0.1", 0);
    ASSERT_TRUE(v6.list && v4.list);
    v6.append(v4);
    ASSERT_TRUE(socket.bind(v6.list));
    std::string text;
    int family = 0;
    EXPECT_TRUE(socket.localAddress(&text, &family));
    EXPECT_EQ(text, "::1");
    EXPECT_EQ(family, AF_INET6);
    EXPECT_GT(socket.localPort(), 0);
    // Already open.
    AddressList again("127.0.0.1", 0);
    EXPECT_FALSE(socket.bind(again.list));

    // An IPv4 socket refuses the IPv6-only option, so a v6-first list whose
    // v6 address cannot bind binds nothing at all.
    PlatformDatagramSocket second;
    AddressList unbindable("::ffff:203.0.113.1", 0), v4b("127.0.0.1", 0);
    unbindable.append(v4b);
    EXPECT_FALSE(second.bind(unbindable.list));
    EXPECT_FALSE(second.isOpen());
}

TEST(DatagramSocketTest, ReceivesWithBothEndsAsNumericText) {
    PlatformDatagramSocket receiver, sender;
    AddressList any("127.0.0.1", 0);
    ASSERT_TRUE(receiver.bind(any.list));
    ASSERT_TRUE(sender.bind(any.list));

    char buffer[64];
    int size = sizeof buffer;
    std::string from = "x", local = "x";
    int fromPort = 9, localPort = 9;
    // Nothing waiting: false at once, everything cleared.
    EXPECT_FALSE(receiver.receive(buffer, &size, &from, &fromPort, &local, &localPort, 0));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(from, "");
    EXPECT_EQ(local, "");
    EXPECT_EQ(fromPort, 0);
    EXPECT_EQ(localPort, 0);

    AddressList to("127.0.0.1", receiver.localPort());
    EXPECT_EQ(sender.send("hello", 5, to.list), DatagramSocket::kSent);
    size = sizeof buffer;
    ASSERT_TRUE(receiver.receive(buffer, &size, &from, &fromPort, &local, &localPort, 1000));
    EXPECT_EQ(std::string(buffer, size_t(size)), "hello");
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, sender.localPort());
    EXPECT_EQ(local, "127.0.0.1");
    EXPECT_EQ(localPort, receiver.localPort());

    // Connected: send without a list goes to the peer, whose address reads back.
    EXPECT_EQ(sender.remotePort(), 0);
    ASSERT_TRUE(sender.connect(to.list));
    std::string peer;
    int family = 0;
    EXPECT_TRUE(sender.remoteAddress(&peer, &family));
    EXPECT_EQ(peer, "127.0.0.1");
    EXPECT_EQ(sender.remotePort(), receiver.localPort());
    EXPECT_EQ(sender.send("again", 5, nullptr), DatagramSocket::kSent);
    size = sizeof buffer;
    ASSERT_TRUE(receiver.receive(buffer, &size, &from, &fromPort, &local, &localPort, 1000));
    EXPECT_EQ(std::string(buffer, size_t(size)), "again");

    EXPECT_TRUE(sender.close());
    EXPECT_FALSE(sender.isOpen());
    EXPECT_EQ(sender.send("x", 1, to.list), DatagramSocket::kSendFailed);
    EXPECT_FALSE(sender.connect(to.list));
    EXPECT_FALSE(sender.localAddress(&peer, &family));
    EXPECT_EQ(peer, "");
    EXPECT_EQ(sender.localPort(), 0);
}

TEST(DatagramSocketTest, AnOversizedDatagramIsTooLargeAndTriesNoOtherAddress) {
    PlatformDatagramSocket sender, second;
    AddressList any("127.0.0.1", 0);
    ASSERT_TRUE(sender.bind(any.list));
    AddressList any2("127.0.0.1", 0);
    ASSERT_TRUE(second.bind(any2.list));
    // The second address would take a small datagram; the first failure stops.
    AddressList first("127.0.0.1", 9), then("127.0.0.1", second.localPort());
    first.append(then);
    std::string big(70000, 'x');
    EXPECT_EQ(sender.send(big.data(), int(big.size()), first.list), DatagramSocket::kMessageTooLarge);
    char buffer[16];
    int size = sizeof buffer;
    EXPECT_FALSE(second.receive(buffer, &size, nullptr, nullptr, nullptr, nullptr, 100));
}

TEST(DatagramSocketTest, TheReceiveThreadHandsEachDatagramToTheHandler) {
    PlatformDatagramSocket receiver, sender;
    AddressList any("127.0.0.1", 0);
    ASSERT_TRUE(receiver.bind(any.list));
    ASSERT_TRUE(sender.bind(any.list));
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> got;
    ASSERT_TRUE(receiver.startReceiving([&](const DatagramSocket::Datagram& datagram) {
        std::lock_guard<std::mutex> hold(lock);
        got.emplace_back(reinterpret_cast<const char*>(datagram.data), size_t(datagram.size));
        arrived.notify_all();
    }));
    EXPECT_FALSE(receiver.startReceiving(nullptr));
    AddressList to("127.0.0.1", receiver.localPort());
    sender.send("one", 3, to.list);
    sender.send("two", 3, to.list);
    {
        std::unique_lock<std::mutex> wait(lock);
        arrived.wait_for(wait, std::chrono::seconds(10), [&] { return got.size() == 2; });
    }
    receiver.stopReceiving();
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(receiver.isReceiving());
}

// A connect and a close from another thread while the receive thread
// waits and reads: each comes before or after a read, and a datagram of
// the connected peer still arrives (the thread sanitizer sees the order).
TEST(DatagramSocketTest, AConnectAndACloseBesideTheReceiveThread) {
    PlatformDatagramSocket receiver, peer;
    AddressList any("127.0.0.1", 0);
    ASSERT_TRUE(receiver.bind(any.list));
    ASSERT_TRUE(peer.bind(any.list));
    std::atomic<int> arrived{0};
    ASSERT_TRUE(receiver.startReceiving([&](const DatagramSocket::Datagram& datagram) {
        if (datagram.sourcePort == peer.localPort()) ++arrived;
    }));
    AddressList toReceiver("127.0.0.1", receiver.localPort());
    AddressList toPeer("127.0.0.1", peer.localPort());
    for (int i = 0; i < 50 && arrived.load() == 0; ++i) {
        EXPECT_TRUE(receiver.connect(toPeer.list));
        peer.send("hello", 5, toReceiver.list);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(arrived.load(), 0);
    EXPECT_TRUE(receiver.close());
    EXPECT_FALSE(receiver.isOpen());
    receiver.stopReceiving();
}

// ---- Stream pair

std::string peerScript() {
    return std::string(NIMBRA_FOUNDATION_TEST_DIR) + "/stream_peer.py";
}

int readSome(StreamSocketPair& pair, std::string* out, size_t want) {
    char buffer[256];
    for (int i = 0; i < 500 && out->size() < want; ++i) {
        const int n = pair.read(buffer, sizeof buffer);
        if (n < 0) return n;
        out->append(buffer, size_t(n));
    }
    return int(out->size());
}

TEST(StreamSocketPairTest, WritesAndReadsAgainstAPythonPeer) {
    SpawnedPeer peer({nimbra::test::python3(), peerScript(), "greet"});
    ASSERT_TRUE(peer.started());
    const int port = std::atoi(peer.readLine().c_str());
    ASSERT_GT(port, 0);
    StreamSocketPair pair;
    char buffer[16];
    EXPECT_EQ(pair.read(buffer, sizeof buffer), -1); // never opened
    EXPECT_EQ(pair.write("x", 1), -1);
    ASSERT_TRUE(pair.open("127.0.0.1", port));
    EXPECT_FALSE(pair.open("127.0.0.1", port)); // already open
    std::string got;
    readSome(pair, &got, 5);
    EXPECT_EQ(got, "hello");
    // Nothing waits now: 0, not a block.
    EXPECT_EQ(pair.read(buffer, sizeof buffer), 0);
    int written = 0;
    for (int i = 0; i < 500 && written == 0; ++i) written = pair.write("ping", 4);
    EXPECT_EQ(written, 4);
    got.clear();
    readSome(pair, &got, 4);
    EXPECT_EQ(got, "ping");
    EXPECT_TRUE(pair.close());
    EXPECT_EQ(pair.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(pair.write("x", 1), -1);
}

TEST(StreamSocketPairTest, ANameThatDoesNotResolveFailsTheRead) {
    StreamSocketPair pair;
    ASSERT_TRUE(pair.open("no-such-host.invalid", 80));
    char buffer[8];
    EXPECT_EQ(pair.read(buffer, sizeof buffer), -1);
}

TEST(StreamSocketPairTest, ACloseFromAnotherThreadEndsAReadWaitingForAHungHandshake) {
    SpawnedPeer peer({nimbra::test::python3(), peerScript(), "silent"});
    const int port = std::atoi(peer.readLine().c_str());
    ASSERT_GT(port, 0);
    StreamSocketPair pair;
    ASSERT_EQ(pair.openSecure("127.0.0.1", port), StreamSocketPair::kSecureStarted);
    std::atomic<int> result{1};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        char buffer[8];
        reading = true;
        result = pair.read(buffer, sizeof buffer);
    });
    while (!reading) std::this_thread::yield();
    ASSERT_TRUE(peer.waitFor("accepted"));
    // The reader waits in "opening" without the lock, so this takes it.
    EXPECT_TRUE(pair.close());
    reader.join();
    EXPECT_EQ(result.load(), -1);
}

TEST(StreamSocketPairTest, TheConnectTimeOutBoundsTheOpening) {
    SpawnedPeer peer({nimbra::test::python3(), peerScript(), "silent"});
    const int port = std::atoi(peer.readLine().c_str());
    ASSERT_GT(port, 0);
    StreamSocketPair pair;
    pair.setConnectTimeout(100);
    ASSERT_EQ(pair.openSecure("127.0.0.1", port), StreamSocketPair::kSecureStarted);
    char buffer[8];
    EXPECT_EQ(pair.read(buffer, sizeof buffer), -1);
}

// A test authority, a server certificate it signs for 127.0.0.1, and a
// second authority that signed nothing, made with the openssl tool.
class TlsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/nimbra-tls-XXXXXX";
        dir = mkdtemp(pattern);
        auto openssl = [](std::vector<std::string> args) {
            args.insert(args.begin(), "openssl");
            return testing::runCommand(args);
        };
        std::ofstream(dir + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
        ready = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/ca.key", "-out",
                         dir + "/ca.pem", "-days", "2", "-subj", "/CN=Nimbra Test Authority"}) &&
                openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/other.key",
                         "-out", dir + "/other.pem", "-days", "2", "-subj", "/CN=Other Authority"}) &&
                openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/server.key", "-out",
                         dir + "/server.csr", "-subj", "/CN=127.0.0.1"}) &&
                openssl({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey",
                         dir + "/ca.key", "-CAcreateserial", "-out", dir + "/server.pem", "-days", "2",
                         "-extfile", dir + "/ext.cnf"});
    }
    static void TearDownTestSuite() {
        hostcfnet::setTrustAnchorsFile("");
        std::filesystem::remove_all(dir);
    }
    void SetUp() override { ASSERT_TRUE(ready) << "the openssl tool could not make the test authority"; }
    void TearDown() override { hostcfnet::setTrustAnchorsFile(""); }

    // openssl s_server with the signed certificate, reversing each line.
    std::unique_ptr<SpawnedPeer> server(int port) {
        auto peer = std::make_unique<SpawnedPeer>(std::vector<std::string>{
            "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
            dir + "/server.pem", "-key", dir + "/server.key", "-rev", "-naccept", "1", "-tls1_2"});
        if (!peer->waitFor("ACCEPT")) return nullptr;
        return peer;
    }

    static inline std::string dir;
    static inline bool ready = false;
};

TEST_F(TlsFixture, ASecurePairCarriesDataToAPeerTheAuthorityVouchesFor) {
    const int port = testing::freeLoopbackPort();
    auto peer = server(port);
    ASSERT_TRUE(peer);
    hostcfnet::setTrustAnchorsFile(dir + "/ca.pem");
    StreamSocketPair pair;
    ASSERT_EQ(pair.openSecure("127.0.0.1", port), StreamSocketPair::kSecureStarted);
    char buffer[64];
    // The first read waits out the handshake.
    EXPECT_EQ(pair.read(buffer, sizeof buffer), 0);
    int written = 0;
    for (int i = 0; i < 500 && written == 0; ++i) written = pair.write("hello\n", 6);
    ASSERT_EQ(written, 6);
    std::string got;
    EXPECT_GE(readSome(pair, &got, 6), 6);
    EXPECT_EQ(got, "olleh\n");
}

TEST_F(TlsFixture, AnUnknownAuthorityOrAWrongHostNameIsRefused) {
    struct Case {
        const char* anchors;
        const char* host;
    };
    for (const Case& c : {Case{"/other.pem", "127.0.0.1"}, Case{"/ca.pem", "localhost"}}) {
        SCOPED_TRACE(std::string(c.anchors) + " " + c.host);
        const int port = testing::freeLoopbackPort();
        auto peer = server(port);
        ASSERT_TRUE(peer);
        hostcfnet::setTrustAnchorsFile(dir + c.anchors);
        StreamSocketPair pair;
        ASSERT_EQ(pair.openSecure(c.host, port), StreamSocketPair::kSecureStarted);
        char buffer[16];
        EXPECT_EQ(pair.read(buffer, sizeof buffer), -1);
        EXPECT_EQ(pair.write("x", 1), -1);
    }
}

TEST(StreamSocketPairTest, TheTransportsFixedAnswers) {
    EXPECT_TRUE(secureStreamSocketsAvailable());
    EXPECT_NE(switchProxyTunnelToSecure(), StreamSocketPair::kSecureStarted);
    void* first = &first;
    void* second = &second;
    EXPECT_FALSE(networkChangeInterfaces(&first, &second));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

// ---- Local addresses

// The addresses `ip -j addr` lists, as "family text" (IPv6 link-local
// scope ids left out of the text, as inet_ntop leaves them).
std::multiset<std::string> ipAddresses(int family) {
    std::multiset<std::string> out;
    const std::string command = nimbra::test::python3() +
                                " -c 'import json,subprocess\n"
                                "for i in json.loads(subprocess.check_output([\"ip\",\"-j\",\"addr\"])):\n"
                                "  for a in i.get(\"addr_info\",[]): print(a[\"family\"], a[\"local\"])'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const bool v4 = text.rfind("inet ", 0) == 0;
        if (family == AF_INET && !v4) continue;
        out.insert(text);
    }
    pclose(pipe);
    return out;
}

TEST(LocalAddressesTest, EqualTheSystemsListWithTheSocketsPort) {
    PlatformUdpSocket socket;
    ASSERT_EQ(socket.open(AF_INET), 1);
    SocketAddress any;
    any.anyAddress(AF_INET);
    ASSERT_EQ(socket.bind(any), 1);
    const int port = socket.localPort();
    ASSERT_GT(port, 0);
    for (int family : {0, AF_INET}) {
        SCOPED_TRACE(family);
        SocketAddress* list = nullptr;
        int count = 0;
        const std::multiset<std::string> expected = ipAddresses(family);
        ASSERT_FALSE(expected.empty());
        ASSERT_TRUE(localAddresses(&socket, family, &list, &count));
        std::multiset<std::string> got;
        for (int i = 0; i < count; ++i) {
            std::string text;
            int p = 0, f = 0;
            numericAddressText(list[i].raw(), &text, &p, &f);
            EXPECT_EQ(p, port);
            got.insert(std::string(f == AF_INET ? "inet " : "inet6 ") + text);
        }
        delete[] list;
        EXPECT_EQ(got, expected);
    }
    // Without a socket the port is 0.
    SocketAddress* list = nullptr;
    int count = 0;
    ASSERT_TRUE(localAddresses(nullptr, AF_INET, &list, &count));
    EXPECT_EQ(list[0].port(), 0);
    delete[] list;
}

// ---- Proxy answers and the UTF-16 copy

TEST(ProxyServerTest, AnswersOnlyWhileEnabledAndNotForExceptions) {
    ProxyServer::Settings s;
    s.httpHost = "proxy.test";
    s.httpPort = 3128;
    ProxyServer::storeSettings(s);
    struct Fixed : ProxyServer {
        void readSettings() override {}
    } proxy;
    std::string host;
    int port = 0;
    EXPECT_FALSE(proxy.getProxy("example.org", false, &host, &port)); // off, with a host set
    s.httpEnabled = true;
    s.exceptions = {"Intra.Test"};
    ProxyServer::storeSettings(s);
    EXPECT_TRUE(proxy.getProxy("example.org", false, &host, &port));
    EXPECT_EQ(host, "proxy.test");
    EXPECT_EQ(port, 3128);
    EXPECT_FALSE(proxy.getProxy("intra.test", false, &host, &port));
    EXPECT_FALSE(proxy.getProxy("example.org", true, &host, &port)); // no HTTPS proxy
    EXPECT_EQ(proxy.requestChangeNotifications(), ProxyServer::kNotificationsUnavailable);
}

TEST(CopyUtf16Test, CopiesEveryUnitWithATerminator) {
    EXPECT_EQ(copyUtf16(nullptr), nullptr);
    const char16_t text[] = u"Gr\u00fc\u00dfe \U0001F600";
    hostcf::PlatformString* string = hostcf::PlatformString::createWithCharacters(text, 8);
    char16_t* copy = copyUtf16(string);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), std::u16string(text, 8));
    std::free(copy);
    hostcf::PlatformString::release(string);
}

} // namespace
} // namespace player
