// Unhinted outlines of every glyph of FreeSans (the CFF face, found with
// fc-match), the engine beside FreeType's CFF driver (FT_LOAD_NO_SCALE) in
// one run. The engine draws into a stream sink whose buffer is kept from
// glyph to glyph, as the glyph scaler's callers do.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"

namespace {

std::vector<uint8_t> freeSansBytes() {
    std::string path;
    if (FILE* pipe = popen("fc-match -f '%{file}' 'FreeSans:fontformat=CFF'", "r")) {
        char buffer[4096];
        size_t n = fread(buffer, 1, sizeof buffer, pipe);
        path.assign(buffer, n);
        pclose(pipe);
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<uint8_t>& bytes() {
    static const std::vector<uint8_t> b = freeSansBytes();
    return b;
}

void BM_EngineCffOutlines(benchmark::State& state) {
    using namespace fonts;
    FontAllocator* allocator = heapFontAllocator();
    int32_t err = 0;
    FontSource* source = createMemoryFontSource(allocator, &err, bytes().data(), bytes().size(), 0, nullptr);
    FontFace* face = source ? openFontFace(allocator, &err, source, 0) : nullptr;
    CffFont* font = nullptr;
    if (face && faceHasCff(face)) {
        CffCursor cursor{faceCffTable(face), &err, 0};
        font = openCffFont(allocator, &err, &cursor);
    }
    if (!font) {
        state.SkipWithError("the engine cannot open FreeSans' CFF table");
        return;
    }
    OutlineSink sink;
    initStreamSink(&sink, allocator, &err);
    GlyphOutline outline{};
    const CffGlyphTransform identity{kFixedOne, 0, kFixedOne, kFixedOne, 0, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        for (uint32_t glyph = 0; glyph < cffGlyphCount(font); ++glyph) {
            err = 0;
            selectFontDict(font, glyph);
            beginStreamSink(&sink, &outline, 0);
            Fixed advance[2];
            cffGlyphAdvance(font, &err, glyph, &identity, &sink, advance);
            finishStreamSink(&sink, allocator, &outline);
            benchmark::DoNotOptimize(outline.wordCount);
        }
    }
    state.SetItemsProcessed(state.iterations() * cffGlyphCount(font));
    releaseStreamSink(&sink);
    fontFree(allocator, outline.buffer);
    destroyCffFont(font);
    destroyFontFace(face);
    destroyFontSource(source);
}

void BM_FreeTypeCffOutlines(benchmark::State& state) {
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes().data(), FT_Long(bytes().size()), 0, &face) != 0) {
        state.SkipWithError("FreeType cannot open FreeSans");
        FT_Done_FreeType(library);
        return;
    }
    for (auto _ : state) {
        for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
            FT_Load_Glyph(face, FT_UInt(glyph), FT_LOAD_NO_SCALE);
            benchmark::DoNotOptimize(face->glyph->outline.n_points);
        }
    }
    state.SetItemsProcessed(state.iterations() * face->num_glyphs);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

BENCHMARK(BM_EngineCffOutlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeCffOutlines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
