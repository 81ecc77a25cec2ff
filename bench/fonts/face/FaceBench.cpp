// Opening a face from memory and mapping 10,000 code points, the engine
// beside FreeType on the same bytes of DejaVu Sans (found with fc-match).
// The open benchmarks make a face and drop it; the map benchmarks look the
// code points up in a face opened once; the whole pair does both, as a
// first use of a font does.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"

namespace {

struct Inputs {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> codes;
    Inputs() {
        std::string path;
        if (FILE* pipe = popen("fc-match -f '%{file}' 'DejaVu Sans'", "r")) {
            char buffer[4096];
            size_t n = fread(buffer, 1, sizeof buffer, pipe);
            path.assign(buffer, n);
            pclose(pipe);
        }
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        // Mostly Latin, Greek and Cyrillic text, with some of every plane-0 block.
        std::mt19937 rng(193);
        std::uniform_int_distribution<uint32_t> latin(0x20, 0x24F), any(0x20, 0xFFFF);
        for (int i = 0; i < 10000; ++i)
            codes.push_back(i % 4 == 3 ? any(rng) : latin(rng) + (i % 8 == 1 ? 0x200 : 0));
    }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

fonts::FontFace* openEngineFace(const Inputs& in, fonts::FontSource** source) {
    int32_t err = 0;
    *source = fonts::createMemoryFontSource(fonts::heapFontAllocator(), &err, in.bytes.data(),
                                            in.bytes.size(), 0, nullptr);
    return *source ? fonts::openFontFace(fonts::heapFontAllocator(), &err, *source, 0) : nullptr;
}

uint32_t mapEngine(fonts::FontFace* face, const std::vector<uint32_t>& codes) {
    int32_t err = 0;
    uint32_t sum = 0;
    for (uint32_t c : codes) sum += fonts::faceGlyphForChar(&err, face, c);
    return sum;
}

uint32_t mapFreeType(FT_Face face, const std::vector<uint32_t>& codes) {
    uint32_t sum = 0;
    for (uint32_t c : codes) sum += FT_Get_Char_Index(face, c);
    return sum;
}

void BM_EngineOpen(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        fonts::FontSource* source;
        fonts::FontFace* face = openEngineFace(in, &source);
        if (!face) state.SkipWithError("the engine cannot open DejaVu Sans");
        benchmark::DoNotOptimize(face);
        fonts::destroyFontFace(face);
        fonts::destroyFontSource(source);
    }
}

void BM_FreeTypeOpen(benchmark::State& state) {
    const Inputs& in = inputs();
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, in.bytes.data(), in.bytes.size(), 0, &face) != 0)
            state.SkipWithError("FreeType cannot open DejaVu Sans");
        benchmark::DoNotOptimize(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

void BM_EngineMap10000(benchmark::State& state) {
    const Inputs& in = inputs();
    fonts::FontSource* source;
    fonts::FontFace* face = openEngineFace(in, &source);
    for (auto _ : state) benchmark::DoNotOptimize(mapEngine(face, in.codes));
    state.SetItemsProcessed(state.iterations() * in.codes.size());
    fonts::destroyFontFace(face);
    fonts::destroyFontSource(source);
}

void BM_FreeTypeMap10000(benchmark::State& state) {
    const Inputs& in = inputs();
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Memory_Face(library, in.bytes.data(), in.bytes.size(), 0, &face);
    for (auto _ : state) benchmark::DoNotOptimize(mapFreeType(face, in.codes));
    state.SetItemsProcessed(state.iterations() * in.codes.size());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void BM_EngineOpenAndMap10000(benchmark::State& state) {
    const Inputs& in = inputs();
    for (auto _ : state) {
        fonts::FontSource* source;
        fonts::FontFace* face = openEngineFace(in, &source);
        benchmark::DoNotOptimize(mapEngine(face, in.codes));
        fonts::destroyFontFace(face);
        fonts::destroyFontSource(source);
    }
}

void BM_FreeTypeOpenAndMap10000(benchmark::State& state) {
    const Inputs& in = inputs();
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face;
        FT_New_Memory_Face(library, in.bytes.data(), in.bytes.size(), 0, &face);
        benchmark::DoNotOptimize(mapFreeType(face, in.codes));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}

BENCHMARK(BM_EngineOpen);
BENCHMARK(BM_FreeTypeOpen);
BENCHMARK(BM_EngineMap10000);
BENCHMARK(BM_FreeTypeMap10000);
BENCHMARK(BM_EngineOpenAndMap10000);
BENCHMARK(BM_FreeTypeOpenAndMap10000);

} // namespace

BENCHMARK_MAIN();
