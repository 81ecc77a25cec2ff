// The DXT block encoder on a 2048 x 2048 picture on the calling thread
// (wanted: at least 100 megapixels a second), DXT1 and DXT5; then in bands
// on a background pool of this machine's processors (the speed-up is
// reported, against the calling thread's run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "gc/GCHeap.h"
#include "gc/GCSpinLock.h"
#include "player/3d/texture/DxtEncoder.h"
#include "player/foundation/BackgroundThread.h"
#include "player/foundation/BackgroundThreadManager.h"

namespace {

constexpr int32_t kSide = 2048;

const std::vector<uint8_t>& picture() {
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(size_t(kSide) * kSide * 4);
        for (int32_t y = 0; y < kSide; y++)
            for (int32_t x = 0; x < kSide; x++) {
                uint8_t* q = &v[(size_t(y) * kSide + x) * 4];
                q[0] = uint8_t(128 + 100 * std::sin(x * 0.01));
                q[1] = uint8_t(128 + 100 * std::cos(y * 0.013));
                q[2] = uint8_t((x ^ y) & 255);
                q[3] = uint8_t(x & 255);
            }
        return v;
    }();
    return p;
}

void BM_EncodeDxt(benchmark::State& state) {
    const auto& p = picture();
    const int32_t mode = int32_t(state.range(0));
    std::unique_ptr<uint8_t[]> blocks;
    size_t length = 0;
    for (auto _ : state) {
        if (!player::encodeDxtBlocks(p.data(), kSide, kSide, kSide * 4, mode, &blocks, &length, nullptr))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(blocks.get());
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeDxt)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The pool's threads run in heap frames.
player::BackgroundThreadManager& pool() {
    static player::BackgroundThreadManager* made = [] {
        if (!HXgc::GCHeap::instance()) {
            HXgc::GCHeapConfig config;
            config.initialPages = 256;
            HXgc::GCHeap::init(config);
        }
        static HXgc::GCSpinLock lock;
        auto* p = new player::BackgroundThreadManager(lock, int32_t(std::thread::hardware_concurrency()));
        for (int i = 0; i < p->count(); ++i)
            while (!p->thread(i)->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return p;
    }();
    return *made;
}

void BM_EncodeDxtBanded(benchmark::State& state) {
    const auto& p = picture();
    const int32_t mode = int32_t(state.range(0));
    player::BackgroundThreadManager& threads = pool();
    std::unique_ptr<uint8_t[]> blocks;
    size_t length = 0;
    // One pass on the calling thread for the speed-up.
    const auto start = std::chrono::steady_clock::now();
    player::encodeDxtBlocks(p.data(), kSide, kSide, kSide * 4, mode, &blocks, &length, nullptr);
    const double alone = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double banded = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!player::encodeDxtBlocks(p.data(), kSide, kSide, kSide * 4, mode, &blocks, &length, &threads))
            state.SkipWithError("refused");
        banded += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(blocks.get());
    }
    state.counters["threads"] = threads.count();
    state.counters["speed-up"] = banded > 0 ? alone * double(state.iterations()) / banded : 0;
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeDxtBanded)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
