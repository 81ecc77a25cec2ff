// 10,000 sprites added to one container and removed again from script
// (wanted under 5 ms each way), and getObjectsUnderPoint over 1,000 children
// on the stage (wanted under 1 ms). The player runs the block as content of
// a local file, over a stage made from the player library's Stage.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_display_tree_block.h"
#include "player/core/PlayerEntry.h"

namespace {

// The tree benchmark's class runs as a local file's code with a stage; its
// static theStage is the player's stage object.
struct TreeWorld : bench_support::BenchScriptWorld {
    TreeWorld()
        : bench_support::BenchScriptWorld(qvmplus::aot::bench_display_tree_block::blockInfo, 8192,
                                          "file:///bench/Tree.qvf") {
        enterPlayer(*player(), [&] {
            toplevel->setPublicProperty(benchClass, core->internStaticLatin1("theStage"),
                                        core->firstStage()->atom());
        });
    }
};

TreeWorld& world() {
    static TreeWorld* w = new TreeWorld();
    return *w;
}

constexpr int32_t kSprites = 10000;
constexpr int32_t kCrowd = 1000;

void BM_AddSprites(benchmark::State& state) {
    TreeWorld& w = world();
    w.call("prepare", kSprites);
    for (auto _ : state) {
        if (w.call("addAll", kSprites) != kSprites) state.SkipWithError("add failed");
        state.PauseTiming();
        w.call("removeAll", kSprites);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddSprites)->Unit(benchmark::kMillisecond);

void BM_RemoveSprites(benchmark::State& state) {
    TreeWorld& w = world();
    w.call("prepare", kSprites);
    for (auto _ : state) {
        state.PauseTiming();
        w.call("addAll", kSprites);
        state.ResumeTiming();
        if (w.call("removeAll", kSprites) != 0) state.SkipWithError("remove failed");
    }
}
BENCHMARK(BM_RemoveSprites)->Unit(benchmark::kMillisecond);

void BM_ObjectsUnderPoint(benchmark::State& state) {
    TreeWorld& w = world();
    static const bool built = w.call("crowdOf", kCrowd) == kCrowd;
    if (!built) state.SkipWithError("crowd failed");
    // Ten queries per entry into the player; the time is per query.
    constexpr int32_t kQueries = 10;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(w.call("under", kQueries));
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / kQueries);
    }
}
BENCHMARK(BM_ObjectsUnderPoint)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
BENCHMARK_MAIN();
