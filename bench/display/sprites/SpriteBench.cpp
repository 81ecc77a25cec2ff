// A frame that reads and sets x and y of 1,000 sprites on the stage from
// compiled script (wanted under 0.3 ms a frame on one core), with the
// collector's allocations per frame counted apart from the timed frames.
#include <benchmark/benchmark.h>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_display_sprites_block.h"
#include "gc/GC.h"
#include "player/core/PlayerEntry.h"

namespace {

constexpr int32_t kSprites = 1000;

struct SpriteWorld : bench_support::BenchScriptWorld {
    SpriteWorld()
        : bench_support::BenchScriptWorld(qvmplus::aot::bench_display_sprites_block::blockInfo, 8192,
                                          "file:///bench/Sprites.qvf") {
        enterPlayer(*player(), [&] {
            toplevel->setPublicProperty(benchClass, core->internStaticLatin1("theStage"),
                                        core->firstStage()->atom());
        });
    }
};

SpriteWorld& world() {
    static SpriteWorld* w = new SpriteWorld();
    return *w;
}

class AllocationCounter : public HXgc::IMemorySampler {
public:
    void recordAllocation(const void*, size_t) override { ++all; }
    uint64_t all = 0;
};

void BM_ThousandSpritesXY(benchmark::State& state) {
    SpriteWorld& w = world();
    if (w.call("prepare", kSprites) != kSprites) state.SkipWithError("sprites not made");
    for (auto _ : state) benchmark::DoNotOptimize(w.call("frame", kSprites));
    // Counted on frames of their own: the collector's hooks slow every
    // allocation.
    constexpr int kCountedFrames = 20;
    AllocationCounter counter;
    HXgc::GC::attachMemorySampler(&counter);
    w.gc->heap->setHooksEnabled(true);
    for (int i = 0; i < kCountedFrames; i++) w.call("frame", kSprites);
    w.gc->heap->setHooksEnabled(false);
    HXgc::GC::attachMemorySampler(nullptr);
    state.counters["allocations/frame"] = double(counter.all) / kCountedFrames;
    state.SetItemsProcessed(state.iterations() * kSprites * 4);
}
BENCHMARK(BM_ThousandSpritesXY)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
