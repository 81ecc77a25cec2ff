// What the tests against real servers share: a user and network namespace
// of the test's own (the test executable again, under `unshare -rn`), the
// servers and captures it starts, QMF0 bytes written by hand, and the
// connect command.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "player/foundation/tests/SpawnedPeer.h"
#include "player/media/StreamMessage.h"
#include "player/net/rtmp/DhcpMessage.h"
#include "player/net/rtmp/ProxyDiscovery.h"
#include "tests/support/peer/Peer.h"

namespace player::rtmptest {

using player::testing::runCommand;

inline constexpr const char* kNetnsVariable = "NIMBRA_RTMP_IN_NETNS";
inline constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

inline bool insideNamespace() {
    return std::getenv(kNetnsVariable) != nullptr;
}

// Outside the namespace: runs this one test again inside a namespace of its
// own and checks how it ended. Inside: brings lo up and answers true.
inline bool enterNamespace() {
    if (insideNamespace()) return runCommand({"ip", "link", "set", "lo", "up"});
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(n, 0);
    std::string command = std::string("unshare -rn env ") + kNetnsVariable + "=1 '" + self +
                          "' --gtest_filter=" + filter + " --gtest_brief=1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "inside the namespace: " << command;
    return false;
}

inline void requirePeers() {
    NIMBRA_REQUIRE_PEER(nimbra::test::commandSucceeds("unshare -rn true"),
                        "unprivileged user and network namespaces (unshare -rn)");
    for (const char* program : {"nginx", "ffmpeg", "dumpcap", "tshark", "ip"})
        NIMBRA_REQUIRE_PEER(nimbra::test::programPresent(program), program);
    struct stat st;
    NIMBRA_REQUIRE_PEER(stat(kRtmpModule, &st) == 0, "nginx's RTMP module (libnginx-mod-rtmp)");
}

// QMF0 values, written as the test's own bytes.
struct Qmf0 {
    std::vector<uint8_t> b;
    void u16(uint16_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    void name(const std::string& s) {
        u16(uint16_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    Qmf0& str(const std::string& s) {
        b.push_back(2);
        name(s);
        return *this;
    }
    Qmf0& num(double d) {
        b.push_back(0);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 7; i >= 0; --i) b.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    Qmf0& boolean(bool v) {
        b.push_back(1);
        b.push_back(v);
        return *this;
    }
    Qmf0& null() {
        b.push_back(5);
        return *this;
    }
    Qmf0& object() {
        b.push_back(3);
        return *this;
    }
    Qmf0& key(const std::string& k) {
        name(k);
        return *this;
    }
    Qmf0& end() {
        b.insert(b.end(), {0, 0, 9});
        return *this;
    }
};

inline std::vector<uint8_t> connectCommand(int port) {
    Qmf0 q;
    q.str("connect").num(1).object();
    q.key("app").str("app");
    q.key("tcUrl").str("rtmp://127.0.0.1:" + std::to_string(port) + "/app");
    q.key("fpad").boolean(false);
    q.key("capabilities").num(239);
    q.key("audioCodecs").num(3575);
    q.key("videoCodecs").num(252);
    q.key("videoFunction").num(1);
    q.key("objectEncoding").num(0);
    q.end();
    return q.b;
}

inline bool startsWithString(const StreamMessage* m, const std::string& s) {
    Qmf0 q;
    q.str(s);
    return m->payloadLength() >= q.b.size() && std::memcmp(m->payload(), q.b.data(), q.b.size()) == 0;
}

// A server or capture of the test's, its output into a log file; ended
// (SIGTERM, reaped) with the object.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& log) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/nimbra-rtmp-XXXXXX";
        path = mkdtemp(t) ? t : "";
    }
    ~TempDir() {
        if (!path.empty() && !std::getenv("NIMBRA_RTMP_KEEP")) runCommand({"rm", "-rf", path});
    }
};

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

inline std::string nginxConfig(const std::string& dir, int port) {
    return "load_module " + std::string(kRtmpModule) +
           ";\n"
           "daemon off;\nmaster_process off;\npid " +
           dir + "/nginx.pid;\nerror_log " + dir +
           "/error.log info;\n"
           "events { worker_connections 64; }\n"
           "rtmp { access_log off; server { listen 127.0.0.1:" +
           std::to_string(port) + "; chunk_size 4096; application app { live on; } } }\n";
}

inline std::string runAndRead(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A capture of lo, from its start to finish().
struct Capture {
    std::string file;
    std::unique_ptr<Child> dumpcap;
    explicit Capture(const std::string& dir, int port) : file(dir + "/rtmp.pcapng") {
        dumpcap =
            std::make_unique<Child>(std::vector<std::string>{"dumpcap", "-q", "-i", "lo", "-f",
                                                             "tcp port " + std::to_string(port), "-w", file},
                                    dir + "/dumpcap.log");
        // The capture runs once a probe of the port shows in the file. A
        // loaded machine may take seconds to start dumpcap: the wait is long,
        // and a capture that never starts fails the test here rather than
        // as missing packets later.
        off_t start = -1;
        bool running = false;
        for (int i = 0; i < kLooks && !running; ++i) {
            struct stat st;
            if (stat(file.c_str(), &st) == 0 && st.st_size > 0) {
                if (start < 0)
                    start = st.st_size;
                else if (st.st_size > start)
                    running = true;
                if (!running) probe(port);
            }
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!running) ADD_FAILURE() << "the capture of lo never started";
    }
    // Looks at the file before giving up: about a minute.
    static constexpr int kLooks = 6000;
    // A connection attempt to the port; answers its source port.
    static int probe(int port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        [[maybe_unused]] int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        sockaddr_in local{};
        socklen_t n = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n);
        ::close(fd);
        return ntohs(local.sin_port);
    }
    // The kernel hands captured packets over in blocks: the capture is
    // complete once a probe made after the session is in the file.
    void finish(int port) {
        int marker = probe(port);
        bool seen = false;
        for (int i = 0; i < 600 && !seen; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string n = runAndRead("tshark -r '" + file + "' -Y 'tcp.srcport==" + std::to_string(marker) +
                                       "' 2>/dev/null | wc -l");
            seen = std::atoi(n.c_str()) > 0;
        }
        if (!seen) ADD_FAILURE() << "the capture never caught up with the session";
        dumpcap.reset();
    }
};

// ---- Proxy discovery: a veth pair, a responder and two nginx servers

// Whether done() held within ms, looked at every 5 ms.
inline bool waitFor(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// veth0 (10.77.0.1, fe80::77:1) and veth1 (10.77.0.2, fe80::77:2) with the
// default route on veth0: the broadcast and the all-nodes group stay in the
// namespace. The link-local addresses skip duplicate detection so that
// IPv6 can send at once.
inline bool makeVethPair() {
    return runCommand({"ip", "link", "add", "veth0", "type", "veth", "peer", "name", "veth1"}) &&
           runCommand({"ip", "addr", "add", "10.77.0.1/24", "dev", "veth0"}) &&
           runCommand({"ip", "addr", "add", "10.77.0.2/24", "dev", "veth1"}) &&
           runCommand({"ip", "link", "set", "veth0", "up"}) &&
           runCommand({"ip", "link", "set", "veth1", "up"}) &&
           runCommand({"ip", "route", "add", "default", "dev", "veth0"}) &&
           runCommand({"ip", "-6", "addr", "add", "fe80::77:1/64", "dev", "veth0", "nodad"}) &&
           runCommand({"ip", "-6", "addr", "add", "fe80::77:2/64", "dev", "veth1", "nodad"});
}

// A discovery responder of the test's own on port 67, IPv4 and IPv6: it
// records every datagram and answers each request (op 1) with the replies
// it is given, written by hand around the request's xid.
struct Responder {
    struct Reply {
        std::string vendor;
        uint8_t op = 2;
        uint8_t type = 5;
        bool sameXid = true;
        std::string banner = ProxyDiscovery::kBanner;
    };
    std::mutex lock;
    std::vector<Reply> replies;
    std::vector<std::vector<uint8_t>> seen;
    std::vector<int> families;
    int fds[2] = {-1, -1};
    std::atomic<bool> done{false};
    std::thread thread;

    Responder() {
        fds[0] = ::socket(AF_INET, SOCK_DGRAM, 0);
        fds[1] = ::socket(AF_INET6, SOCK_DGRAM, 0);
        int one = 1;
        for (int fd : fds) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        setsockopt(fds[1], IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(67);
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(67);
        bound = ::bind(fds[0], reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                ::bind(fds[1], reinterpret_cast<sockaddr*>(&a6), sizeof a6) == 0;
        thread = std::thread([this] { run(); });
    }
    ~Responder() {
        done = true;
        thread.join();
        for (int fd : fds) ::close(fd);
    }
    bool bound = false;
    void answerWith(std::vector<Reply> r) {
        std::lock_guard<std::mutex> hold(lock);
        replies = std::move(r);
    }
    static std::vector<uint8_t> answer(const Reply& r, const uint8_t* xid) {
        std::vector<uint8_t> out(240, 0);
        out[0] = r.op;
        std::memcpy(&out[4], xid, 4);
        if (!r.sameXid) out[7] ^= 1;
        const uint8_t cookie[4] = {0x63, 0x82, 0x53, 0x63};
        std::memcpy(&out[236], cookie, 4);
        auto option = [&](uint8_t code, const std::string& data) {
            out.push_back(code);
            out.push_back(uint8_t(data.size()));
            out.insert(out.end(), data.begin(), data.end());
        };
        option(53, std::string(1, char(r.type)));
        option(60, r.banner);
        option(43, r.vendor);
        out.push_back(255);
        return out;
    }
    void run() {
        uint8_t buf[2048];
        while (!done) {
            pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            for (int k = 0; k < 2; ++k) {
                if (!(p[k].revents & POLLIN)) continue;
                sockaddr_storage from{};
                socklen_t n = sizeof from;
                const ssize_t got =
                    ::recvfrom(fds[k], buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
                if (got <= 0) continue;
                std::lock_guard<std::mutex> hold(lock);
                seen.emplace_back(buf, buf + got);
                families.push_back(k == 0 ? AF_INET : AF_INET6);
                if (got < 240 || buf[0] != 1) continue;
                for (const Reply& r : replies) {
                    const std::vector<uint8_t> bytes = answer(r, buf + 4);
                    ::sendto(fds[k], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
                }
            }
        }
    }
    // The DHCP requests seen (markers left out), and the family of the i-th.
    std::vector<std::vector<uint8_t>> requests() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::vector<uint8_t>> out;
        for (const auto& d : seen)
            if (d.size() >= 240 && d[0] == 1) out.push_back(d);
        return out;
    }
    int family(size_t i) {
        std::lock_guard<std::mutex> hold(lock);
        for (size_t k = 0; k < seen.size(); ++k)
            if (seen[k].size() >= 240 && seen[k][0] == 1 && i-- == 0) return families[k];
        return 0;
    }
    // Everything sent so far has arrived once a marker broadcast after it
    // has (both go the same way).
    bool drain() {
        static int next = 0;
        const std::string marker = "marker " + std::to_string(++next);
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(67);
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        ::sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(fd);
        return waitFor(
            [&] {
                std::lock_guard<std::mutex> hold(lock);
                for (const auto& d : seen)
                    if (std::string(d.begin(), d.end()) == marker) return true;
                return false;
            },
            60000);
    }
};

// The vendor text (option 43) of a request as written.
inline std::string vendorText(const std::vector<uint8_t>& request) {
    DhcpMessage m;
    if (!m.parse(request.data(), request.size())) return "";
    const DhcpOption* o = m.findOption(43);
    return o ? std::string(o->data.begin(), o->data.end()) : "";
}

// nginx on the server's address and on the proxy's: rtmp://10.77.0.1/app
// and a proxy at 10.77.0.2:1936.
struct DiscoveryNginx {
    TempDir dir;
    std::unique_ptr<Child> child;
    bool start() {
        writeFile(dir.path + "/nginx.conf",
                  "load_module " + std::string(kRtmpModule) + ";\ndaemon off;\nmaster_process off;\npid " +
                      dir.path + "/nginx.pid;\nerror_log " + dir.path +
                      "/error.log info;\nevents { worker_connections 64; }\nrtmp { access_log off;\n"
                      "server { listen 10.77.0.1:1935; application app { live on; } }\n"
                      "server { listen 10.77.0.2:1936; application app { live on; } } }\n");
        child = std::make_unique<Child>(std::vector<std::string>{"nginx", "-p", dir.path, "-c",
                                                                 dir.path + "/nginx.conf", "-e",
                                                                 dir.path + "/error.log"},
                                        dir.path + "/nginx.log");
        auto listening = [](const char* address, int port) {
            return waitFor(
                [&] {
                    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_port = htons(uint16_t(port));
                    inet_pton(AF_INET, address, &a.sin_addr);
                    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                    ::close(fd);
                    return up;
                },
                10000);
        };
        return child->started() && listening("10.77.0.1", 1935) && listening("10.77.0.2", 1936);
    }
};

} // namespace player::rtmptest
