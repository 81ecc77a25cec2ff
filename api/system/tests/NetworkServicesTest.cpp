// The script API's network services from C++ (their script classes come
// later): the XML socket's framing over a TCP connection to a Python peer,
// and the datagram service against a Python UDP peer on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "api/system/CameraService.h"
#include "api/system/CertificateService.h"
#include "api/system/DatagramSocketService.h"
#include "api/system/MouseCursorService.h"
#include "api/system/XMLSocketObject.h"
#include "player/foundation/tests/SpawnedPeer.h"
#include "player/media/PlatformCameraManager.h"
#include "tests/support/peer/Peer.h"

namespace qvmplus {
namespace {

using player::testing::SpawnedPeer;

std::string script() {
    return std::string(NIMBRA_API_SYSTEM_TEST_DIR) + "/socket_peer.py";
}

// A connected TCP socket as the socket core would give it.
class TcpSource : public SocketDataSource {
public:
    explicit TcpSource(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
    }
    ~TcpSource() override { close(); }
    bool isOpen() const override { return fd_ != -1; }
    int read(void* buffer, int size) override {
        const ssize_t n = ::recv(fd_, buffer, size_t(size), 0);
        return n < 0 ? 0 : int(n);
    }
    void close() override {
        if (fd_ != -1) ::close(fd_);
        fd_ = -1;
    }
    // Waits for bytes; the count waiting (0 at the end or after 10 s).
    int available() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0) return 0;
        char probe[65536];
        return int(::recv(fd_, probe, sizeof probe, MSG_PEEK));
    }

private:
    int fd_ = -1;
};

struct Recorded : XMLSocketEvents {
    std::vector<std::string> messages, errors;
    void data(const std::string& utf8) override { messages.push_back(utf8); }
    void ioError(const char* text) override { errors.push_back(text); }
};

// Runs the peer's chunks one at a time, each framed as it arrives.
struct XmlSocketRun {
    SpawnedPeer peer;
    std::unique_ptr<TcpSource> source;
    Recorded events;
    XMLSocketObject socket;
    XmlSocketRun(std::vector<std::string> chunks, size_t limit = XMLSocketObject::kDefaultReceiveLimit)
        : peer([&] {
              std::vector<std::string> argv{nimbra::test::python3(), script(), "tcp"};
              argv.insert(argv.end(), chunks.begin(), chunks.end());
              return argv;
          }()),
          socket(&events, limit) {
        const int port = std::atoi(peer.readLine().c_str());
        if (port > 0) source = std::make_unique<TcpSource>(port);
    }
    XMLSocketObject::Arrival next(bool useCodePage = false) {
        peer.write("\n");
        peer.readLine(); // "sent"
        return socket.onDataArrival(source.get(), source->available(), useCodePage);
    }
};

TEST(XMLSocketTest, MessagesEndAtZeroBytesAcrossArrivals) {
    // «ab» 0 «c», then «d» 0 0 0: "ab" at once, "cd" when its end comes,
    // then two empty messages.
    XmlSocketRun run({"61620063", "64000000"});
    ASSERT_TRUE(run.source && run.source->isOpen());
    EXPECT_EQ(run.next(), XMLSocketObject::Arrival::Delivered);
    EXPECT_EQ(run.events.messages, std::vector<std::string>{"ab"});
    EXPECT_EQ(run.socket.pendingBytes(), 1u);
    EXPECT_EQ(run.next(), XMLSocketObject::Arrival::Delivered);
    EXPECT_EQ(run.events.messages, (std::vector<std::string>{"ab", "cd", "", ""}));
    EXPECT_EQ(run.socket.pendingBytes(), 0u);
    EXPECT_TRUE(run.events.errors.empty());
}

