// 10,000 characters of DejaVu Sans at 12 pixels in lines of 400 pixels. The
// text block's side plays a frame of TextBlockBench.ql, which gives a block
// the text again (its paragraph built, analysed and shaped anew) and breaks
// it with createTextLine until the block is complete; Pango's side lays out
// the same text with the same font and width and counts its lines.
#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <string>

#include "bench/content/playing/BenchContent.h"
#include "bench_textblock_block.h"
#include "platform/desktop/ContentRunner.h"
#include "player/core/headless/HeadlessPlayer.h"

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
    const std::string source = text();
    PangoFontMap* map = pango_ft2_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    int lines = 0;
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, kWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, source.data(), int(source.size()));
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(lines);
        g_object_unref(layout);
    }
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCharacters));
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(map);
}

} // namespace

BENCHMARK(TextBlockLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pango)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
