// The chunk layer against real servers on loopback: nginx with its RTMP
// module and ffmpeg listening as an RTMP server. Each test runs in a user
// and network namespace of its own (the test executable again, under
// `unshare -rn`), so the servers take fixed ports and a capture of lo
// (dumpcap, Wireshark's capture engine) sees only the test's traffic;
// tshark's RTMP dissector then reads back what we wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/foundation/tests/SpawnedPeer.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/tests/RtmpPeerSupport.h"
#include "player/net/rtmp/tests/RtmpTestWire.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

using namespace rtmptest;

// The connection core's part for one test connection: its command channel
// on the transport's chunk stream, the connect command sent first, and the
// taken mark cleared by the answer.
struct PeerConnection : RtmpConnectionLink {
    ManualClock clock;
    MessageChannel command;
    StreamMessage* pendingConnect = nullptr;
    bool connectTaken = false;
    std::unique_ptr<NetConnectionIO> io;
    PeerConnection() {
        command.setOwner(this);
        io = std::make_unique<NetConnectionIO>(this);
        io->chunkStream().addChannel(command.chunkRecord(), 10, 2);
    }
    ~PeerConnection() override {
        io.reset();
        delete pendingConnect;
    }
    int32_t playerClockMs() override { return clock.now; }
    StreamMessage* takePendingConnect(bool* held) override {
        StreamMessage* c = pendingConnect;
        pendingConnect = nullptr;
        if (c) connectTaken = true;
        *held = connectTaken && !c;
        return c;
    }
    MessageChannel* commandChannel() override { return &command; }
    NetConnectionIO* transport() override { return io.get(); }
};

// A plain loopback socket between the transport and a server.
struct SocketPipe {
    int fd = -1;
    bool ended = false;
    std::vector<uint8_t> written;

    bool connectTo(int port) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                return true;
            }
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~SocketPipe() {
        if (fd >= 0) ::close(fd);
    }
    static int32_t input(void* user, uint8_t* d, int32_t n, bool* more) {
        auto* self = static_cast<SocketPipe*>(user);
        ssize_t got = ::recv(self->fd, d, size_t(n), MSG_DONTWAIT);
        if (got == 0) self->ended = true;
        *more = got == n;
        return got > 0 ? int32_t(got) : 0;
    }
    // As a transport does: the chunk stream writes into a send buffer of
    // 4,096 bytes, which goes to the socket when full or when the chunk
    // stream has nothing more.
    static int32_t output(void* user, const uint8_t* b, int32_t n) {
        auto* self = static_cast<SocketPipe*>(user);
        size_t room = NetConnectionIO::kSocketSendCapacity - self->buffer.size();
        size_t take = std::min(room, size_t(n));
        self->buffer.insert(self->buffer.end(), b, b + take);
        return int32_t(take);
    }
    void flush() {
        size_t at = 0;
        while (at < buffer.size()) {
            ssize_t put = ::send(fd, buffer.data() + at, buffer.size() - at, MSG_NOSIGNAL);
            if (put <= 0) break;
            at += size_t(put);
        }
        written.insert(written.end(), buffer.begin(), buffer.begin() + long(at));
        buffer.erase(buffer.begin(), buffer.begin() + long(at));
    }
    std::vector<uint8_t> buffer;
};

// Sends what the chunk stream has and routes what arrives until `done`
// holds or ten seconds pass.
bool pump(PeerConnection& c, SocketPipe& pipe, const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !pipe.ended && !c.io->isStopped()) {
        bool wrote = true;
        while (wrote) {
            delete c.io->chunkStream().send(&wrote);
            if (pipe.buffer.size() == NetConnectionIO::kSocketSendCapacity) pipe.flush();
        }
        pipe.flush();
        pollfd p{pipe.fd, POLLIN, 0};
        ::poll(&p, 1, 10);
        c.io->processReceived(0, nullptr, nullptr, nullptr);
        if (done()) return true;
    }
    return done();
}

// Waits for a command on the connection's channel that starts with the
// name; the message (owned) or null.
std::unique_ptr<StreamMessage> awaitCommand(PeerConnection& c, SocketPipe& pipe, const std::string& name) {
    std::unique_ptr<StreamMessage> found;
    pump(c, pipe, [&] {
        while (StreamMessage* m = c.command.takeIncoming(20)) {
            if (startsWithString(m, name)) {
                found.reset(m);
                return true;
            }
            delete m;
        }
        return false;
    });
    return found;
}

