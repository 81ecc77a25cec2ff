// Mouse moves through the view of a played content file: the tree of
// InputBench.ql (1,000 display objects with roll-over listeners), the
// pointer going back and forth between two tiles of different rows, so
// that every move leaves one tile and its row and enters another: one hit
// test, "mouseMove", then "mouseOut", "rollOut", "rollOver", "mouseOver"
// to four objects. Beside it, the same moves over empty stage (the hit
// test and nothing to dispatch).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_input_block.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "tools/qlplay/host/ContentRunner.h"

namespace {

const std::string& contentPath() {
    static const std::string path =
        benchsupport::writeBenchContent("bench-input", qvmplus::aot::bench_input_block::blockReference);
    return path;
}

using benchsupport::nowhere;

// Moves between (a) and (b), view pixels, after the tree was built and
// drawn once.
void movesBetween(benchmark::State& state, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    player::ContentSession session(qvmplus::aot::bench_input_block::blockInfo, {}, nowhere(), nowhere());
    if (!session.open(contentPath(), nowhere())) {
        state.SkipWithError("the content did not open");
        return;
    }
    player::HeadlessPlayer* p = session.player();
    std::unique_ptr<player::HeadlessView> view;
    p->enterPlayer([&] { view = std::make_unique<player::HeadlessView>(p, player::ViewSize{800, 600}); });
    for (int i = 0; i < 3; i++)
        if (!session.playFrame()) {
            state.SkipWithError("the content did not play");
            return;
        }
    player::View* v = view->view();
    bool toB = true;
    p->enterPlayer([&] {
        for (auto _ : state) {
            v->onMouseMove(toB ? bx : ax, toB ? by : ay, false, false);
            toB = !toB;
        }
    });
    state.SetItemsProcessed(state.iterations());
    view.reset();
}

void BM_MouseMoveWithRollOverListeners(benchmark::State& state) {
    // A tile of row 3 and one of row 30.
    movesBetween(state, 5 * 12 + 5, 3 * 12 + 5, 17 * 12 + 5, 30 * 12 + 5);
}
BENCHMARK(BM_MouseMoveWithRollOverListeners)->Unit(benchmark::kMicrosecond);

void BM_MouseMoveOverEmptyStage(benchmark::State& state) {
    movesBetween(state, 600, 100, 700, 500);
}
BENCHMARK(BM_MouseMoveOverEmptyStage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
