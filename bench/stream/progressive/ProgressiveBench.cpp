// Progressive download into tags: a 200 MB QVD file (3,200 video tags of
// 64 KiB) served by `python3 -m http.server` on loopback, fetched with
// libcurl into a progressive source (every chunk through receiveData, the
// reader thread making every tag, the bench taking them as the stream's
// tick would), beside `curl -o /dev/null` on the same URL in the same run.
// Wanted: at least 0.8 of curl's rate (bytes a second). Both rates are
// given by the clock and by CPU time ("cpu_rate": the bytes over the CPU
// time of every thread of this process, against the curl process's own).
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "gc/GCHeap.h"
#include "player/media/StreamMessage.h"
#include "player/stream/ProgressiveSource.h"

namespace {

using namespace player;

constexpr size_t kTags = 3200;
constexpr size_t kTagBytes = 65536;

struct Server {
    std::string dir;
    std::string url;
    pid_t pid = -1;
    bool ok = false;
    Server() {
        char pattern[] = "/tmp/nimbra-bench-progressive-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        std::ofstream out(dir + "/big.qvd", std::ios::binary);
        const char header[13] = {'Q', 'V', 'D', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
        out.write(header, 13);
        std::string payload(kTagBytes, '\x5A');
        payload[0] = 0x12; // an inter frame of codec 2
        for (size_t i = 0; i < kTags; ++i) {
            const uint32_t time = uint32_t(i * 40);
            const char h[11] = {9,
                                char(kTagBytes >> 16),
                                char(kTagBytes >> 8),
                                char(kTagBytes),
                                char(time >> 16),
                                char(time >> 8),
                                char(time),
                                char(time >> 24),
                                0,
                                0,
                                0};
            out.write(h, 11);
            out.write(payload.data(), std::streamsize(payload.size()));
            const uint32_t previous = uint32_t(11 + kTagBytes);
            const char p[4] = {char(previous >> 24), char(previous >> 16), char(previous >> 8),
                               char(previous)};
            out.write(p, 4);
        }
        out.close();
        const int port = 20000 + int(getpid() % 20000);
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(1);
            execlp("python3", "python3", "-m", "http.server", std::to_string(port).c_str(), "--bind",
                   "127.0.0.1", static_cast<char*>(nullptr));
            _exit(1);
        }
        url = "http://127.0.0.1:" + std::to_string(port) + "/big.qvd";
        for (int i = 0; i < 100 && !ok; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ok = std::system(("curl -s -o /dev/null -r 0-0 " + url).c_str()) == 0;
        }
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
};

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Server& server() {
    static Server s;
    return s;
}

struct Fetch {
    CURL* curl;
    ProgressiveSource* source;
};

// Each chunk with the length the response announced, as the player's URL
// streams hand them on.
size_t toSource(char* data, size_t size, size_t n, void* to) {
    auto* fetch = static_cast<Fetch*>(to);
    curl_off_t total = -1;
    if (curl_easy_getinfo(fetch->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK) total = -1;
    fetch->source->receiveData(reinterpret_cast<const uint8_t*>(data), size * n, total > 0 ? total : -1);
    return size * n;
}

void BM_ProgressiveSourceTags(benchmark::State& state) {
    Server& s = server();
    if (!s.ok) {
        state.SkipWithError("no python3 http.server or curl");
        return;
    }
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
    }
    size_t tags = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        auto* source = new ProgressiveSource(nullptr, nullptr, 11);
        source->open(s.url, "");
        tags = 0;
        std::thread fetch([&] {
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, s.url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &toSource);
            Fetch to{curl, source};
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &to);
            // Blocks of the size the player's HTTP streams read in
            // (HttpReadStream::kBlockBytes).
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 262144L);
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
            source->receiveData(nullptr, 0, -1);
        });
        // The stream's side: every tag taken as it comes.
        while (tags < kTags) {
            if (StreamMessage* tag = source->takeTag()) {
                delete tag;
                ++tags;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        fetch.join();
        source->release();
        cpu += cpuSeconds(RUSAGE_SELF) - before;
    }
    state.counters["tags"] = double(tags);
    state.counters["cpu_rate"] = double(state.iterations()) * double(kTags * (kTagBytes + 15)) / cpu;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTags * (kTagBytes + 15)));
}
BENCHMARK(BM_ProgressiveSourceTags)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CurlToDevNull(benchmark::State& state) {
    Server& s = server();
    if (!s.ok) {
        state.SkipWithError("no python3 http.server or curl");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        // The curl process's CPU (children waited for).
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        if (std::system(("curl -s -o /dev/null " + s.url).c_str()) != 0) state.SkipWithError("curl failed");
        cpu += cpuSeconds(RUSAGE_CHILDREN) - before;
    }
    state.counters["cpu_rate"] = double(state.iterations()) * double(kTags * (kTagBytes + 15)) / cpu;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTags * (kTagBytes + 15)));
}
BENCHMARK(BM_CurlToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