TEST(XMLSocketTest, ByteOrderMarksAndUtf8) {
    // The framing ends a message at any zero byte, so UTF-16 text comes
    // through whole only when none of its units has one: FE FF and U+4E2D
    // U+6587 in UTF-16BE; FF FE and the same in UTF-16LE with an odd last
    // byte (dropped); plain UTF-8 "ü"; without a socket 2002's answer.
    XmlSocketRun run({"feff4e2d658700",
                      "fffe2d4e876541"
                      "00",
                      "c3bc00"});
    ASSERT_TRUE(run.source);
    run.next();
    run.next();
    run.next();
    EXPECT_EQ(run.events.messages,
              (std::vector<std::string>{"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87", "\xc3\xbc"}));
    EXPECT_EQ(run.socket.onDataArrival(nullptr, 4, false), XMLSocketObject::Arrival::NoSocket);
}

TEST(XMLSocketTest, AMessageOverTheLimitClosesWithIoError) {
    XmlSocketRun run({"3132333435", "363738", "00"}, 6);
    ASSERT_TRUE(run.source);
    EXPECT_EQ(run.next(), XMLSocketObject::Arrival::Delivered);
    EXPECT_EQ(run.next(), XMLSocketObject::Arrival::OverLimit);
    EXPECT_FALSE(run.source->isOpen());
    ASSERT_EQ(run.events.errors.size(), 1u);
    EXPECT_TRUE(run.events.messages.empty());
    EXPECT_EQ(run.socket.pendingBytes(), 0u);
}

// ---- Datagrams

struct Owner : DatagramSocketEvents {
    struct Data {
        std::string src, dst, bytes;
        int srcPort, dstPort;
    };
    std::vector<Data> received;
    std::vector<int32_t> errors;
    int closes = 0;
    void data(const std::string& src, int srcPort, const std::string& dst, int dstPort, const uint8_t* bytes,
              int length) override {
        received.push_back(
            {src, dst, std::string(reinterpret_cast<const char*>(bytes), size_t(length)), srcPort, dstPort});
    }
    void ioError(int32_t id, const char*) override { errors.push_back(id); }
    void close() override { ++closes; }
};

// The owner's thread: work posted from the receive thread runs when the
// test pumps.
struct Queue {
    std::mutex lock;
    std::deque<std::function<void()>> work;
    DatagramSocketService::Poster poster() {
        return [this](std::function<void()> w) {
            std::lock_guard<std::mutex> hold(lock);
            work.push_back(std::move(w));
        };
    }
    // Runs what is queued, waiting up to 10 s for `until`.
    void pump(const std::function<bool()>& until) {
        for (int i = 0; i < 1000; ++i) {
            std::deque<std::function<void()>> now;
            {
                std::lock_guard<std::mutex> hold(lock);
                now.swap(work);
            }
            for (auto& w : now) w();
            if (until()) return;
            usleep(10000);
        }
    }
};

using Service = DatagramSocketService;

TEST(DatagramSocketServiceTest, BindAndConnectChecks) {
    Queue queue;
    Owner owner;
    Service service(&owner, queue.poster(), 31);
    EXPECT_TRUE(service.isSupported());
    EXPECT_FALSE(Service(&owner, queue.poster(), 30).isSupported());
    EXPECT_EQ(service.localPort(), 0);
    std::string text = "x";
    EXPECT_FALSE(service.localAddress(&text));
    EXPECT_EQ(service.bind(65536, ""), Service::kInvalidPort);
    EXPECT_EQ(service.bind(0, "localhost"), Service::kInvalidParameter);
    ASSERT_EQ(service.bind(0, ""), Service::kNone);
    EXPECT_TRUE(service.bound());
    EXPECT_GT(service.localPort(), 0);
    EXPECT_TRUE(service.localAddress(&text));
    EXPECT_EQ(text, "0.0.0.0");
    EXPECT_EQ(service.bind(0, ""), Service::kInvalidSocket);

    struct Case {
        const char* address;
        int32_t port;
        Service::Error error;
    };
    for (const Case& c :
         {Case{"0.0.0.0", 9, Service::kInvalidParameter}, Case{"::", 9, Service::kInvalidParameter},
          Case{"", 9, Service::kInvalidParameter}, Case{"127.0.0.1", 0, Service::kInvalidPort},
          Case{"127.0.0.1", 65536, Service::kInvalidPort}, Case{"localhost", 9, Service::kInvalidParameter},
          Case{"::1", 9, Service::kInvalidSocket}}) { // the bound socket is IPv4
        SCOPED_TRACE(c.address);
        EXPECT_EQ(service.connect(c.address, c.port), c.error);
        EXPECT_FALSE(service.connected());
    }
    EXPECT_EQ(service.close(), Service::kNone);
    EXPECT_EQ(owner.closes, 0); // an explicit close disarms the notification
    EXPECT_EQ(service.bind(0, ""), Service::kInvalidSocket);
    EXPECT_EQ(service.close(), Service::kInvalidSocket);
}

