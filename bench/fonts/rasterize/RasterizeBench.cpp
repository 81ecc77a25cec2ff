// Gray bitmaps of the first 2,000 glyphs of DejaVu Sans (TrueType, hinted in
// the oversampled mode) and FreeSans (CFF, hinted and darkened), found with
// fc-match, at 12, 18 and 24 px: the engine's glyph scaler beside FreeType's
// FT_Load_Glyph and FT_Render_Glyph (light target) in one run. Each run
// renders every glyph once a size; the counter allocs_per_glyph counts the
// engine's allocations once the size's first pass is done.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/GlyphScaler.h"

namespace {

using namespace fonts;

constexpr uint32_t kGlyphs = 2000;

const char* familyOf(int64_t font) {
    return font == 0 ? "DejaVu Sans" : "FreeSans";
}

const std::vector<uint8_t>& fontBytes(int64_t font) {
    static std::vector<uint8_t> bytes[2];
    std::vector<uint8_t>& b = bytes[font];
    if (b.empty()) {
        std::string path;
        std::string command = std::string("fc-match -f '%{file}' '") + familyOf(font) + "'";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n = fread(buffer, 1, sizeof buffer, pipe);
            path.assign(buffer, n);
            pclose(pipe);
        }
        std::ifstream in(path, std::ios::binary);
        b.assign(std::istreambuf_iterator<char>(in), {});
    }
    return b;
}

struct CountingHeap : FontAllocator {
    long calls = 0;
    CountingHeap() : FontAllocator{allocate, reallocate, release} {}
    static void* allocate(FontAllocator* self, size_t size) {
        ++static_cast<CountingHeap*>(self)->calls;
        return std::malloc(size);
    }
    static void* reallocate(FontAllocator* self, void* block, size_t size) {
        ++static_cast<CountingHeap*>(self)->calls;
        return std::realloc(block, size);
    }
    static void release(FontAllocator*, void* block) { std::free(block); }
};

void BM_EngineGrayBitmaps(benchmark::State& state) {
    const int64_t font = state.range(0);
    const int ppem = static_cast<int>(state.range(1));
    CountingHeap heap;
    int32_t err = 0;
    const std::vector<uint8_t>& bytes = fontBytes(font);
    FontSource* source = createMemoryFontSource(&heap, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
    FontFace* face = source ? openFontFace(&heap, &err, source, 0) : nullptr;
    GlyphScaler* scaler = face ? createGlyphScaler(&heap, &err, face, &heap, 1, font == 0 ? 1 : 3) : nullptr;
    if (!scaler) {
        state.SkipWithError("the engine cannot open the font");
        return;
    }
    const uint32_t glyphs = scalerGlyphCount(scaler) < kGlyphs ? scalerGlyphCount(scaler) : kGlyphs;
    const Fixed m[6] = {ppem << 16, 0, 0, -(ppem << 16), 0, 0};
    GlyphBitmap bitmap{};
    for (uint32_t g = 0; g < glyphs; ++g)
        getGlyphBitmap(scaler, &err, g, m, &bitmap); // the size's first pass
    const long before = heap.calls;
    long passes = 0, ink = 0;
    for (auto _ : state) {
        for (uint32_t g = 0; g < glyphs; ++g) {
            int32_t e = 0;
            getGlyphBitmap(scaler, &e, g, m, &bitmap);
            ink += bitmap.width;
        }
        ++passes;
    }
    benchmark::DoNotOptimize(ink);
    state.counters["glyphs"] = glyphs;
    state.counters["allocs_per_glyph"] = passes ? double(heap.calls - before) / double(passes * glyphs) : 0;
    heap.release(&heap, bitmap.buffer);
    destroyGlyphScaler(scaler);
    destroyFontFace(face);
    destroyFontSource(source);
}

void BM_FreeTypeGrayBitmaps(benchmark::State& state) {
    const int64_t font = state.range(0);
    const int ppem = static_cast<int>(state.range(1));
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Bool noDarkening = 0;
    FT_Property_Set(library, "cff", "no-stem-darkening", &noDarkening);
    FT_Face face;
    const std::vector<uint8_t>& bytes = fontBytes(font);
    if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) {
        state.SkipWithError("FreeType cannot open the font");
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
    const uint32_t glyphs = face->num_glyphs < kGlyphs ? uint32_t(face->num_glyphs) : kGlyphs;
    long ink = 0;
    for (auto _ : state) {
        for (uint32_t g = 0; g < glyphs; ++g) {
            if (FT_Load_Glyph(face, g, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_AUTOHINT) == 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                ink += face->glyph->bitmap.width;
        }
    }
    benchmark::DoNotOptimize(ink);
    state.counters["glyphs"] = glyphs;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int font : {0, 1})
        for (int ppem : {12, 18, 24}) b->Args({font, ppem});
    b->ArgNames({"font", "ppem"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_EngineGrayBitmaps)->Apply(sizes);
BENCHMARK(BM_FreeTypeGrayBitmaps)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
