// 1,000 clips of ten frames each, placed on the root timeline of a content
// file, each sent to a random frame by one script call in one frame
// (wanted under 2 ms): the target resolved, the timeline sought, and the
// queued actions run after each goto as newer content asks. The time is
// that of the script call; the player's entry around it (the CPU column)
// also sets up the native stack window, which reads the thread's stack
// bounds from the system each time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/content/playing/BenchContent.h"
#include "bench_display_goto_block.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/SObject.h"
#include "runner/ContentRunner.h"
#include "vm/core/Multiname.h"
#include "vm/core/TryFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace {

constexpr int kClips = 1000;
constexpr int kFrames = 10;

// The content file: a sprite of ten frames placed kClips times.
const std::string& contentPath() {
    static const std::string path = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        const std::string stem = "bench-goto-" + std::to_string(::getpid());
        nlohmann::json tags = nlohmann::json::array();
        nlohmann::json frames = nlohmann::json::array();
        for (int i = 0; i < kFrames; i++) frames.push_back({{"type", "showFrame"}});
        tags.push_back({{"type", "sprite"}, {"id", 2}, {"tags", frames}});
        for (int i = 0; i < kClips; i++) tags.push_back({{"type", "place"}, {"depth", i + 1}, {"id", 2}});
        tags.push_back({{"type", "showFrame"}});
        const std::string timeline = (dir / (stem + ".json")).string();
        std::ofstream(timeline) << tags.dump();
        player::ContentFileOptions options;
        options.timeline = timeline;
        const std::string p = benchsupport::writeBenchContent(
            "bench-goto", qvmplus::aot::bench_display_goto_block::blockReference, options);
        std::filesystem::remove(timeline);
        return p;
    }();
    return path;
}

using benchsupport::nowhere;

// A method of the document object with no arguments, as a number; -1 when
// it threw. seconds, when given, receives the time of the script call alone
// (without the player's entry and its stack window).
double callDocument(player::ContentSession& session, const char* name, bool getter,
                    double* seconds = nullptr) {
    double result = -1;
    enterPlayer(*session.player(), [&] {
        player::PlayerQvmCore* core = session.core();
        auto* document =
            static_cast<qvmplus::ScriptObject*>(session.rootTimeline()->node()->getScriptObject());
        if (!document) return;
        qvmplus::Toplevel* toplevel = document->toplevel();
        qvmplus::TryFrame frame(core);
        try {
            const qvmplus::Multiname m(core->internStaticLatin1(name), core->publicNamespace());
            const qvmplus::Atom value =
                toplevel->getPropertyByMultiname(document->atom(), m, document->vtable());
            if (getter) {
                result = core->atomToNumber(value);
            } else {
                qvmplus::Atom argv[1] = {document->atom()};
                const auto start = std::chrono::steady_clock::now();
                const qvmplus::Atom answer = qvmplus::QvmCore::atomToScriptObject(value)->call(0, argv);
                if (seconds)
                    *seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                result = core->atomToNumber(answer);
            }
            frame.leave();
        } catch (const qvmplus::ScriptThrow&) {
            frame.resumeAfterThrow();
        }
    });
    return result;
}

void BM_GotoThousandClipsInOneFrame(benchmark::State& state) {
    player::ContentRunOptions options;
    options.seed = 7;
    player::ContentSession session(qvmplus::aot::bench_display_goto_block::blockInfo, options, nowhere(),
                                   nowhere());
    if (!session.open(contentPath(), nowhere()) || !session.playFrame()) {
        state.SkipWithError("the content did not play");
        return;
    }
    if (callDocument(session, "clipCount", true) != kClips) {
        state.SkipWithError("the clips were not placed");
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        if (callDocument(session, "jumpAll", false, &seconds) != kClips)
            state.SkipWithError("a clip missed its frame");
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_GotoThousandClipsInOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
