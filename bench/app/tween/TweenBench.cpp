// The tween library's frame: 1,000 live tweens of plain objects (x and y
// each) advanced by one enter-frame broadcast, as the player sends it to
// the library's own Shape (the frame listener renders both root timelines;
// the tweens are timed in frames, so every broadcast moves them). Wanted:
// under 1 ms a frame, and nothing made by the library on that path. A
// sampler on the collector counts its allocations per frame: the
// broadcast's own event, and the number boxes the VM makes for Number
// values that are not integers (each property written and each call of the
// ease through a function value), are all there are. tween-peer.js runs
// the same kernel in Node.js (its time per frame, measured by node itself)
// in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_tween_block.h"
#include "gc/IMemorySampler.h"
#include "player/core/PlayerEntry.h"

namespace {

using qvmplus::Atom;

constexpr int32_t kTweens = 1000;

// The library's Shape needs a security context and the stage: the block
// runs as a local file's code.
struct TweenWorld : bench_support::BenchScriptWorld {
    TweenWorld()
        : bench_support::BenchScriptWorld(qvmplus::aot::bench_tween_block::blockInfo, 4096,
                                          "file:///bench/Tween.qvf") {}
};

TweenWorld& world() {
    static TweenWorld* w = new TweenWorld();
    return *w;
}

// Counts the collector's allocations while attached, by size: the boxes of
// Numbers are the 8-byte items.
class AllocationCounter : public HXgc::IMemorySampler {
public:
    void recordAllocation(const void*, size_t size) override {
        ++all;
        if (size <= sizeof(double)) ++small;
    }
    uint64_t all = 0;
    uint64_t small = 0;
};

// Inside the player's entry protocol: the tweens made, one frame to
// initialise them (their property records), then the measured frames.
void runFrames(TweenWorld& w, benchmark::State& state) {
    player::DisplayList* list = w.player()->stageDisplayList();
    Atom count = w.core->intToAtom(kTweens);
    w.callStatic("start", 1, &count);
    w.core->enterFrameEvent(list);
    const double movedBefore = w.core->atomToNumber(w.callStatic("moved", 0, nullptr));
    for (auto _ : state) w.core->enterFrameEvent(list);
    const double moved = w.core->atomToNumber(w.callStatic("moved", 0, nullptr));
    if (!(moved > movedBefore)) state.SkipWithError("the tweens did not move");
    // The allocations are counted on frames of their own: the collector's
    // hooks slow every allocation and free.
    constexpr int kCountedFrames = 100;
    AllocationCounter counter;
    HXgc::GC::attachMemorySampler(&counter);
    w.gc->heap->setHooksEnabled(true);
    for (int i = 0; i < kCountedFrames; i++) w.core->enterFrameEvent(list);
    w.gc->heap->setHooksEnabled(false);
    HXgc::GC::attachMemorySampler(nullptr);
    state.counters["allocations/frame"] = double(counter.all) / kCountedFrames;
    state.counters["other than boxes/frame"] = double(counter.all - counter.small) / kCountedFrames;
    w.callStatic("stopAll", 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_ThousandTweensFrame(benchmark::State& state) {
    TweenWorld& w = world();
    enterPlayer(*w.player(), [&] {
        qvmplus::TryFrame frame(w.core);
        try {
            runFrames(w, state);
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            state.SkipWithError(qvmplus::UTF8StringCopy(w.core->atomToString(e.exception->atom())).c_str());
        }
    });
}
BENCHMARK(BM_ThousandTweensFrame)->Unit(benchmark::kMicrosecond);

void BM_NodeThousandTweensFrame(benchmark::State& state) {
    constexpr int kFrames = 2000;
    const std::string command = "node " NIMBRA_TWEEN_PEER_SCRIPT " " + std::to_string(kTweens) + " " +
                                std::to_string(kFrames) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double us = -1;
    if (pipe) {
        if (std::fscanf(pipe, "%lf", &us) != 1) us = -1;
        pclose(pipe);
    }
    if (us < 0) {
        state.SkipWithError("node is not installed or failed");
        return;
    }
    for (auto _ : state) state.SetIterationTime(us * 1e-6);
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_NodeThousandTweensFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
