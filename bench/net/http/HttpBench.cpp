// 100 MB from nginx on loopback: through the HTTP read stream, the URL
// connection, the platform provider and the stream loader into a sink
// (the player's pump takes each block), beside `curl -o /dev/null` of the
// same file in the same run, the repetitions of the two interleaved.
// Counters: "cpu_rate", the bytes over processor time (ours: every thread
// of this process while the load runs; curl's: the curl process's own user
// and system time from wait4), the wall-clock rate (bytes_per_second), the
// blocks the sink was handed in a load, and the most that were in flight
// between the transfer thread and the player (each 256 KB at most: the
// memory the load holds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/loopback/LoopbackLoad.h"

namespace {

constexpr int64_t kFileBytes = 100 << 20;
constexpr int kRepetitions = 9;

// Stopped when the run ends.
benchsupport::Nginx& peer() {
    static benchsupport::Nginx nginx("big.bin", [](std::ofstream& file) {
        std::string block(1 << 20, 'x');
        for (int64_t i = 0; i < kFileBytes / int64_t(block.size()); ++i) file << block;
    });
    return nginx;
}

void BM_PlatformProviderToSink(benchmark::State& state) {
    if (!peer().ready()) return state.SkipWithError("nginx did not start");
    benchsupport::BenchPlayer::instance();
    int32_t most = 0;
    int64_t blocks = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = benchsupport::processCpuSeconds();
        benchsupport::CountingClient sink;
        int32_t inFlight = 0;
        if (!benchsupport::loadThroughPlayer(peer().url(), sink, &inFlight,
                                             [] { return std::chrono::microseconds(5000); }))
            return state.SkipWithError("the load did not start");
        cpu += benchsupport::processCpuSeconds() - before;
        if (sink.failed || sink.bytes != kFileBytes) return state.SkipWithError("the body came short");
        most = std::max(most, inFlight);
        blocks += sink.blocks;
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["cpu_rate"] = double(state.iterations()) * double(kFileBytes) / cpu;
    state.counters["blocks"] = double(blocks) / double(state.iterations());
    state.counters["most_blocks_in_flight"] = most;
}

} // namespace

int main(int argc, char** argv) {
    return benchsupport::loopbackMain(argc, argv, "BM_PlatformProviderToSink", BM_PlatformProviderToSink,
                                      peer, kFileBytes, kRepetitions);
}
