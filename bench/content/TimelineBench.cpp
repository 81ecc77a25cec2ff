// A root timeline of 1,000 frames, each placing or moving 100 nodes: the
// frames a second of the frame loop's advance, and a backward seek over 500
// frames (the replay into a rebuild and its merge), which should stay under
// 20 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchHeap.h"
#include "player/content/tests/TimelineWorld.h"
#include "tools/qvfbuild/QvfBuilder.h"

namespace {

constexpr int kFrames = 1000;
constexpr int kNodes = 100;

std::vector<uint8_t> movie() {
    qvfbuild::QvfBuilder b;
    b.setVersion(10);
    qvfbuild::TagWriter shape;
    shape.u16(1);
    shape.rect({0, 200, 0, 200});
    shape.u8(0); // no fill styles
    shape.u8(0); // no line styles
    shape.u8(0); // no style bits
    shape.u8(0); // the end record
    b.addTag(2, shape);
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int depth = 1; depth <= kNodes; ++depth) {
            qvfbuild::TagWriter place;
            const bool first = frame == 0;
            place.u8(first ? 0x06 : 0x05);
            place.u16(uint32_t(depth));
            if (first) place.u16(1);
            qvfbuild::Matrix m;
            m.tx = depth * 20 + frame;
            m.ty = frame % 200;
            place.matrix(m);
            b.addTag(26, place);
        }
        b.addTag(1, std::vector<uint8_t>{});
    }
    return b.build();
}

timelinetest::TimelineWorld& world() {
    static timelinetest::TimelineWorld* made = [] {
        HXgc::GC* gc = benchsupport::benchCollector(4096);
        return new timelinetest::TimelineWorld(gc, movie());
    }();
    return *made;
}

void BM_TimelineAdvance(benchmark::State& state) {
    timelinetest::TimelineWorld& w = world();
    player::ScriptThread& root = *w.root;
    root.flags &= uint16_t(~player::ScriptThread::kLoop);
    root.gotoFrame(0);
    root.play(false);
    int64_t frames = 0;
    for (auto _ : state) {
        if (root.currentFrame >= kFrames - 1) {
            state.PauseTiming();
            root.gotoFrame(0);
            root.play(false);
            state.ResumeTiming();
        }
        root.advanceFrame(1);
        ++frames;
    }
    if (root.status() != 0) state.SkipWithError("the timeline stopped");
    state.SetItemsProcessed(frames);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimelineAdvance);

void BM_TimelineBackwardSeek(benchmark::State& state) {
    timelinetest::TimelineWorld& w = world();
    player::ScriptThread& root = *w.root;
    for (auto _ : state) {
        state.PauseTiming();
        root.seekFrame(kFrames - 1, false);
        state.ResumeTiming();
        root.gotoFrame(kFrames / 2 - 1);
    }
    if (root.currentFrame != kFrames / 2 - 1 || !root.node() || root.node()->childCount < 0)
        state.SkipWithError("the seek did not reach its frame");
}
BENCHMARK(BM_TimelineBackwardSeek)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
