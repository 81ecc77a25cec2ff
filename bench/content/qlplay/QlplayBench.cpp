// qlplay's player with the benchmark's block compiled in: from nothing to
// the end of the first frame of its content (a new collector, player, VM
// core with the player library, the file loaded, the document object
// built; the teardown untimed), and one queued-actions pass that builds the objects of 1,000
// nodes placed on the root.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_qlplay_block.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "runner/ContentRunner.h"

namespace {

const qvmplus::AotBlockInfo& benchBlock() {
    return qvmplus::aot::bench_qlplay_block::blockInfo;
}

const std::string& contentPath() {
    static const std::string path =
        benchsupport::writeBenchContent("bench-qlplay", qvmplus::aot::bench_qlplay_block::blockReference);
    return path;
}

using benchsupport::nowhere;

void BM_QlplayWarmStartToFirstFrame(benchmark::State& state) {
    // The player's teardown (its threads stopped) is not timed.
    for (auto _ : state) {
        auto session = std::make_unique<player::ContentSession>(benchBlock(), player::ContentRunOptions{},
                                                                nowhere(), nowhere());
        if (!session->open(contentPath(), nowhere()) || !session->playFrame())
            state.SkipWithError("the content did not play");
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QlplayWarmStartToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_QlplayFrameBuilding1000Objects(benchmark::State& state) {
    constexpr int kNodes = 1000;
    player::ContentSession session(benchBlock(), {}, nowhere(), nowhere());
    if (!session.open(contentPath(), nowhere()) || !session.playFrame()) {
        state.SkipWithError("the content did not play");
        return;
    }
    player::HeadlessPlayer* p = session.player();
    player::PlayerQvmCore* core = session.core();
    player::ScriptPlayer* file = session.file();
    player::SObject* root = session.rootTimeline()->node();
    player::CharacterRecord* item = nullptr;
    enterPlayer(*p, [&] {
        item = file->newCharacter(500);
        item->kind = player::kSpriteChar;
        core->bindSymbolClass(file, item, "Item");
    });
    player::DisplayList* list = p->stageDisplayList();
    for (auto _ : state) {
        state.PauseTiming();
        enterPlayer(*p, [&] {
            for (int i = 0; i < kNodes; i++) {
                player::PlacementRecord record;
                record.flags = player::PlacementRecord::kHasCharacter;
                record.depth = i + 1;
                record.character = item;
                record.thread = session.rootTimeline();
                core->queueNodeForConstruction(list->placeObject(root, record));
            }
        });
        state.ResumeTiming();
        enterPlayer(*p, [&] { core->executeQueuedActions(); });
        state.PauseTiming();
        enterPlayer(*p, [&] {
            for (int i = 0; i < kNodes; i++) list->removeAtDepth(root, i + 1, nullptr);
        });
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_QlplayFrameBuilding1000Objects)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