TEST(DatagramSocketServiceTest, DataWithBothEndsFromAPythonPeer) {
    SpawnedPeer peer({nimbra::test::python3(), script(), "udp"});
    const int port = std::atoi(peer.readLine().c_str());
    ASSERT_GT(port, 0);
    Queue queue;
    Owner owner;
    Service service(&owner, queue.poster(), 50);
    const uint8_t bytes[] = {'h', 'e', 'l', 'l', 'o'};
    // Past the end: length 0 sends nothing, a count beyond the end is 2006.
    EXPECT_EQ(service.send(bytes, 5, true, 9, 0, "127.0.0.1", port), Service::kNone);
    EXPECT_FALSE(service.bound());
    EXPECT_EQ(service.send(bytes, 5, true, 9, 5, "127.0.0.1", port), Service::kOutOfBounds);
    EXPECT_EQ(service.send(nullptr, 0, false, 0, 0, "127.0.0.1", port), Service::kNullArgument);
    EXPECT_EQ(service.send(bytes, 5, true, 0, 0, "", port), Service::kInvalidParameter);
    EXPECT_EQ(service.send(bytes, 5, true, 0, 0, "127.0.0.1", 0), Service::kInvalidPort);
    ASSERT_EQ(service.receive(), Service::kNone); // binds 0.0.0.0 first
    EXPECT_TRUE(service.bound());
    ASSERT_EQ(service.send(bytes, 5, true, 1, 3, "127.0.0.1", port), Service::kNone);
    queue.pump([&] { return !owner.received.empty(); });
    ASSERT_EQ(owner.received.size(), 1u);
    EXPECT_EQ(owner.received[0].bytes, "echo:ell");
    EXPECT_EQ(owner.received[0].src, "127.0.0.1");
    EXPECT_EQ(owner.received[0].srcPort, port);
    EXPECT_EQ(owner.received[0].dst, "0.0.0.0");
    EXPECT_EQ(owner.received[0].dstPort, service.localPort());

    // Connected: an address or port is 3225; the peer gets the rest.
    ASSERT_EQ(service.connect("127.0.0.1", port), Service::kNone);
    EXPECT_TRUE(service.connected());
    std::string remote;
    EXPECT_TRUE(service.remoteAddress(&remote));
    EXPECT_EQ(remote, "127.0.0.1");
    EXPECT_EQ(service.remotePort(), port);
    EXPECT_EQ(service.send(bytes, 5, true, 0, 0, "127.0.0.1", port), Service::kSendWhenConnected);
    ASSERT_EQ(service.send(bytes, 5, true, 0, 0, "", 0), Service::kNone);
    queue.pump([&] { return owner.received.size() == 2; });
    ASSERT_EQ(owner.received.size(), 2u);
    EXPECT_EQ(owner.received[1].bytes, "echo:hello");

    // Too long for a datagram: reported later as error 3224, not raised.
    std::vector<uint8_t> big(70000, 'x');
    EXPECT_EQ(service.send(big.data(), uint32_t(big.size()), true, 0, 0, "", 0), Service::kNone);
    EXPECT_TRUE(owner.errors.empty());
    queue.pump([&] { return !owner.errors.empty(); });
    EXPECT_EQ(owner.errors, std::vector<int32_t>{Service::kMessageTooLong});

    // The platform socket closing by itself: "close" once.
    service.socketClosed();
    service.socketClosed();
    EXPECT_EQ(owner.closes, 1);
    EXPECT_FALSE(service.bound());
    EXPECT_FALSE(service.connected());
}

