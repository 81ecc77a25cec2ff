// A frame of 1,000 clips attached from a library symbol and removed again
// through the legacy movie clip natives (class 900, called through their
// native function objects as legacy code calls attachMovie and
// removeMovieClip), beside a frame of 1,000 new Sprites added to a holder
// and removed through the current addChild and removeChild natives from
// compiled script, in one run. Wanted: the legacy frame within 1.5x of the
// current one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/display/geom/BenchScriptWorld.h"
#include "bench_legacy_movieclip_block.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCRoot.h"
#include "gc/HeapEnterFrame.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContextScope.h"
#include "tools/qvfbuild/Manifest.h"

namespace {

namespace fs = std::filesystem;
using player::ScriptAtom;
using player::ScriptObject;

constexpr int32_t kClips = 1000;

// Version-8 content exporting an empty one-frame sprite as "Dot", played as
// the root movie, with the bench class's stage beside it.
struct ClipWorld : bench_support::BenchScriptWorld {
    ClipWorld()
        : bench_support::BenchScriptWorld(qvmplus::aot::bench_legacy_movieclip_block::blockInfo, 16384,
                                          "file:///bench/MovieClips.qvf") {
        enterPlayer(*player(), [&] {
            toplevel->setPublicProperty(benchClass, core->internStaticLatin1("theStage"),
                                        core->firstStage()->atom());
        });
        directory = fs::temp_directory_path() / ("bench-legacy-movieclip-" + std::to_string(::getpid()));
        fs::create_directories(directory);
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(
            R"({"version": 8, "frameRate": 24, "frameSize": [0, 2400, 0, 2200], "tags": [)"
            R"({"type": "sprite", "id": 2, "tags": [{"type": "showFrame"}]}, )"
            R"({"type": "raw", "code": 56, "hex": "01000200446f7400"}, {"type": "showFrame"}]})",
            directory);
        const fs::path path = directory / "clips.qvf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        rooted = std::make_unique<HXgc::GCRoot>(gc, held, uint32_t(sizeof held));
        player()->makeSpriteTimelines();
        {
            HXgc::HeapEnterFrame frame;
            frame.run([&] {
                HXgc::GCAutoEnter scope(gc);
                player()->loading().loadMovie("file://" + path.string());
            });
        }
        platform->timerFired(100000);
        enterPlayer(*player(), [&] {
            root = std::make_unique<player::ScriptThread>(&player()->contentHost());
            root->attachToPlayer(player()->rootPlayer(), player()->stageDisplayList());
            root->advanceFrame(1);
            player::LegacyDisplayView* view = player()->legacy().displayView();
            self = view ? view->objectOf(root.get()) : nullptr;
            if (self) ScriptAtom::retain(ScriptAtom::fromObjectPointer(self));
            held[0] = self;
            for (uint32_t index : {0u, 19u}) {
                ScriptAtom function = ScriptAtom::undefined();
                player::makeLegacyNative(player()->legacy(), 900, index, false, &function);
                natives.push_back(function);
                held[natives.size()] = function.asObject();
            }
        });
    }
    ~ClipWorld() { fs::remove_all(directory); }

    // One legacy frame: attachMovie("Dot", "dot" + i, i) for each clip, the
    // texts made as legacy code makes them, then removeMovieClip on each;
    // the number attached.
    int32_t legacyFrame() {
        player::QuillonStack& stack = player()->legacy().operandStack();
        std::vector<ScriptObject*> made;
        made.reserve(kClips);
        char name[16];
        for (int32_t i = 0; i < kClips; ++i) {
            std::snprintf(name, sizeof name, "dot%d", int(i));
            stack.push(ScriptAtom::fromInt(i, gc));
            stack.push(ScriptAtom::fromCString(name, &player()->legacy(), 8));
            stack.push(ScriptAtom::fromCString("Dot", &player()->legacy(), 8));
            player()->legacy().callLegacyFunction(self, root.get(), ScriptAtom::undefined(), 3, false,
                                                  natives[0].asObject(), 0, 0);
            const ScriptAtom clip = stack.pop();
            // Held as a script variable would hold it.
            if (ScriptObject* object = player()->legacy().atomToObject(clip)) {
                ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
                made.push_back(object);
            }
        }
        for (ScriptObject* clip : made) {
            player()->legacy().callLegacyFunction(clip, root.get(), ScriptAtom::undefined(), 0, false,
                                                  natives[1].asObject(), 0, 0);
            stack.pop();
            ScriptAtom::release(ScriptAtom::fromObjectPointer(clip));
        }
        return int32_t(made.size());
    }

    fs::path directory;
    std::unique_ptr<player::ScriptThread> root;
    ScriptObject* self = nullptr;
    std::vector<ScriptAtom> natives;
    // The root clip's object and the two natives stay reachable for the run.
    void* held[3] = {};
    std::unique_ptr<HXgc::GCRoot> rooted;
};

ClipWorld& world() {
    static ClipWorld* w = new ClipWorld();
    return *w;
}

void BM_LegacyAttachAndRemove1000Clips(benchmark::State& state) {
    ClipWorld& w = world();
    if (!w.self) state.SkipWithError("no root clip");
    int32_t attached = 0;
    enterPlayer(*w.player(), [&] {
        player::SecurityContextScope scope(&w.player()->security(),
                                           w.player()->rootPlayer()->securityContext());
        for (auto _ : state) attached = w.legacyFrame();
    });
    if (attached != kClips) state.SkipWithError("clips not attached");
    state.counters["left"] = double(w.root->node() && w.root->node()->firstChild ? 1 : 0);
    state.SetItemsProcessed(state.iterations() * kClips);
}

void BM_CurrentAddAndRemove1000Sprites(benchmark::State& state) {
    ClipWorld& w = world();
    double added = 0;
    for (auto _ : state) added = w.call("frame", kClips);
    if (added != kClips) state.SkipWithError("sprites not added");
    state.SetItemsProcessed(state.iterations() * kClips);
}

BENCHMARK(BM_LegacyAttachAndRemove1000Clips)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurrentAddAndRemove1000Sprites)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
