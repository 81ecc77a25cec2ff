// One frame of the game while a tile slides, in qlplay's player with the
// benchmark's block compiled in: the frame tick (the board's click handler
// every fifth frame, the tween's frame handler moving the tile) and the
// stage drawn in software into a 1024 x 768 view, its paint in bands on the
// background threads and, beside it, on one thread. The sounds start
// nothing (the player plays none yet), so the mix is not part of it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_game_block.h"
#include "player/core/PlayerEntry.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/DisplayList.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"

namespace {

// The content file, written once and removed at exit.
struct GameContentFile {
    std::string path;
    ~GameContentFile() {
        if (!path.empty()) std::filesystem::remove(path);
    }
};

const std::string& gameContentPath() {
    static const GameContentFile file{[] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("bench-game-" + std::to_string(::getpid()) + ".qvf"))
                .string();
        player::ContentFileOptions options;
        options.width = 1024;
        options.height = 768;
        options.fps = 30;
        std::string error;
        if (!player::ContentFileWriter::write(qvmplus::aot::bench_game_block::blockReference, options, p,
                                              error))
            std::fprintf(stderr, "the content file cannot be written: %s\n", error.c_str());
        return p;
    }()};
    return file.path;
}

FILE* discard() {
    static FILE* f = std::fopen("/dev/null", "w");
    return f;
}

// threads: the stage's paint may split into bands on the background
// threads (as the player always allows), or runs on this thread alone (the
// pool turned off, as DisableMulticoreRenderer turns it off).
// wholeStage: every frame paints the whole stage (as after a resize or a
// change of quality), not only what the slide moved.
void gameFrameDuringSlide(benchmark::State& state, bool threads, bool wholeStage = false) {
    player::ContentRunOptions options;
    options.seed = 1;
    options.viewWidth = 1024;
    options.viewHeight = 768;
    player::ContentSession session(qvmplus::aot::bench_game_block::blockInfo, options, discard(), stderr);
    if (!session.open(gameContentPath(), stderr)) {
        state.SkipWithError("the content did not open");
        return;
    }
    player::BackgroundThreadManager* pool = session.player()->globals()->backgroundThreads;
    const bool wasDisabled = pool && pool->isDisabled();
    if (pool) pool->setDisabled(!threads);
    for (int i = 0; i < 3; i++) session.playFrame();
    for (auto _ : state) {
        if (wholeStage)
            enterPlayer(*session.player(), [&] {
                if (player::DisplayList* list = session.player()->stageDisplayList()) list->invalidateStage();
            });
        if (!session.playFrame()) {
            state.SkipWithError("the player closed");
            break;
        }
    }
    if (pool) pool->setDisabled(wasDisabled);
    if (session.errorReports() > 0) state.SkipWithError("the game reported an error");
}

void BM_GameFrameDuringSlide(benchmark::State& state) {
    gameFrameDuringSlide(state, true);
}
BENCHMARK(BM_GameFrameDuringSlide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameFrameDuringSlideOneThread(benchmark::State& state) {
    gameFrameDuringSlide(state, false);
}
BENCHMARK(BM_GameFrameDuringSlideOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameWholeStageFrame(benchmark::State& state) {
    gameFrameDuringSlide(state, true, true);
}
BENCHMARK(BM_GameWholeStageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameWholeStageFrameOneThread(benchmark::State& state) {
    gameFrameDuringSlide(state, false, true);
}
BENCHMARK(BM_GameWholeStageFrameOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
