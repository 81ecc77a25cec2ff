// 100 MB from nginx on loopback: through the HTTP read stream, the URL
// connection, the platform provider and the stream loader into a sink
// (the player's pump takes each block), beside `curl -o /dev/null` of the
// same file in the same run. Counters: bytes per second, and the most
// blocks that were in flight between the transfer thread and the player
// (each 256 KB at most: the memory the load holds).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/core/UrlStreamLoader.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/net/url/CocoaURLStreamProvider.h"

namespace {

constexpr int64_t kFileBytes = 100 << 20;

// nginx serving one 100 MB file from a folder of its own.
class Nginx {
public:
    Nginx() {
        char pattern[] = "/tmp/nimbra-bench-nginx-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        std::filesystem::permissions(dir_, std::filesystem::perms::all);
        {
            std::ofstream file(dir_ + "/big.bin", std::ios::binary);
            std::string block(1 << 20, 'x');
            for (int64_t i = 0; i < kFileBytes / int64_t(block.size()); ++i) file << block;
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
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big.bin"; }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Stopped when the run ends.
Nginx& peer() {
    static Nginx nginx;
    return nginx;
}

void BM_CurlToDevNull(benchmark::State& state) {
    if (!peer().ready()) return state.SkipWithError("nginx did not start");
    const std::string command = "curl -s -o /dev/null " + peer().url();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

struct Sink : player::UrlStreamClient {
    int64_t bytes = 0;
    bool ended = false;
    void urlStreamOpened(player::UrlStreamLoader&) override {}
    void urlStreamData(player::UrlStreamLoader&, const uint8_t*, int32_t length) override { bytes += length; }
    void urlStreamSizeKnown(player::UrlStreamLoader&, int32_t) override {}
    void urlStreamFinished(player::UrlStreamLoader&) override { ended = true; }
    void urlStreamFailed(player::UrlStreamLoader&, int32_t) override { ended = true; }
};

void BM_PlatformProviderToSink(benchmark::State& state) {
    if (!peer().ready()) return state.SkipWithError("nginx did not start");
    HXgc::GCHeapConfig config;
    config.initialPages = 4096;
    if (!HXgc::GCHeap::instance()) HXgc::GCHeap::init(config);
    HXgc::GC* gc = nullptr;
    {
        HXgc::HeapEnterFrame frame;
        frame.run([&] { gc = new HXgc::GC(HXgc::GCHeap::instance()); });
    }
    player::CTGlobals globals;
    auto* platform = new player::HeadlessPlatform(new player::HeadlessPlayer(&globals, gc));
    player::CocoaURLStreamFactory factory(nullptr);
    int32_t most = 0;
    for (auto _ : state) {
        Sink sink;
        auto* loader =
            new player::UrlStreamLoader(platform->player()->asyncManager(), platform->player(), &sink);
        loader->request().setRequest(player::UrlResolution(peer().url()), nullptr, 0, "", 0, 13, {});
        if (!loader->startWith(&factory)) return state.SkipWithError("the load did not start");
        while (!sink.ended) {
            platform->timerFired(1);
            // The player's pump runs as often as it can: what is measured is
            // the way of the blocks, not a frame rate.
            if (!sink.ended) std::this_thread::yield();
        }
        most = std::max(most,
                        static_cast<player::CocoaURLStreamProvider*>(loader->work())->mostMessagesInFlight());
        if (sink.bytes != kFileBytes) return state.SkipWithError("the body came short");
        loader->cancel();
    }
    platform->timerFired(1);
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["most_blocks_in_flight"] = most;
    delete platform;
    {
        HXgc::HeapEnterFrame frame;
        delete gc;
    }
}

BENCHMARK(BM_CurlToDevNull)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlatformProviderToSink)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
