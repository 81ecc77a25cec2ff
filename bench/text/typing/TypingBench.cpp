// A key typed through the view into a focused input field of 2,000
// word-wrapped lines (TypingBench.ql): the key press, the field's editing,
// its relayout of the paragraph and the change test with its "change"
// event. Each iteration types "a" at the end and then takes it away with
// Backspace, so the field keeps its size; the figure is per key (wanted:
// under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_typing_block.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/input/InputEvent.h"
#include "player/core/input/PlayerInput.h"
#include "runner/ContentRunner.h"

namespace {

using benchsupport::nowhere;

void BM_TypeIntoWrappedField(benchmark::State& state) {
    static const std::string path =
        benchsupport::writeBenchContent("bench-typing", qvmplus::aot::bench_typing_block::blockReference);
    player::ContentSession session(qvmplus::aot::bench_typing_block::blockInfo, {}, nowhere(), nowhere());
    if (!session.open(path, nowhere())) return state.SkipWithError("the content did not open");
    player::HeadlessPlayer* p = session.player();
    std::unique_ptr<player::HeadlessView> view;
    enterPlayer(*p, [&] { view = std::make_unique<player::HeadlessView>(p, player::ViewSize{800, 600}); });
    for (int i = 0; i < 2; i++)
        if (!session.playFrame()) return state.SkipWithError("the content did not play");
    player::PlayerInput& input = player::PlayerInput::of(*p);
    const player::InputEvent a = player::InputEvent::key(true, 65, 97);
    const player::InputEvent backspace = player::InputEvent::key(true, 8, 0);
    for (auto _ : state) {
        input.send(a, view->view());
        input.send(backspace, view->view());
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["per_key_us"] = benchmark::Counter(
        double(state.iterations() * 2), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    enterPlayer(*p, [&] { view.reset(); });
}
BENCHMARK(BM_TypeIntoWrappedField)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
