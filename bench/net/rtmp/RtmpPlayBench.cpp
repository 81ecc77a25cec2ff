// A recorded 100 MB stream (published to nginx, which records it) played from nginx's RTMP module on
// loopback: a socket into the reader and the routing, to a stream that counts what it receives, beside ffmpeg
// reading the same stream in the same run. Counters: our rate and ffmpeg's, in bytes per second.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player/media/StreamMessage.h"
#include "player/net/rtmp/MessageChannel.h"
#include "player/net/rtmp/NetConnectionIO.h"
#include "player/net/rtmp/RtmpConnectionLink.h"
#include "player/net/rtmp/RtmpStreamSink.h"

namespace player {
namespace {

constexpr int kTags = 1000;
constexpr uint32_t kTagBytes = 100 * 1024;

// nginx with an application that records what is published to it into the
// folder its play application serves, in nginx's own file format.
class VodServer {
public:
    VodServer() {
        char pattern[] = "/tmp/nimbra-bench-rtmp-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        port_ = 21000 + int(getpid() % 20000);
        std::ofstream conf(dir_ + "/nginx.conf");
        conf << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\ndaemon off;\nmaster_process "
                "off;\npid "
             << dir_ << "/nginx.pid;\nerror_log " << dir_
             << "/error.log;\nevents { worker_connections 64; }\n"
             << "rtmp { access_log off; server { listen 127.0.0.1:" << port_
             << "; chunk_size 4096; application rec { live on; record all; record_unique off; record_path "
             << dir_ << "; } application vod { play " << dir_ << "; } } }\n";
        conf.close();
        pid_ = fork();
        if (pid_ == 0) {
            execlp("nginx", "nginx", "-q", "-p", dir_.c_str(), "-c", (dir_ + "/nginx.conf").c_str(), "-e",
                   (dir_ + "/error.log").c_str(), nullptr);
            _exit(127);
        }
    }
    ~VodServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    int port() const { return port_; }
    const std::string& folder() const { return dir_; }
    bool ok() const { return pid_ > 0; }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

struct Qmf0 {
    std::vector<uint8_t> b;
    Qmf0& str(const std::string& s) {
        b.push_back(2);
        b.push_back(uint8_t(s.size() >> 8));
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Qmf0& num(double d) {
        b.push_back(0);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 7; i >= 0; --i) b.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    Qmf0& null() {
        b.push_back(5);
        return *this;
    }
    Qmf0& key(const std::string& k) {
        b.push_back(uint8_t(k.size() >> 8));
        b.push_back(uint8_t(k.size()));
        b.insert(b.end(), k.begin(), k.end());
        return *this;
    }
};

// Counts what the played stream receives; the stream's end (user control
// 1) ends the play.
struct CountingStream : RtmpStreamSink {
    uint32_t id = 0;
    uint64_t bytes = 0;
    bool ended = false;
    MessageChannel channels[4];
    void take(StreamMessage* m) {
        bytes += m->payloadLength();
        delete m;
    }
    uint32_t streamId() override { return id; }
    bool isClosed() override { return false; }
    bool discardFlag() override { return false; }
    bool peerStreamFlag() override { return false; }
    MessageChannel* channel(int kind) override { return &channels[kind & 3]; }
    void countMessage(uint32_t, uint8_t) override {}
    void notePeerTiming(uint8_t, int32_t) override {}
    bool queueMode() override { return false; }
    void pushToQueue(StreamMessage* m) override { take(m); }
    void receiveAudio(StreamMessage* m) override { take(m); }
    void receiveVideo(StreamMessage* m) override { take(m); }
    void receiveData(StreamMessage* m) override { take(m); }
    void onStreamBegin(bool) override {}
    void markQueueEnded() override { ended = true; }
    void setRecorded(bool) override {}
    int32_t bufferValue() override { return 0; }
    bool bufferFlag() override { return false; }
    void applyStoredBufferSetting() override {}
    void onBufferEvent(int32_t) override {}
    void onValueNotice(uint32_t, int32_t) override {}
    void clearNoticeByte() override {}
    void storeQueueValue(uint32_t) override {}
    void setValueSlot(int32_t) override {}
};

struct PlayConnection : RtmpConnectionLink {
    PlatformCriticalSection lock;
    MessageChannel command;
    CountingStream stream;
    StreamMessage* pendingConnect = nullptr;
    bool taken = false;
    std::unique_ptr<NetConnectionIO> io;
    int fd = -1;
    std::vector<uint8_t> out;

