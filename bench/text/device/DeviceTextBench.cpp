// 10,000 characters of DejaVu Sans at 12 pixels in lines of 400 pixels.
// The device's side measures each word and space through the text device
// (the device face, the whitespace rule) and breaks lines greedily where
// the next word would pass the width; Pango's side lays out the same text
// with the same font and width and counts its lines.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/text/PangoLines.h"
#include "player/text/device/PlatformEDevice.h"

namespace {

using namespace player::richtext;

constexpr int32_t kWidth = 400;
constexpr size_t kCharacters = 10000;

std::string text() {
    const char* words[] = {"The",   "office", "quick", "brown",  "fox",  "jumps", "over",
                           "the",   "lazy",   "dogs,", "Sphinx", "of",   "black", "quartz",
                           "judge", "my",     "vow.",  "Waltz",  "nymph"};
    std::mt19937 rng(206);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string out;
    while (out.size() < kCharacters) {
        out += words[pick(rng)];
        out += ' ';
    }
    out.resize(kCharacters);
    return out;
}

void DeviceFonts(benchmark::State& state) {
    const std::string source = text();
    std::vector<EChar> chars;
    for (char c : source) chars.push_back(EChar{uint16_t(uint8_t(c)), 0, 0});
    DeviceFontHost host;
    PlatformEDevice device(&host);
    device.beginDraw(nullptr);
    ECharFormat format;
    format.setFontName("DejaVu Sans", 10);
    format.size = -12;
    device.setCharFormat(format, 10);
    int32_t lines = 0;
    for (auto _ : state) {
        lines = 1;
        int32_t x = 0;
        for (size_t i = 0; i < chars.size();) {
            size_t end = i;
            while (end < chars.size() && chars[end].code != ' ') ++end;
            if (end < chars.size()) ++end; // the word with its space
            int32_t width = device.layoutDeviceRun(chars.data() + i, int32_t(end - i), 10, nullptr);
            if (x > 0 && x + width > kWidth) {
                ++lines;
                x = 0;
            }
            x += width;
            i = end;
        }
        benchmark::DoNotOptimize(lines);
    }
    device.endDraw();
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCharacters));
}

void Pango(benchmark::State& state) {
    benchsupport::pangoLines(state, text(), kWidth);
}

} // namespace

BENCHMARK(DeviceFonts)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pango)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
