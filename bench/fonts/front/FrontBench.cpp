// The glyph front on a page of text: 5,000 DejaVu Sans glyphs of 12 pixels
// in lines on a 1024 x 768 page, placed through the per-text renderer and
// painted by the software renderer each frame. Warm: the renderer's caches
// keep the images between frames; cold: a new renderer each frame. Beside
// them the glyph run painting the same images from a plain source, and
// FreeType rendering every glyph of the page.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/fonts/glyphs/tests/GlyphFrontFixture.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/tests/GlyphTestSource.h"
#include "player/render/soft/tests/TestRenderHost.h"

using namespace player;

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kLines = 60, kPerLine = 84, kCell = 12;
constexpr int32_t kHeightTwips = 12 * 20;

// The font engine as the front asks it, over FreeType's unhinted outlines.
struct FreeTypeEngine : FontEngine {
    FT_Face face = nullptr;
    void* openFontData(const uint8_t*, size_t) override { return face; }
    void* createFont(void*) override { return face; }
    void* createScaler(void*, uint16_t& count) override {
        count = uint16_t(face->num_glyphs);
        return face;
    }
    void setScalerMode(void*, int32_t) override {}
    int32_t glyphForCode(void*, uint32_t code, uint16_t& glyph) override {
        glyph = uint16_t(FT_Get_Char_Index(face, code));
        return 0;
    }
    struct Sink {
        std::vector<int32_t>* out;
        double sx, sy;
        void point(const FT_Vector* v) {
            out->push_back(int32_t(v->x * sx));
            out->push_back(int32_t(v->y * sy));
        }
    };
    int32_t glyphOutline(void*, uint16_t glyph, const int32_t m[6], std::vector<int32_t>& out) override {
        out.clear();
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return 1;
        Sink sink{&out, double(m[0]) / face->units_per_EM, double(m[3]) / face->units_per_EM};
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back(1);
            s->point(to);
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back(2);
            s->point(to);
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back(3);
            s->point(c);
            s->point(to);
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back(2);
            s->point(to);
            return 0;
        };
        return FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) ? 1 : 0;
    }
    void setScalerOptions(void*, int32_t, int32_t) override {}
    int32_t renderGlyph(void*, uint16_t, const int32_t[6]) override { return 1; }
    void destroyScaler(void*) override {}
    void destroyFont(void*) override {}
    void releaseSource(void*) override {}
    void lockBusy() override {}
    void unlockBusy() override {}
};

struct Page {
    Page() {
        std::string path;
        if (FILE* pipe = popen("fc-match -f '%{file}' 'DejaVu Sans'", "r")) {
            char buffer[4096];
            path.assign(buffer, fread(buffer, 1, sizeof buffer, pipe));
            pclose(pipe);
        }
        if (FT_Init_FreeType(&library) || FT_New_Face(library, path.c_str(), 0, &engine.face)) return;
        font.initEngineFont(&engine, engine.face);
        font.content = &content;
        std::mt19937 rng(4);
        for (int32_t line = 0; line < kLines; ++line)
            for (int32_t n = 0; n < kPerLine; ++n)
                glyphs.push_back({uint16_t('!' + rng() % 94), (4 + n * kCell) * 20 + int32_t(rng() % 20),
                                  (12 + line * kCell) * 20});
    }
    ~Page() {
        if (engine.face) FT_Done_Face(engine.face);
        if (library) FT_Done_FreeType(library);
    }
    bool ready() const { return engine.face != nullptr; }
    struct Placed {
        uint16_t code;
        int32_t x, y;
    };
    FT_Library library = nullptr;
    FreeTypeEngine engine;
    GlyphTestContent content;
    CharacterRecord font;
    std::vector<Placed> glyphs;
};