TEST(CertificateServiceTest, ACertificateWithDataHasNoMadeUpValidityDates) {
    const CertificateService certificate({0x30, 0x82, 0x01, 0x0a});
    EXPECT_TRUE(certificate.holdsData());
    EXPECT_EQ(certificate.validNotBefore(), std::nullopt);
    EXPECT_EQ(certificate.validNotAfter(), std::nullopt);
    EXPECT_EQ(certificate.version(), 0);
    EXPECT_EQ(certificate.field("subject"), std::nullopt);
}

TEST(MouseCursorServiceTest, FiveNamesWithCursorSupportAndNothingWithout) {
    struct Platform : CursorPlatform {
        bool supports = true;
        std::vector<int32_t> kinds;
        bool supportsCursor() const override { return supports; }
        void setCursorKind(int32_t kind) override { kinds.push_back(kind); }
    } platform;
    MouseCursorService service(&platform);
    for (const char* name : {"arrow", "button", "hand", "ibeam", "auto"})
        EXPECT_EQ(service.setCursor(name), 0);
    EXPECT_EQ(platform.kinds, (std::vector<int32_t>{1, 2, 3, 4, 0}));
    EXPECT_EQ(service.setCursor(nullptr), kParameterMustBeNonNullError);
    EXPECT_EQ(service.setCursor("Arrow"), kParameterNotAcceptedValueError);
    EXPECT_EQ(service.setCursor("wait"), kParameterNotAcceptedValueError);
    EXPECT_EQ(platform.kinds.size(), 5u);
    EXPECT_EQ(service.cursor(), nullptr);
    // A player without cursor support checks nothing and changes nothing.
    platform.supports = false;
    EXPECT_EQ(service.setCursor(nullptr), 0);
    EXPECT_EQ(service.setCursor("wait"), 0);
    EXPECT_EQ(platform.kinds.size(), 5u);
    EXPECT_FALSE(MouseCursorService(nullptr).supportsCursor());
}

// The camera service: no camera only on the first tablet model; the
// names in list order; a rescan drops a camera that went and keeps those
// still there.
TEST(CameraServiceTest, NamesFollowTheDevicesAcrossARescan) {
    struct Devices : player::VideoCaptureDevices {
        std::vector<Device> list;
        std::vector<Device> devices() override { return list; }
    } devices;
    devices.list = {{"id0", "Front", nullptr}, {"id1", "Back", nullptr}, {"id2", "", nullptr}};
    player::PlatformCameraManager cameras(&devices);
    CameraService service(&cameras, nullptr, "iPad2,1");
    EXPECT_TRUE(service.isSupported());
    EXPECT_FALSE(CameraService(nullptr, nullptr, "iPad1,1").isSupported());
    EXPECT_TRUE(CameraService(nullptr, nullptr, "iPhone3,1").isSupported());
    EXPECT_EQ(service.names(), (std::vector<std::string>{"Front", "Back", "Default Camera"}));
    devices.list = {{"id1", "Back", nullptr}};
    service.scanHardware();
    EXPECT_EQ(service.names(), (std::vector<std::string>{"Back"}));
    EXPECT_EQ(cameras.count(), 1);
    EXPECT_TRUE(CameraService(nullptr, nullptr, "iPad2,1").names().empty());
}

} // namespace
} // namespace qvmplus