    PlayConnection() {
        command.setOwner(this);
        io = std::make_unique<NetConnectionIO>(this);
        io->chunkStream().addChannel(command.chunkRecord(), 10, 2);
        io->reader().setInput(&PlayConnection::input, this);
        io->chunkStream().setOutput(&PlayConnection::output, this);
    }
    ~PlayConnection() override {
        io.reset();
        delete pendingConnect;
        if (fd >= 0) ::close(fd);
    }
    StreamMessage* takePendingConnect(bool* held) override {
        StreamMessage* c = pendingConnect;
        pendingConnect = nullptr;
        if (c) taken = true;
        *held = taken && !c;
        return c;
    }
    PlatformCriticalSection* streamListLock() override { return &lock; }
    RtmpStreamSink* findStream(uint32_t id, bool) override {
        return stream.id && id == stream.id ? &stream : nullptr;
    }
    MessageChannel* commandChannel() override { return &command; }
    NetConnectionIO* transport() override { return io.get(); }

    static int32_t input(void* user, uint8_t* d, int32_t n, bool* more) {
        auto* self = static_cast<PlayConnection*>(user);
        ssize_t got = ::recv(self->fd, d, size_t(n), MSG_DONTWAIT);
        *more = got == n;
        return got > 0 ? int32_t(got) : 0;
    }
    static int32_t output(void* user, const uint8_t* b, int32_t n) {
        auto* self = static_cast<PlayConnection*>(user);
        size_t take = std::min<size_t>(size_t(n), NetConnectionIO::kSocketSendCapacity - self->out.size());
        self->out.insert(self->out.end(), b, b + take);
        return int32_t(take);
    }
    bool open(int port) {
        for (int i = 0; i < 500; ++i) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // One round of the loops: everything that can go out, then what came.
    void step() {
        // Chunks while the socket's buffer has room (a write into a full one
        // is still an attempt).
        bool wrote = true;
        while (wrote && out.size() < NetConnectionIO::kSocketSendCapacity)
            delete io->chunkStream().send(&wrote);
        if (!out.empty()) {
            ssize_t put = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            if (put > 0) out.erase(out.begin(), out.begin() + put);
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 5);
        io->processReceived(0, nullptr, nullptr, nullptr);
    }
    std::unique_ptr<StreamMessage> awaitResult() {
        for (int i = 0; i < 2000 && !io->isStopped(); ++i) {
            step();
            while (StreamMessage* m = command.takeIncoming(20)) {
                if (m->payloadLength() > 10 && std::memcmp(m->payload() + 3, "_result", 7) == 0) {
                    return std::unique_ptr<StreamMessage>(m);
                }
                delete m;
            }
        }
        return nullptr;
    }
};

double readBigEndianDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Connects to the application and makes a stream; false on failure.
bool openStream(PlayConnection& c, int port, const std::string& app) {
    if (!c.open(port)) return false;
    Qmf0 connect;
    connect.str("connect").num(1);
    connect.b.push_back(3);
    connect.key("app").str(app);
    connect.key("tcUrl").str("rtmp://127.0.0.1:" + std::to_string(port) + "/" + app);
    connect.b.insert(connect.b.end(), {0, 0, 9});
    c.pendingConnect = c.command.makeMessage(20, connect.b.data(), uint32_t(connect.b.size()), 0);
    if (!c.awaitResult()) return false;
    c.taken = false;
    Qmf0 create;
    create.str("createStream").num(2).null();
    c.command.send(20, create.b.data(), uint32_t(create.b.size()), 0);
    std::unique_ptr<StreamMessage> created = c.awaitResult();
    // "_result", 2, null, the stream id.
    if (!created || created->payloadLength() < 10 + 9 + 1 + 9) return false;
    c.stream.id = uint32_t(readBigEndianDouble(created->payload() + 10 + 9 + 1 + 1));
    for (auto& ch : c.stream.channels) {
        ch.setOwner(&c);
        ch.setStream(&c.stream, 2);
    }
    return true;
}

// Publishes 1,000 video messages of 100 KiB as "take" to the recording
// application, which writes them to its folder; true once the whole file is
// there.
bool publishRecording(int port, const std::string& folder) {
    PlayConnection c;
    if (!openStream(c, port, "rec")) return false;
    MessageChannel& video = c.stream.channels[1];
    video.setStream(&c.stream, 1);
    c.io->chunkStream().addChannel(video.chunkRecord(), 1000, 1);
    // The window the server acknowledges by: without one it never answers,
    // and the peer bandwidth it set stops the publication after 5 MB.
    uint8_t window[4];
    rtmpWriteU32(window, 2500000);
    c.io->chunkStream().queueControl(c.command.makeMessage(5, window, 4, 0));
    Qmf0 publish;
    publish.str("publish").num(0).null().str("take").str("live");
    StreamMessage* m = c.command.makeMessage(20, publish.b.data(), uint32_t(publish.b.size()), 0);
    m->setStreamId(c.stream.id);
    c.command.queue(m);
    for (int i = 0; i < 50; ++i) c.step();
    // A key frame whose picture header (CIF) gives ffmpeg its dimensions;
    // the rest is filler nobody decodes.
    std::vector<uint8_t> body(kTagBytes, 0);
    const uint8_t header[] = {0x12, 0, 0, 0x80, 0x01, 0x00, 0x80};
    std::memcpy(body.data(), header, sizeof header);
    for (int i = 0; i < kTags; ++i) {
        video.send(9, body.data(), kTagBytes, uint32_t(i * 40));
        while (video.outgoingCount() > 4 && !c.io->isStopped()) c.step();
    }
    while ((video.outgoingCount() || !c.out.empty()) && !c.io->isStopped()) c.step();
    const bool sent = !c.io->isStopped();
    // Closing the connection ends the publication and the file.
    ::close(c.fd);
    c.fd = -1;
    const uint64_t want = uint64_t(kTags) * kTagBytes;
    for (int i = 0; sent && i < 500; ++i) {
        // The recorder names the file by the stream and its own suffix, and
        // keeps all but the last frame or so.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            if (entry.path().stem() == "take" && entry.file_size(ignored) > want / 100 * 99) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Plays the recording; answers the payload bytes received, 0 on failure.
uint64_t playOurs(int port, double* seconds) {
    PlayConnection c;
    auto start = std::chrono::steady_clock::now();
    if (!openStream(c, port, "vod")) return 0;
    // A buffer long enough for the server to send as fast as it can.
    uint8_t buffer[10] = {0, 3};
    rtmpWriteU32(buffer + 2, c.stream.id);
    rtmpWriteU32(buffer + 6, 100000000);
    c.io->chunkStream().queueUserControl(buffer, 10);
    Qmf0 play;
    play.str("play").num(0).null().str("take");
    StreamMessage* m = c.command.makeMessage(20, play.b.data(), uint32_t(play.b.size()), 0);
    m->setStreamId(c.stream.id);
    c.command.queue(m);
    const uint64_t want = uint64_t(kTags) * kTagBytes;
    while (!c.stream.ended && c.stream.bytes < want && !c.io->isStopped()) c.step();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return c.stream.bytes;
}

void BM_RtmpPlayFromNginx(benchmark::State& state) {
    struct stat st;
    if (stat("/usr/lib/nginx/modules/ngx_rtmp_module.so", &st) != 0) {
        state.SkipWithError("nginx's RTMP module is not installed (scripts/install-deps)");
        return;
    }
    VodServer server;
    if (!server.ok()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    if (!publishRecording(server.port(), server.folder())) {
        state.SkipWithError("the recording was not written");
        return;
    }
    double ours = 0, theirs = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        double seconds = 0;
        bytes = playOurs(server.port(), &seconds);
        if (!bytes) {
            state.SkipWithError("the play did not complete");
            return;
        }
        ours = double(bytes) / seconds;
        auto start = std::chrono::steady_clock::now();
        std::string command =
            "ffmpeg -hide_banner -loglevel error -rtmp_buffer 100000000 -i rtmp://127.0.0.1:" +
            std::to_string(server.port()) + "/vod/take -c copy -f null - >/dev/null 2>&1";
        int rc = std::system(command.c_str());
        double ffmpegSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        theirs = rc == 0 ? double(uint64_t(kTags) * kTagBytes) / ffmpegSeconds : 0;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["ours_bytes_per_second"] = ours;
    state.counters["ffmpeg_bytes_per_second"] = theirs;
}
BENCHMARK(BM_RtmpPlayFromNginx)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace player
