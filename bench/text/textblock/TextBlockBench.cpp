// 10,000 characters of DejaVu Sans at 12 pixels in lines of 400 pixels. The
// text block's side plays a frame of TextBlockBench.ql, which gives a block
// the text again (its paragraph built, analysed and shaped anew) and breaks
// it with createTextLine until the block is complete; Pango's side lays out
// the same text with the same font and width and counts its lines.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench/text/PangoLines.h"
#include "bench_textblock_block.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "runner/ContentRunner.h"

namespace {

using benchsupport::nowhere;

constexpr int32_t kWidth = 400;
constexpr size_t kCharacters = 10000;

// The words and generator of TextBlockBench.ql.
std::string text() {
    const char* words[] = {"The",   "office", "quick", "brown",  "fox",  "jumps", "over",
                           "the",   "lazy",   "dogs,", "Sphinx", "of",   "black", "quartz",
                           "judge", "my",     "vow.",  "Waltz",  "nymph"};
    int64_t seed = 206;
    std::string out;
    while (out.size() < kCharacters) {
        seed = seed * 16807 % 2147483647;
        out += words[seed % int64_t(std::size(words))];
        out += ' ';
    }
    out.resize(kCharacters);
    return out;
}

void TextBlockLines(benchmark::State& state) {
    static const std::string path = benchsupport::writeBenchContent(
        "bench-textblock", qvmplus::aot::bench_textblock_block::blockReference);
    player::ContentSession session(qvmplus::aot::bench_textblock_block::blockInfo, {}, nowhere(), nowhere());
    if (!session.open(path, nowhere())) return state.SkipWithError("the content did not open");
    for (auto _ : state)
        if (!session.playFrame()) return state.SkipWithError("the content did not play");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCharacters));
}

void Pango(benchmark::State& state) {
    benchsupport::pangoLines(state, text(), kWidth);
}

} // namespace

BENCHMARK(TextBlockLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pango)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
