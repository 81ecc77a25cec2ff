// One keystroke through the soft-keyboard editor into a focused input
// field of 10,000 characters (SoftKeyboardBench.ql): the native field's
// edit filter (maxChars and the field's restriction), the edit, the
// changed range handed to the field as typed input and its "change" test
// and event. Each iteration types "a" at the end and takes it away with
// Backspace, so the field keeps its size; the figure is per key (wanted:
// under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_soft_keyboard_block.h"
#include "host/uikit/SoftKeyboard.h"
#include "player/core/PlayerEntry.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/text/richedit/RichEdit.h"
#include "runner/ContentRunner.h"
#include "shell/view/CTStageView.h"
#include "shell/view/TextEditController.h"

namespace {

using benchsupport::nowhere;

void BM_KeystrokeIntoLongField(benchmark::State& state) {
    static const std::string path = benchsupport::writeBenchContent(
        "bench-soft-keyboard", qvmplus::aot::bench_soft_keyboard_block::blockReference);
    player::ContentSession session(qvmplus::aot::bench_soft_keyboard_block::blockInfo, {}, nowhere(),
                                   nowhere());
    if (!session.open(path, nowhere())) return state.SkipWithError("the content did not open");
    player::HeadlessPlayer* p = session.player();
    std::unique_ptr<player::HeadlessView> view;
    enterPlayer(*p, [&] { view = std::make_unique<player::HeadlessView>(p, player::ViewSize{800, 600}); });
    for (int i = 0; i < 2; i++)
        if (!session.playFrame()) return state.SkipWithError("the content did not play");
    {
        ctshell::CTStageView stage({{0, 0}, {800, 600}}, nullptr);
        ctshell::TextEditController controller(&stage, view->view());
        enterPlayer(*p, [&] { controller.showSoftKeyboard(true); });
        player::richtext::RichEdit* field = controller.focusedRichEdit();
        hostuikit::TextField& editor = controller.textInputField();
        if (!field || !editor.isFirstResponder() || field->textLength != 10000)
            return state.SkipWithError("no editing session over the field");
        for (auto _ : state) {
            editor.insertText(u"a");
            editor.deleteBackward();
        }
        if (field->textLength != 10000) state.SkipWithError("the field's text changed size");
        state.SetItemsProcessed(state.iterations() * 2);
        state.counters["per_key_us"] = benchmark::Counter(
            double(state.iterations() * 2), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        editor.abandonFirstResponder();
    }
    hostuikit::SoftKeyboard::shared().reset();
    enterPlayer(*p, [&] { view.reset(); });
}
BENCHMARK(BM_KeystrokeIntoLongField)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
