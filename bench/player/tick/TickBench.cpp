// A headless player with a 24 fps content file, ticked as its frame timer
// ticks it, the virtual clock moved to each frame's time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/foundation/CTGlobals.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace {

// Timelines of one frame each: advancing one touches its frame counter.
struct OneFrameTimelines : player::TickTimelines {
    void advanceFrame(player::ScriptThread* timeline) override {
        auto index = (reinterpret_cast<uintptr_t>(timeline) >> 4) % frames.size();
        frames[index] = frames[index] == 0 ? 1 : 0;
    }
    std::vector<uint8_t> frames = std::vector<uint8_t>(1000, 0);
};

struct TickSetup {
    player::HeadlessPlatform* platform = nullptr;
    OneFrameTimelines timelines;
};

TickSetup& tickSetup() {
    static TickSetup* setup = [] {
        auto* s = new TickSetup;
        HXgc::GCHeapConfig config;
        config.initialPages = 4096;
        HXgc::GCHeap::init(config);
        HXgc::GC* gc = nullptr;
        {
            HXgc::HeapEnterFrame frame;
            gc = new HXgc::GC(HXgc::GCHeap::instance());
        }
        auto* globals = new player::CTGlobals;
        s->platform = new player::HeadlessPlatform(new player::HeadlessPlayer(globals, gc));
        player::HeadlessPlayer* p = s->platform->player();
        qvfbuild::QvfBuilder builder;
        builder.setFrameRate(24 << 8);
        builder.addTag(1, std::vector<uint8_t>{});
        const std::vector<uint8_t> file = builder.build();
        enterPlayer(*p, [&] { p->rootPlayer()->pushData(file.data(), int32_t(file.size()), 0); });
        for (int i = 0; i < 1000; ++i)
            p->frameTick().state().frameTimelines.add(
                reinterpret_cast<player::ScriptThread*>(uintptr_t(0x1000 + 16 * i)));
        p->frameTick().state().timelines = &s->timelines;
        p->setFramesEnabled(true);
        p->advanceClock(1000);
        enterPlayer(*p, [&] { p->frameTick().reportMovieStart(); });
        return s;
    }();
    return *setup;
}

void moveClockTo(player::HeadlessPlayer* p, double t) {
    const uint64_t target = uint64_t(std::ceil(t));
    if (target > p->clockMs()) p->advanceClock(target - p->clockMs());
}

void BM_TickAdvancing1000Timelines(benchmark::State& state) {
    TickSetup& s = tickSetup();
    player::HeadlessPlayer* p = s.platform->player();
    const int32_t before = p->frameTick().state().framesRun;
    for (auto _ : state) {
        moveClockTo(p, p->frameTick().state().frameTargetTime);
        s.platform->frameTimerFired();
    }
    state.SetItemsProcessed(int64_t(p->frameTick().state().framesRun - before) * 1000);
    state.counters["frames"] = double(p->frameTick().state().framesRun - before);
}
BENCHMARK(BM_TickAdvancing1000Timelines);

void BM_TickBeforeTheFrame(benchmark::State& state) {
    TickSetup& s = tickSetup();
    player::HeadlessPlayer* p = s.platform->player();
    moveClockTo(p, p->frameTick().state().frameTargetTime);
    s.platform->frameTimerFired();
    for (auto _ : state) s.platform->frameTimerFired(); // the clock stands still: too early
}
BENCHMARK(BM_TickBeforeTheFrame);

} // namespace

BENCHMARK_MAIN();
