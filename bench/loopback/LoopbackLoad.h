// What the loopback load benchmarks share: nginx serving one file from a
// folder of its own, one headless player for the run, a load of a URL
// through the player's URL streams (the HTTP read stream, the URL
// connection, the platform provider, the stream loader) whose blocks the
// player's pump hands to a client, the pump run when the queue asks for
// it through the shell's requester, and the main that sets a load beside
// curl fetching the same file.
#pragma once

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bench/InterleavedMain.h"
#include "bench/PeerProcess.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/UrlStreamLoader.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/MessagePumpRequest.h"
#include "player/net/url/CocoaURLStreamProvider.h"

namespace benchsupport {

// nginx on loopback serving the file `name`, written once by `write`.
class Nginx {
public:
    Nginx(const std::string& name, const std::function<void(std::ofstream&)>& write) : name_(name) {
        char pattern[] = "/tmp/nimbra-bench-nginx-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        std::filesystem::permissions(dir_, std::filesystem::perms::all);
        {
            std::ofstream file(dir_ + "/" + name_, std::ios::binary);
            write(file);
        }
        port_ = 20000 + int(getpid() % 20000);
        std::ofstream conf(dir_ + "/nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\n"
             << "error_log " << dir_ << "/error.log;\nevents { worker_connections 64; }\n"
             << "http { access_log off; sendfile on; client_body_temp_path " << dir_ << ";\n"
             << "  proxy_temp_path " << dir_ << "; fastcgi_temp_path " << dir_ << ";\n"
             << "  uwsgi_temp_path " << dir_ << "; scgi_temp_path " << dir_ << ";\n"
             << "  server { listen 127.0.0.1:" << port_ << "; root " << dir_ << "; } }\n";
        conf.close();
        pid_ = fork();
        if (pid_ == 0) {
            execlp("nginx", "nginx", "-q", "-p", dir_.c_str(), "-c", (dir_ + "/nginx.conf").c_str(), nullptr);
            _exit(127);
        }
        // Ready once curl gets the file's head.
        for (int i = 0; i < 100; ++i) {
            if (std::system(("curl -sfI -o /dev/null " + url()).c_str()) == 0) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Nginx() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    bool ready() const { return ready_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name_; }

private:
    std::string name_;
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The shell's side of the queue, through the shell's requester: a pump
// asked for by the player wakes the main thread.
class PumpWake {
public:
    explicit PumpWake(player::ASyncPlayer* player) : player_(player) {
        player::PlayerPumpRequests::instance().install(player_, [this] {
            {
                std::lock_guard<std::mutex> hold(lock_);
                asked_ = true;
            }
            signal_.notify_one();
        });
    }
    ~PumpWake() { player::PlayerPumpRequests::instance().uninstall(player_); }
    PumpWake(const PumpWake&) = delete;
    PumpWake& operator=(const PumpWake&) = delete;
    // Until a pump is asked for, or `most` at most (the tick pumps too).
    void wait(std::chrono::microseconds most) {
        std::unique_lock<std::mutex> hold(lock_);
        signal_.wait_for(hold, most, [this] { return asked_; });
        asked_ = false;
    }

private:
    player::ASyncPlayer* const player_;
    std::mutex lock_;
    std::condition_variable signal_;
    bool asked_ = false;
};

// One headless player for the whole run (made on first use, kept to the
// end), with the platform's URL streams.
struct BenchPlayer {
    HXgc::GC* gc = nullptr;
    player::CTGlobals globals;
    player::HeadlessPlatform* platform = nullptr;
    player::CocoaURLStreamFactory factory{nullptr};
    BenchPlayer() {
        HXgc::GCHeapConfig config;
        config.initialPages = 4096;
        if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
        HXgc::HeapEnterFrame frame;
        frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
        platform = new player::HeadlessPlatform(new player::HeadlessPlayer(&globals, gc));
    }
    static BenchPlayer& instance() {
        static BenchPlayer* made = new BenchPlayer();
        return *made;
    }
};

// A client that counts the blocks it is handed and hears the end.
struct CountingClient : player::UrlStreamClient {
    int64_t bytes = 0;
    int64_t blocks = 0;
    bool ended = false;
    bool failed = false;
    void urlStreamOpened(player::UrlStreamLoader&) override {}
    void urlStreamData(player::UrlStreamLoader&, const uint8_t*, int32_t length) override {
        bytes += length;
        ++blocks;
    }
    void urlStreamSizeKnown(player::UrlStreamLoader&, int32_t) override {}
    void urlStreamFinished(player::UrlStreamLoader&) override { ended = true; }
    void urlStreamFailed(player::UrlStreamLoader&, int32_t) override { ended = failed = true; }
};

// Loads url into client until it ended; between runs after every pump
// and wait, and says how long the next wait may be at most. False when
// the load did not start. mostInFlight: the most blocks in flight.
inline bool loadThroughPlayer(const std::string& url, CountingClient& client, int32_t* mostInFlight,
                              const std::function<std::chrono::microseconds()>& between) {
    BenchPlayer& bench = BenchPlayer::instance();
    player::HeadlessPlatform* platform = bench.platform;
    PumpWake wake(&platform->player()->async());
    auto* loader = new player::UrlStreamLoader(platform->player()->async().asyncManager(),
                                               &platform->player()->async(), &client);
    loader->request().setRequest(player::UrlResolution(url), nullptr, 0, "", 0, 13, {});
    if (!loader->startWith(&bench.factory)) return false;
    while (!client.ended) {
        platform->timerFired(1);
        const std::chrono::microseconds most = between();
        if (!client.ended) wake.wait(most);
    }
    *mostInFlight = static_cast<player::CocoaURLStreamProvider*>(loader->work())->mostMessagesInFlight();
    loader->cancel();
    platform->timerFired(1);
    return true;
}

// The peer's side: `curl -s -o /dev/null` of the URL, its own processor
// time counted ("cpu_rate": bytes over it).
inline void curlToDevNull(benchmark::State& state, const Nginx& server, int64_t bytes) {
    if (!server.ready()) return state.SkipWithError("nginx did not start");
    double cpu = 0;
    for (auto _ : state) {
        const double used = runPeer({"curl", "-s", "-o", "/dev/null", server.url()});
        if (used < 0) return state.SkipWithError("curl failed");
        cpu += used;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["cpu_rate"] = double(state.iterations()) * double(bytes) / cpu;
}

// The main of a loopback benchmark: `ours` (named `name`) beside
// BM_CurlToDevNull, curl fetching the same file of `bytes` from `server`;
// one load a repetition, `repetitions` of each, by the clock in
// milliseconds, their aggregates reported, the repetitions of the two
// interleaved.
inline int loopbackMain(int argc, char** argv, const char* name, void (*ours)(benchmark::State&),
                        Nginx& (*server)(), int64_t bytes, int repetitions) {
    auto oneLoadEach = [repetitions](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true)
            ->UseRealTime();
    };
    oneLoadEach(benchmark::RegisterBenchmark(name, ours));
    oneLoadEach(benchmark::RegisterBenchmark("BM_CurlToDevNull", [server, bytes](benchmark::State& state) {
        curlToDevNull(state, server(), bytes);
    }));
    return interleavedMain(argc, argv);
}

} // namespace benchsupport