// The page's surface and raster context, and the page rectangle the glyph
// fill is added with.
struct Target {
    Target() : surface(&host, kWidth, kHeight, 2), context(host.globals(), &host) {
        initRasterTables(host);
        surface.lock(nullptr, 0);
        context.setup(&surface, nullptr, 1);
        const SPOINT corners[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
        for (int32_t i = 0; i < 4; ++i) {
            SCURVE c;
            c.setLine(corners[i], corners[(i + 1) % 4]);
            sides.push_back(c);
        }
    }
    ~Target() {
        context.reset();
        surface.unlock(0);
    }
    REdge* edgesFor(RColor* fill) {
        REdge* edges = nullptr;
        EdgeSink sink(&host, nullptr, &edges);
        sink.fill1 = fill;
        sink.rule = REdge::kRuleEvenOdd;
        for (const SCURVE& c : sides) REdge::add(sink, c);
        return edges;
    }
    TestRenderHost host;
    CpuBitmapSurface surface;
    RasterContext context;
    std::vector<SCURVE> sides;
};

const MATRIX kTextMatrix = MATRIX::floating(0.05f, 0, 0, 0.05f, 0, 0);

// One frame through the front: the glyphs placed into a new glyph fill of
// the page and painted; counts the images made.
int32_t paintFrame(Page& page, Target& t, Cinnabar& renderer) {
    t.context.reset();
    t.context.setBackground(0xFFFFFF, false, nullptr, 0);
    SCinnabarRenderer text(&renderer, nullptr, nullptr, kTextMatrix, nullptr, 1);
    RColor* fill = text.prepare(false, false, false);
    fill->setup(&t.context);
    // Text knows how many glyphs it places (as the plain run below does).
    static_cast<GlyphRun*>(fill->data)->reserve(int32_t(page.glyphs.size()));
    for (const Page::Placed& g : page.glyphs)
        text.placeGlyph(&page.font, fill, 1, g.code, 0xFF202830, kHeightTwips, g.x, g.y, false);
    REdge* edges = t.edgesFor(fill);
    t.context.addShape(edges, fill, nullptr, nullptr);
    paintBits(t.context);
    int32_t images = 0;
    auto* run = static_cast<GlyphRun*>(fill->data);
    for (int32_t i = 0; i < run->glyphCount; ++i) images += run->glyphs[i].bitmap != nullptr;
    fill->releasePaint();
    t.context.reset();
    REdge::freeList(edges);
    delete fill;
    return images;
}

void BM_Front_Warm(benchmark::State& state) {
    Page page;
    if (!page.ready()) return state.SkipWithError("DejaVu Sans not found");
    Target t;
    Cinnabar renderer;
    int32_t images = paintFrame(page, t, renderer);
    for (auto _ : state) images = paintFrame(page, t, renderer);
    state.counters["glyphs"] = double(page.glyphs.size());
    state.counters["images"] = images;
}
BENCHMARK(BM_Front_Warm)->Unit(benchmark::kMillisecond);

void BM_Front_Cold(benchmark::State& state) {
    Page page;
    if (!page.ready()) return state.SkipWithError("DejaVu Sans not found");
    Target t;
    int32_t images = 0;
    for (auto _ : state) {
        Cinnabar renderer;
        page.font.csmTable = nullptr;
        images = paintFrame(page, t, renderer);
    }
    state.counters["glyphs"] = double(page.glyphs.size());
    state.counters["images"] = images;
}
BENCHMARK(BM_Front_Cold)->Unit(benchmark::kMillisecond);

// The glyph run painting the images the front made, placed where the front
// placed them, from a plain source.
void BM_GlyphRun_SameImages(benchmark::State& state) {
    Page page;
    if (!page.ready()) return state.SkipWithError("DejaVu Sans not found");
    Target t;
    Cinnabar renderer;
    TestGlyphSource source;
    std::vector<GlyphEntry> entries;
    {
        SCinnabarRenderer text(&renderer, nullptr, nullptr, kTextMatrix, nullptr, 1);
        RColor* fill = text.prepare(false, false, false);
        for (const Page::Placed& g : page.glyphs)
            text.placeGlyph(&page.font, fill, 1, g.code, 0xFF202830, kHeightTwips, g.x, g.y, false);
        auto* run = static_cast<GlyphRun*>(fill->data);
        renderer.prepareRun(*run);
        std::vector<const GlyphBitmap*> seen;
        for (int32_t i = 0; i < run->glyphCount; ++i) {
            const GlyphEntry& e = run->glyphs[i];
            if (!e.bitmap) continue;
            uint32_t id = 0;
            while (id < seen.size() && seen[id] != e.bitmap) ++id;
            if (id == seen.size()) {
                seen.push_back(e.bitmap);
                const GlyphBitmap* b = e.bitmap;
                const auto* px = static_cast<const uint8_t*>(b->pixels);
                source.addMask(id, b->width, b->height, [&](int32_t x, int32_t r) {
                    return px[size_t(b->height - 1 - r) * b->width + x];
                });
            }
            GlyphEntry copy;
            copy.left = e.left;
            copy.right = e.right;
            copy.top = e.top;
            copy.bottom = e.bottom;
            copy.color = e.color;
            copy.description.glyph = id;
            entries.push_back(copy);
        }
        run->releaseBitmaps();
        delete fill;
    }
    RColor fill;
    fill.setType(RColor::kGlyphMask);
    REdge* edges = t.edgesFor(&fill);
    for (auto _ : state) {
        t.context.reset();
        t.context.setBackground(0xFFFFFF, false, nullptr, 0);
        fill.setup(&t.context);
        auto* run = static_cast<GlyphRun*>(fill.data);
        run->glyphCache = &source;
        run->reserve(int32_t(entries.size()));
        for (const GlyphEntry& e : entries) run->addGlyph(e, GlyphSettings{});
        t.context.addShape(edges, &fill, nullptr, nullptr);
        paintBits(t.context);
        fill.releasePaint();
    }
    t.context.reset();
    REdge::freeList(edges);
    state.counters["glyphs"] = double(entries.size());
}
BENCHMARK(BM_GlyphRun_SameImages)->Unit(benchmark::kMillisecond);

// FreeType's grey rendering of every glyph of the page at 12 pixels.
void BM_FreeType_RenderPage(benchmark::State& state) {
    Page page;
    if (!page.ready()) return state.SkipWithError("DejaVu Sans not found");
    FT_Set_Pixel_Sizes(page.engine.face, 0, 12);
    std::vector<FT_UInt> indexes;
    for (const Page::Placed& g : page.glyphs) indexes.push_back(FT_Get_Char_Index(page.engine.face, g.code));
    long pixels = 0;
    for (auto _ : state)
        for (FT_UInt g : indexes) {
            FT_Load_Glyph(page.engine.face, g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
            pixels += page.engine.face->glyph->bitmap.rows;
        }
    benchmark::DoNotOptimize(pixels);
    state.counters["glyphs"] = double(indexes.size());
}
BENCHMARK(BM_FreeType_RenderPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