// The connection to a server on the port: the handshake, the connect
// command handed over first, its _result, the taken mark cleared.
struct Session {
    PeerConnection c;
    SocketPipe pipe;
    bool open(int port) {
        if (!pipe.connectTo(port)) return false;
        c.io->reader().setInput(&SocketPipe::input, &pipe);
        c.io->chunkStream().setOutput(&SocketPipe::output, &pipe);
        std::vector<uint8_t> connect = connectCommand(port);
        c.pendingConnect = c.command.makeMessage(20, connect.data(), uint32_t(connect.size()), 0);
        return true;
    }
    bool awaitResult() {
        std::unique_ptr<StreamMessage> result = awaitCommand(c, pipe, "_result");
        if (!result) {
            ADD_FAILURE() << "no _result; the reader: "
                          << (c.io->reader().failureReason() ? c.io->reader().failureReason() : "sound");
            return false;
        }
        c.connectTaken = false;
        return true;
    }
};

// tshark's rows of the capture's RTMP frames that pass the filter, one row
// a frame, the fields tab-separated and their occurrences joined by ';'.
std::vector<std::vector<std::string>> tsharkRows(const std::string& file, int port, const std::string& filter,
                                                 const std::vector<std::string>& fields) {
    std::string command = "tshark -r '" + file + "' -d tcp.port==" + std::to_string(port) +
                          ",rtmpt -Y 'rtmpt && " + filter + "' -T fields -E occurrence=a -E aggregator=';'";
    for (const std::string& f : fields) command += " -e " + f;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(runAndRead(command + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) row.push_back(cell);
        row.resize(fields.size());
        bool blank = true;
        for (const std::string& c : row) blank = blank && c.empty();
        if (!blank) rows.push_back(row);
    }
    return rows;
}

// The message headers tshark read in the capture's frames that pass the
// filter, in order: format, chunk stream, type, timestamp (given or
// computed), delta and extended timestamp, each "" when absent.
std::vector<std::vector<std::string>> tsharkHeaders(const std::string& file, int port,
                                                    const std::string& filter) {
    std::string pdml = runAndRead("tshark -r '" + file + "' -d tcp.port==" + std::to_string(port) +
                                  ",rtmpt -Y 'rtmpt && " + filter + "' -T pdml 2>/dev/null");
    const std::vector<std::string> names = {"format", "csid", "typeid", "timestamp", "timestampdelta", "ets"};
    std::vector<std::vector<std::string>> rows;
    const std::string tag = "<field name=\"rtmpt.header.";
    for (size_t at = pdml.find(tag); at != std::string::npos; at = pdml.find(tag, at + 1)) {
        size_t nameEnd = pdml.find('"', at + tag.size());
        std::string name = pdml.substr(at + tag.size(), nameEnd - at - tag.size());
        size_t show = pdml.find("show=\"", nameEnd);
        size_t close = pdml.find('>', nameEnd);
        if (show == std::string::npos || show > close) continue;
        std::string value = pdml.substr(show + 6, pdml.find('"', show + 6) - show - 6);
        if (name == "format") rows.emplace_back(names.size());
        for (size_t k = 0; k < names.size() && !rows.empty(); ++k)
            if (names[k] == name) rows.back()[k] = value;
    }
    return rows;
}

// The protocol control values the server sent, as tshark read them, are the
// ones the chunk layer took.
void expectServerControlTookEffect(PeerConnection& c, const std::string& file, int port) {
    auto rows =
        tsharkRows(file, port, "tcp.srcport==" + std::to_string(port),
                   {"rtmpt.header.typeid", "rtmpt.scm.chunksize", "rtmpt.scm.was", "rtmpt.scm.limittype"});
    int32_t chunkSize = 128;
    int64_t window = -1, bandwidth = -1;
    for (const auto& row : rows) {
        // Several messages in one frame: the types and values line up.
        std::vector<std::string> types, sizes, windows;
        std::istringstream t(row[0]), cs(row[1]), w(row[2]);
        for (std::string v; std::getline(t, v, ';');) types.push_back(v);
        for (std::string v; std::getline(cs, v, ';');) sizes.push_back(v);
        for (std::string v; std::getline(w, v, ';');) windows.push_back(v);
        size_t nextSize = 0, nextWindow = 0;
        for (const std::string& type : types) {
            int id = std::stoi(type, nullptr, 16);
            if (id == 1 && nextSize < sizes.size()) chunkSize = std::stoi(sizes[nextSize++]);
            if (id == 5 && nextWindow < windows.size()) window = std::stoll(windows[nextWindow++]);
            if (id == 6 && nextWindow < windows.size()) bandwidth = std::stoll(windows[nextWindow++]);
        }
    }
    std::printf("the server sent: chunk size %d, window %lld, peer bandwidth %lld\n", chunkSize,
                (long long)window, (long long)bandwidth);
    ASSERT_GT(window, 0);
    ASSERT_GT(bandwidth, 0);
    EXPECT_EQ(c.io->reader().chunkSize(), chunkSize);
    EXPECT_EQ(c.io->reader().windowAckSize(), uint32_t(window));
    EXPECT_EQ(c.io->chunkStream().peerWindowAckSize(), uint32_t(window));
    EXPECT_EQ(c.io->chunkStream().bandwidth(), uint32_t(bandwidth));
}

