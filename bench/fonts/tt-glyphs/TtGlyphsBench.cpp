// Hinted and unhinted outlines of every glyph of DejaVu Sans (found with
// fc-match) at 12 and 24 ppem: the engine's TrueType scaler beside
// FreeType's TrueType driver (classic interpreter, monochrome target, for
// the hinted loads) in one run. The engine's size is set up once per run;
// each glyph is selected and processed, its outline left in the zone.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/TrueTypeGlyphs.h"

namespace {

using namespace fonts;

const std::vector<uint8_t>& dejaVuBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::string path;
        if (FILE* pipe = popen("fc-match -f '%{file}' 'DejaVu Sans'", "r")) {
            char buffer[4096];
            size_t n = fread(buffer, 1, sizeof buffer, pipe);
            path.assign(buffer, n);
            pclose(pipe);
        }
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void BM_EngineTrueTypeGlyphs(benchmark::State& state) {
    const bool hinted = state.range(0) != 0;
    const int ppem = static_cast<int>(state.range(1));
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    FontSource* source =
        createMemoryFontSource(allocator, &err, dejaVuBytes().data(), dejaVuBytes().size(), 0, nullptr);
    FontFace* face = source ? openFontFace(allocator, &err, source, 0) : nullptr;
    TrueTypeInstance* instance = nullptr;
    void* blocks[2] = {nullptr, nullptr};
    if (!face || openTrueTypeFont(allocator, face, &instance) != 0 ||
        allocateTrueTypeWorkBlocks(instance, allocator, &blocks[0], &blocks[1]) != 0) {
        state.SkipWithError("the engine cannot open DejaVu Sans");
        return;
    }
    HintModeSettings mode{};
    mode.xFactor = mode.yFactor = mode.largerFactor = 1;
    setTrueTypeTransform(instance, HintMatrix{kFixedOne, 0, 0, kFixedOne}, ppem << 16, 72, 72, mode);
    uint32_t glyphs = instance->maxp.numGlyphs;
    TrueTypeGlyphResult result;
    for (auto _ : state) {
        for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
            selectTrueTypeGlyph(instance, glyph);
            if (hinted)
                trueTypeOutlineHinted(instance, nullptr, &result);
            else
                trueTypeOutlineUnhinted(instance, nullptr, &result);
            benchmark::DoNotOptimize(result.points);
        }
    }
    state.SetItemsProcessed(state.iterations() * glyphs);
    closeTrueTypeFont(instance);
    fontFree(allocator, blocks[0]);
    fontFree(allocator, blocks[1]);
    destroyFontFace(face);
    destroyFontSource(source);
}

void BM_FreeTypeTrueTypeGlyphs(benchmark::State& state) {
    const bool hinted = state.range(0) != 0;
    const int ppem = static_cast<int>(state.range(1));
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_UInt version = 35;
    FT_Property_Set(library, "truetype", "interpreter-version", &version);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, dejaVuBytes().data(), FT_Long(dejaVuBytes().size()), 0, &face) != 0) {
        state.SkipWithError("FreeType cannot open DejaVu Sans");
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
    FT_Int32 flags =
        hinted ? FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP : FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    for (auto _ : state) {
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
            FT_Load_Glyph(face, FT_UInt(glyph), flags);
            benchmark::DoNotOptimize(face->glyph->outline.n_points);
        }
    }
    state.SetItemsProcessed(state.iterations() * face->num_glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Arguments: hinted (1) or not, ppem.
BENCHMARK(BM_EngineTrueTypeGlyphs)->ArgsProduct({{0, 1}, {12, 24}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeTrueTypeGlyphs)->ArgsProduct({{0, 1}, {12, 24}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
