// Mouse moves through the view of a played content file: the tree of
// InputBench.ql (1,000 display objects with roll-over listeners), the
// pointer going back and forth between two tiles of different rows, so
// that every move leaves one tile and its row and enters another: one hit
// test, "mouseMove", then "mouseOut", "rollOut", "rollOver", "mouseOver"
// to four objects. Beside it, the same moves over empty stage (the hit
// test and nothing to dispatch). And a touch record of three fingers down
// on the tree, each moving between tiles of two rows: per finger one hit
// test, "touchMove", then "touchOut", "touchRollOut", "touchRollOver" and
// "touchOver". And a press and release on one tile as a mouse line of an
// events file or the window's pointer gives them: the hit test, the
// roll-over test, "mouseDown", "mouseUp" and "click"; and the same tap as
// the shell's stage view hands it over, the touch's begin and end records
// through its glue into the input entry, which makes the touch the mouse.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_input_block.h"
#include "player/core/PlayerEntry.h"
#include "player/core/TouchInput.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/input/PlayerInput.h"
#include "runner/ContentRunner.h"
#include "shell/view/CTInputGlue.h"
#include "shell/view/CTScriptedInput.h"

namespace {

const std::string& contentPath() {
    static const std::string path =
        benchsupport::writeBenchContent("bench-input", qvmplus::aot::bench_input_block::blockReference);
    return path;
}

using benchsupport::nowhere;

// The tree built and drawn once in a view of 800 x 600; null (the
// benchmark skipped) when the content did not open or play.
std::unique_ptr<player::HeadlessView> playedTree(benchmark::State& state, player::ContentSession& session) {
    if (!session.open(contentPath(), nowhere())) {
        state.SkipWithError("the content did not open");
        return nullptr;
    }
    player::HeadlessPlayer* p = session.player();
    std::unique_ptr<player::HeadlessView> view;
    enterPlayer(*p, [&] { view = std::make_unique<player::HeadlessView>(p, player::ViewSize{800, 600}); });
    for (int i = 0; i < 3; i++)
        if (!session.playFrame()) {
            state.SkipWithError("the content did not play");
            return nullptr;
        }
    return view;
}

// Moves between (a) and (b), view pixels.
void movesBetween(benchmark::State& state, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    player::ContentSession session(qvmplus::aot::bench_input_block::blockInfo, {}, nowhere(), nowhere());
    std::unique_ptr<player::HeadlessView> view = playedTree(state, session);
    if (!view) return;
    player::HeadlessPlayer* p = session.player();
    player::View* v = view->view();
    bool toB = true;
    enterPlayer(*p, [&] {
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

// A press and a release on a tile of row 3, each as the platform's
// pointer hands it over (the pointer moves there first: dropped, it is
// there already), each entering the player itself.
void BM_PressAndReleaseOverTree(benchmark::State& state) {
    player::ContentSession session(qvmplus::aot::bench_input_block::blockInfo, {}, nowhere(), nowhere());
    std::unique_ptr<player::HeadlessView> view = playedTree(state, session);
    if (!view) return;
    player::HeadlessPlayer* p = session.player();
    player::View* v = view->view();
    using Kind = hostuikit::ScriptedEvent::Kind;
    const int32_t x = 5 * 12 + 5, y = 3 * 12 + 5;
    const auto alive = [] { return true; };
    for (auto _ : state) {
        ctshell::CTScriptedInput::sendMouse(*p, v, Kind::MouseDown, x, y, alive);
        ctshell::CTScriptedInput::sendMouse(*p, v, Kind::MouseUp, x, y, alive);
    }
    state.SetItemsProcessed(state.iterations());
    view.reset();
}
BENCHMARK(BM_PressAndReleaseOverTree)->Unit(benchmark::kMicrosecond);

// The tap on the same tile as the shell's stage view hands it over: a new
// touch each time (its begin record, with the move bit, and its end).
void BM_ShellTapOverTree(benchmark::State& state) {
    player::ContentSession session(qvmplus::aot::bench_input_block::blockInfo, {}, nowhere(), nowhere());
    std::unique_ptr<player::HeadlessView> view = playedTree(state, session);
    if (!view) return;
    struct ToEntry : ctshell::CTCoreInput {
        player::HeadlessPlayer* player = nullptr;
        player::View* view = nullptr;
        void send(const player::InputEvent& e) override { player::PlayerInput::of(*player).send(e, view); }
    } entry;
    entry.player = session.player();
    entry.view = view->view();
    ctshell::CTInputGlue glue(nullptr, &entry);
    player::TouchEventData touch;
    touch.x = 5 * 12 + 5;
    touch.y = 3 * 12 + 5;
    for (auto _ : state) {
        ++touch.id;
        touch.stage = player::kTouchBeginBit | player::kTouchMoveBit;
        glue.handleTouch(touch);
        touch.stage = player::kTouchEndBit;
        glue.handleTouch(touch);
    }
    state.SetItemsProcessed(state.iterations());
    view.reset();
}
BENCHMARK(BM_ShellTapOverTree)->Unit(benchmark::kMicrosecond);

// Three fingers, each going back and forth between a tile of row 3 and one
// of row 30 (different columns per finger); one iteration moves all three.
void BM_TouchRecordMovingThreePoints(benchmark::State& state) {
    player::ContentSession session(qvmplus::aot::bench_input_block::blockInfo, {}, nowhere(), nowhere());
    std::unique_ptr<player::HeadlessView> view = playedTree(state, session);
    if (!view) return;
    player::HeadlessPlayer* p = session.player();
    player::View* v = view->view();
    player::TouchEventData fingers[3];
    for (int f = 0; f < 3; f++) {
        fingers[f].id = f + 1;
        fingers[f].primaryPoint = f == 0;
        fingers[f].x = float((2 + 6 * f) * 12 + 5);
        fingers[f].y = float(3 * 12 + 5);
        fingers[f].stage = player::kTouchBeginBit;
    }
    bool toB = true;
    enterPlayer(*p, [&] {
        for (auto& finger : fingers) v->onTouch(finger);
        for (auto& finger : fingers) finger.stage = player::kTouchMoveBit;
        for (auto _ : state) {
            for (auto& finger : fingers) {
                finger.y = float((toB ? 30 : 3) * 12 + 5);
                v->onTouch(finger);
            }
            toB = !toB;
        }
        for (auto& finger : fingers) {
            finger.stage = player::kTouchEndBit;
            v->onTouch(finger);
        }
    });
    state.SetItemsProcessed(state.iterations());
    view.reset();
}
BENCHMARK(BM_TouchRecordMovingThreePoints)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