TEST(RtmpPeers, FfmpegListeningAnswersOurConnect) {
    requirePeers();
    if (!enterNamespace()) return;
    const int port = 1936;
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Capture capture(dir.path, port);
    Child ffmpeg({"ffmpeg", "-hide_banner", "-loglevel", "error", "-listen", "1", "-i",
                  "rtmp://127.0.0.1:" + std::to_string(port) + "/app/s", "-f", "null", "-"},
                 dir.path + "/ffmpeg.log");
    ASSERT_TRUE(ffmpeg.started());
    Session s;
    ASSERT_TRUE(s.open(port));
    ASSERT_TRUE(s.awaitResult());
    EXPECT_EQ(s.c.io->chunkStream().handshakeState(), 3);
    ::shutdown(s.pipe.fd, SHUT_RDWR);
    capture.finish(port);
    expectServerControlTookEffect(s.c, capture.file, port);
}

TEST(RtmpPeers, NginxAnswersOurConnectAndSeesOurHeadersAsWritten) {
    requirePeers();
    if (!enterNamespace()) return;
    const int port = 1935;
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    writeFile(dir.path + "/nginx.conf", nginxConfig(dir.path, port));
    Capture capture(dir.path, port);
    Child nginx({"nginx", "-p", dir.path, "-c", dir.path + "/nginx.conf", "-e", dir.path + "/error.log"},
                dir.path + "/nginx.log");
    ASSERT_TRUE(nginx.started());

    Session s;
    PeerConnection& c = s.c;
    ASSERT_TRUE(s.open(port));
    // A command queued at once waits for the connect's answer.
    Qmf0 early;
    early.str("createStream").num(2).null();
    c.command.send(20, early.b.data(), uint32_t(early.b.size()), 1000);
    ASSERT_TRUE(s.awaitResult());
    EXPECT_EQ(c.command.outgoingCount(), 1u);
    EXPECT_EQ(c.io->chunkStream().handshakeState(), 3);
    // nginx's chunk_size of 4,096 and its window of 5,000,000.
    EXPECT_EQ(c.io->reader().chunkSize(), 4096);
    EXPECT_EQ(c.io->reader().windowAckSize(), 5000000u);

    // Header formats: after the queued createStream (fmt 0 at 1,000), one
    // with the same delta (fmt 3), one with another delta (fmt 2), one of
    // another length (fmt 1), and one whose delta needs the extended field,
    // three chunks long.
    auto command = [](double tx, const std::string& arg) {
        Qmf0 q;
        q.str(arg.empty() ? "createStream" : "releaseStream").num(tx).null();
        if (!arg.empty()) q.str(arg);
        return q.b;
    };
    struct Sent {
        std::vector<uint8_t> bytes;
        uint32_t ts;
    };
    const std::string longName(300, 'x');
    const std::vector<Sent> sends = {{command(3, ""), 2000},
                                     {command(4, ""), 2500},
                                     {command(5, "abc"), 3000},
                                     {command(6, longName), 3000 + 0x1000000}};
    for (const Sent& m : sends) c.command.send(20, m.bytes.data(), uint32_t(m.bytes.size()), m.ts);
    int answers = 0;
    pump(c, s.pipe, [&] {
        while (StreamMessage* m = c.command.takeIncoming(20)) {
            answers += startsWithString(m, "_result");
            delete m;
        }
        return answers >= 3; // the three createStream calls
    });
    EXPECT_EQ(answers, 3);
    EXPECT_FALSE(c.io->reader().failed());
    ::shutdown(s.pipe.fd, SHUT_RDWR);
    capture.finish(port);

    expectServerControlTookEffect(c, capture.file, port);
    // Our side as tshark's dissector read it: format, chunk stream, type,
    // timestamp, delta and extended timestamp of each message's header.
    auto rows = tsharkHeaders(capture.file, port, "tcp.dstport==" + std::to_string(port));
    const std::vector<std::vector<std::string>> expected = {
        {"0", "3", "0x14", "0", "", ""},                // connect
        {"0", "2", "0x05", "0", "", ""},                // our answer to the Set Peer Bandwidth
        {"0", "3", "0x14", "1000", "", ""},             // the command that waited
        {"3", "3", "", "2000", "", ""},                 // same delta
        {"2", "3", "", "2500", "500", ""},              // another delta
        {"1", "3", "0x14", "3000", "500", ""},          // another length
        {"1", "3", "0x14", "", "16777215", "16777216"}, // extended
    };
    EXPECT_EQ(rows, expected);
    // The long message came through whole: its continuation chunks carried
    // the extended timestamp too, or the dissector would have lost it.
    // The dissector's message bytes are the reassembled message: the name
    // is found there in one piece only if every chunk of it was read.
    auto whole = tsharkRows(
        capture.file, port,
        "tcp.dstport==" + std::to_string(port) + " && rtmpt contains \"" + longName + "\"", {"frame.number"});
    EXPECT_EQ(whole.size(), 1u);
}

} // namespace
} // namespace player
