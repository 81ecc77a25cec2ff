// Progressive download into tags: a 100 MB QVD file (1,600 video tags of
// 64 KiB) served by nginx on loopback, loaded through the player's URL
// streams, whose client hands every block to a progressive source (as a
// progressive play's download does), the reader thread making every tag,
// the bench taking them as the stream's tick would; beside
// `curl -o /dev/null` on the same URL in the same run, the repetitions of
// the two interleaved. Wanted: at least 0.8 of curl's rate (bytes a
// second). Both rates are given by the clock and by CPU time ("cpu_rate":
// the bytes over the CPU time of every thread of this process, against the
// curl process's own user and system time from wait4). "main_cpu_ms" is
// the CPU time of the bench's own thread a download: the thread that runs
// the player's run loop and hands the blocks to the source, as a play's
// main thread does.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "bench/loopback/LoopbackLoad.h"
#include "player/media/StreamMessage.h"
#include "player/stream/ProgressiveSource.h"

namespace {

using namespace player;

constexpr size_t kTags = 1600;
constexpr size_t kTagBytes = 65536;
constexpr int kRepetitions = 9;

void writeQvd(std::ofstream& out) {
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
        const char p[4] = {char(previous >> 24), char(previous >> 16), char(previous >> 8), char(previous)};
        out.write(p, 4);
    }
}

// Stopped when the run ends.
benchsupport::Nginx& server() {
    static benchsupport::Nginx nginx("big.qvd", writeQvd);
    return nginx;
}

// The download's side, as a progressive play's: every block, the size
// once known and the end go to the source.
struct ToSource : benchsupport::CountingClient {
    ProgressiveSource* source = nullptr;
    int64_t total = -1;
    void urlStreamData(UrlStreamLoader& loader, const uint8_t* data, int32_t length) override {
        CountingClient::urlStreamData(loader, data, length);
        source->receiveData(data, size_t(length), total);
    }
    void urlStreamSizeKnown(UrlStreamLoader&, int32_t size) override { total = size > 0 ? size : -1; }
    void urlStreamFinished(UrlStreamLoader& loader) override {
        CountingClient::urlStreamFinished(loader);
        source->receiveData(nullptr, 0, -1);
    }
    void urlStreamFailed(UrlStreamLoader& loader, int32_t status) override {
        CountingClient::urlStreamFailed(loader, status);
        source->receiveData(nullptr, 0, -1);
    }
};

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_ProgressiveSourceTags(benchmark::State& state) {
    if (!server().ready()) return state.SkipWithError("nginx did not start");
    benchsupport::BenchPlayer::instance();
    size_t tags = 0;
    double cpu = 0, mainCpu = 0;
    for (auto _ : state) {
        const double before = benchsupport::processCpuSeconds();
        const double mainBefore = threadCpuSeconds();
        auto* source = new ProgressiveSource(nullptr, nullptr, 11);
        source->open(server().url(), "");
        tags = 0;
        // The stream's side: every tag taken as it comes, between the
        // pumps and after the download's end.
        auto take = [&] {
            while (StreamMessage* tag = source->takeTag()) {
                delete tag;
                ++tags;
            }
        };
        ToSource download;
        download.source = source;
        int32_t inFlight = 0;
        if (!benchsupport::loadThroughPlayer(server().url(), download, &inFlight, [&] {
                take();
                return std::chrono::microseconds(1000);
            }))
            return state.SkipWithError("the load did not start");
        while (tags < kTags && !download.failed) {
            take();
            if (tags < kTags) std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
        source->release();
        cpu += benchsupport::processCpuSeconds() - before;
        mainCpu += threadCpuSeconds() - mainBefore;
        if (download.failed || tags != kTags) return state.SkipWithError("the download came short");
    }
    state.counters["tags"] = double(tags);
    state.counters["main_cpu_ms"] = 1e3 * mainCpu / double(state.iterations());
    state.counters["cpu_rate"] = double(state.iterations()) * double(kTags * (kTagBytes + 15)) / cpu;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTags * (kTagBytes + 15)));
}

} // namespace

int main(int argc, char** argv) {
    return benchsupport::loopbackMain(argc, argv, "BM_ProgressiveSourceTags", BM_ProgressiveSourceTags,
                                      server, int64_t(kTags * (kTagBytes + 15)), kRepetitions);
}
