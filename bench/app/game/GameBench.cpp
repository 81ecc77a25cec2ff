// One frame of the game while a tile slides, in qlplay's player with the
// benchmark's block compiled in: the frame tick (the board's click handler
// every fifth frame, the tween's frame handler moving the tile) and the
// stage drawn in software into a 1024 x 768 view. The sounds start nothing
// (the player plays none yet), so the mix is not part of it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_game_block.h"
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

void BM_GameFrameDuringSlide(benchmark::State& state) {
    player::ContentRunOptions options;
    options.seed = 1;
    options.viewWidth = 1024;
    options.viewHeight = 768;
    player::ContentSession session(qvmplus::aot::bench_game_block::blockInfo, options, discard(), stderr);
    if (!session.open(gameContentPath(), stderr)) {
        state.SkipWithError("the content did not open");
        return;
    }
    for (int i = 0; i < 3; i++) session.playFrame();
    for (auto _ : state)
        if (!session.playFrame()) {
            state.SkipWithError("the player closed");
            break;
        }
    if (session.errorReports() > 0) state.SkipWithError("the game reported an error");
}
BENCHMARK(BM_GameFrameDuringSlide)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
