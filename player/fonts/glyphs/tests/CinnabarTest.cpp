// The glyph renderer: one per globals, the ageing of its caches, placing
// advanced glyphs (snapping, fitting, rotation), their images and counts,
// and text painted through it in one thread and in bands.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "GlyphFrontFixture.h"
#include "player/fonts/glyphs/Cinnabar.h"
#include "player/fonts/glyphs/SCinnabarRenderer.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/glyph/GlyphFill.h"
#include "player/render/soft/glyph/GlyphRun.h"
#include "player/render/soft/raster/PaintBits.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/tests/BandPool.h"
#include "player/render/soft/tests/RasterFixture.h"

namespace player {
namespace {

using namespace cinnabar;

// Text space in twips to device pixels (one sample a pixel), turned by
// angle radians.
MATRIX textMatrix(double angle = 0, double scale = 1) {
    const double k = scale / 20.0;
    return MATRIX::floating(float(k * std::cos(angle)), float(-k * std::sin(angle)),
                            float(k * std::sin(angle)), float(k * std::cos(angle)), 0, 0);
}

GlyphRun* runOf(RColor* record) {
    return static_cast<GlyphRun*>(record->data);
}

struct Front {
    // Glyph fills are registered with the raster tables in the player.
    Front()
        : font(content,
               {{'A', GlyphShape::box(100, -700, 500, 700)}, {'B', GlyphShape::box(50, -600, 300, 600)}}) {
        GlyphFill::registerKind();
    }
    GlyphTestContent content;
    ShapeFont font;
    Cinnabar renderer;
};

TEST(Cinnabar, ThreadsAskingAtOnceGetOneRenderer) {
    CTGlobals globals;
    EXPECT_FALSE(hasCinnabar(&globals));
    std::vector<Cinnabar*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = cinnabarOf(&globals); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (Cinnabar* c : seen) EXPECT_EQ(c, seen[0]);
    EXPECT_TRUE(hasCinnabar(&globals));
    EXPECT_EQ(seen[0]->displayMode, 0);
    EXPECT_EQ(seen[0]->csmTables.size(), 49u);
    globals.releaseCinnabar();
    EXPECT_FALSE(hasCinnabar(&globals));
}

TEST(Cinnabar, CachesAreMadeWithTheirConfigurations) {
    Cinnabar c;
    EXPECT_EQ(c.existingImageCache(), nullptr);
    CinnabarCache* outlines = c.outlineCache();
    CinnabarCache* images = c.imageCache();
    ASSERT_NE(outlines, nullptr);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(outlines->byteBudget, 3145728u);
    EXPECT_EQ(outlines->keyWords, 3u);
    EXPECT_EQ(outlines->valueKind, uint32_t(kCachePlainBlocks));
    EXPECT_EQ(images->byteBudget, 10480000u);
    EXPECT_EQ(images->keyWords, 11u);
    EXPECT_EQ(images->bucketCount, 8192u);
    EXPECT_EQ(images->entryLimit, 13631488u);
    EXPECT_EQ(c.imageCache(), images);
}

// Places one glyph of font at (px, py) twips under matrix and paints it;
// the record's run is returned (the caller releases it).
RColor* placeOne(Front& f, const MATRIX& m, CharacterRecord* font, uint16_t code, int32_t px, int32_t py,
                 int32_t heightTwips = 240, SCinnabarRenderer** out = nullptr) {
    static thread_local std::unique_ptr<SCinnabarRenderer> text;
    text = std::make_unique<SCinnabarRenderer>(&f.renderer, nullptr, nullptr, m, &m, 1);
    RColor* record = text->prepare(false, false, false);
    EXPECT_TRUE(text->placeGlyph(font, record, 7, code, 0xFF000000, heightTwips, px, py, false));
    if (out) *out = text.get();
    return record;
}

TEST(Cinnabar, PixelFitSnapsShapeAndEngineFontsToTheirGrids) {
    Front f;
    SquareEngine engine;
    CharacterRecord engineRecord = engineFont(engine, f.content);
    SCinnabarRenderer* text = nullptr;
    struct Case {
        CharacterRecord* font;
        float x;
    };
    for (Case c : {Case{&f.font.record, 10.75f}, Case{&engineRecord, 10.25f}}) {
        RColor* record = placeOne(f, textMatrix(), c.font, 'A', 206, 200, 240, &text);
        EXPECT_FLOAT_EQ(text->lastX, c.x);
        EXPECT_FLOAT_EQ(text->lastY, -10);
        EXPECT_EQ(text->lastGridFit, 1) << "unset grid fit is pixel";
        const GlyphEntry& g = runOf(record)->glyphs[0];
        EXPECT_FLOAT_EQ(g.description.x, c.x);
        EXPECT_EQ(g.description.quarterSize, 48);
        delete record;
    }
}

// Pixel-fitted Han and kana align their stems from content version 10 on.
TEST(Cinnabar, HanAndKanaAlignTheirStemsFromVersionTen) {
    Front f;
    SquareEngine engine;
    CharacterRecord font = engineFont(engine, f.content);
    struct Case {
        uint16_t code;
        int32_t version;
        int32_t fit;
    };
    // Katakana is a script of its own (28), which keeps pixel fitting.
    for (Case c : {Case{0x4E2D, 10, 3}, Case{0x3042, 10, 3}, Case{0x30A2, 10, 1}, Case{'A', 10, 1},
                   Case{0x4E2D, 9, 1}}) {
        f.content.version = c.version;
        SCinnabarRenderer* text = nullptr;
        delete placeOne(f, textMatrix(), &font, c.code, 206, 200, 240, &text);
        EXPECT_EQ(text->lastGridFit, c.fit) << std::hex << c.code << " at " << std::dec << c.version;
    }
}

TEST(Cinnabar, RotationTurnsFittingOffAndKeepsRotatedImagesOutOfTheCache) {
    Front f;
    SCinnabarRenderer* text = nullptr;
    // 0.0005 radians with grid fitting is upright.
    RColor* nearly = placeOne(f, textMatrix(0.0005), &f.font.record, 'A', 206, 200, 240, &text);
    EXPECT_EQ(runOf(nearly)->glyphs[0].description.angle, 0.0f);
    EXPECT_EQ(text->lastGridFit, 1);
    EXPECT_FLOAT_EQ(text->lastX, 10.75f);
    delete nearly;
    // 45 degrees: neither snapped nor fitted, and never cached.
    RColor* turned = placeOne(f, textMatrix(M_PI / 4), &f.font.record, 'A', 206, 200, 240, &text);
    const GlyphEntry& g = runOf(turned)->glyphs[0];
    EXPECT_NEAR(g.description.angle, M_PI / 4, 1e-6);
    EXPECT_EQ(text->lastGridFit, 0);
    const float rawX = text->deviceMatrix.a * 206 + text->deviceMatrix.c * 200;
    EXPECT_FLOAT_EQ(text->lastX, rawX);
    const uint32_t before = f.renderer.imageCache()->entryCount;
    f.renderer.prepareRun(*runOf(turned));
    ASSERT_NE(runOf(turned)->glyphs[0].bitmap, nullptr);
    EXPECT_EQ(f.renderer.imageCache()->entryCount, before);
    EXPECT_EQ(Cinnabar::imageOf(runOf(turned)->glyphs[0].bitmap)->refCount, 1) << "the record's count only";
    delete turned;
}

TEST(Cinnabar, AHugeGlyphKeepsItsRecordWithoutAnImage) {
    Front f;
    RColor* record = placeOne(f, textMatrix(), &f.font.record, 'A', 0, 0, 2000 * 20);
    GlyphRun* run = runOf(record);
    ASSERT_EQ(run->glyphCount, 1);
    f.renderer.prepareRun(*run);
    EXPECT_EQ(run->glyphs[0].bitmap, nullptr);
    EXPECT_EQ(run->glyphs[0].noFetch, 1);
    delete record;
}

TEST(Cinnabar, OneImageIsSharedByTheCacheAndEveryRecordOfIt) {
    Front f;
    SCinnabarRenderer text(&f.renderer, nullptr, nullptr, textMatrix(), nullptr, 1);
    RColor* record = text.prepare(false, false, false);
    // Whole pixels apart: the same fraction.
    ASSERT_TRUE(text.placeGlyph(&f.font.record, record, 7, 'A', 0xFF000000, 240, 206, 200, false));
    ASSERT_TRUE(text.placeGlyph(&f.font.record, record, 7, 'A', 0xFF000000, 240, 206 + 400, 200, false));
    GlyphRun* run = runOf(record);
    f.renderer.prepareRun(*run);
    ASSERT_NE(run->glyphs[0].bitmap, nullptr);
    EXPECT_EQ(run->glyphs[0].bitmap, run->glyphs[1].bitmap);
    CinnabarImage* image = Cinnabar::imageOf(run->glyphs[0].bitmap);
    EXPECT_EQ(image->refCount, 3);
    EXPECT_EQ(run->glyphs[1].left - run->glyphs[0].left, 20);
    EXPECT_EQ(run->glyphs[1].top, run->glyphs[0].top);
    // The image holds ink, and its box is where the glyph stands: the box
    // glyph's left edge at 100 / 1024 of 12 pixels past x = 10.75.
    int32_t ink = 0;
    for (int32_t i = 0; i < image->width * image->height; ++i) ink += image->pixels[i] > 128;
    EXPECT_GT(ink, 10);
    EXPECT_LE(run->glyphs[0].left, 11);
    EXPECT_GE(run->glyphs[0].right, 16);
    run->releaseBitmaps();
    EXPECT_EQ(image->refCount, 1) << "back to the cache's own";
    delete record;
}

TEST(Cinnabar, ImagesUnusedForThirtySecondsAreTrimmed) {
    Front f;
    auto paintAt = [&](uint16_t code) {
        RColor* record = placeOne(f, textMatrix(), &f.font.record, code, 206, 200);
        f.renderer.prepareRun(*runOf(record));
        runOf(record)->releaseBitmaps();
        delete record;
    };
    f.renderer.ageCaches(0);
    paintAt('A');
    paintAt('B');
    EXPECT_EQ(f.renderer.imageCache()->entryCount, 2u);
    for (int64_t t = 1000; t <= 31000; t += 1000) {
        f.renderer.ageCaches(t);
        paintAt('B'); // used in every frame
    }
    EXPECT_EQ(f.renderer.imageCache()->entryCount, 1u);
    // The one left is B's: painting it again renders nothing.
    const uint64_t misses = f.renderer.imageCache()->misses;
    paintAt('B');
    EXPECT_EQ(f.renderer.imageCache()->misses, misses);
    paintAt('A');
    EXPECT_EQ(f.renderer.imageCache()->entryCount, 2u);
}

TEST(Cinnabar, HintSizes) {
    struct Case {
        int32_t quarterSize, fit;
        float angle, expected;
    };
    for (Case c : {Case{48, 1, 0, 12 * 2}, Case{48, 2, float(M_PI), 24}, Case{48, 1, float(M_PI / 2), 36},
                   Case{48, 0, 0, 1024}, Case{48, 1, float(M_PI / 4), 1024}})
        EXPECT_FLOAT_EQ(Cinnabar::hintSizeFor(c.quarterSize, c.fit, c.angle, 3, 2), c.expected)
            << c.fit << " " << c.angle;
}

// Normal anti-aliasing of engine fonts: glyph images from the font engine,
// origins on quarter pixels (the baseline on a whole row when snapped),
// upright images kept and shared, turned ones rendered every time.
TEST(Cinnabar, EngineGlyphsTakeTheFontEnginesImagesAtQuarterPixels) {
    Front f;
    SquareEngine engine;
    CharacterRecord font = engineFont(engine, f.content);
    bool lcd = false;
    SRECT area;
    RColor* record = f.renderer.prepareDeviceGlyphs(nullptr, SRECT{}, true, lcd, area);
    GlyphRun* run = runOf(record);
    const FMATRIX placement{1, 0, 0, 1, 10, 20};
    const MATRIX upright = MATRIX::floating(12, 0, 0, 12);
    // 1/2048 pixel: x 3.3 (10 past 13.3 goes to 13.25), 5.3 (15.25), 3.4
    // (13.5), and 3.3 again; y 0.5, snapped to the row above.
    const EngineGlyphItem items[] = {
        {6758, 1024, 1}, {10854, 1024, 1}, {6963, 1024, 1}, {6758, 1024, 2}, {0, 0, 26}};
    SRECT inked;
    EXPECT_EQ(f.renderer.drawEngineGlyphs(record, &font, items, 5, placement, upright, 0xFF000000, true,
                                          false, &inked),
              4)
        << "glyph 26 renders nothing and is skipped";
    EXPECT_EQ(engine.renders, 4) << "13.25 and 15.25 share an image";
    struct Want {
        int32_t left, top;
    };
    const Want want[] = {{14, 18}, {16, 18}, {14, 18}, {14, 18}};
    for (int32_t i = 0; i < 4; ++i) {
        const GlyphEntry& e = run->glyphs[i];
        EXPECT_EQ(e.left, want[i].left) << i;
        EXPECT_EQ(e.right, e.left + 3) << i;
        EXPECT_EQ(e.top, want[i].top) << i;
        EXPECT_EQ(e.bottom, e.top + 2) << i;
        EXPECT_EQ(e.description.gridFit, 2);
        EXPECT_EQ(e.noFetch, 1);
    }
    EXPECT_FLOAT_EQ(run->glyphs[0].description.x, 13.25f);
    EXPECT_FLOAT_EQ(run->glyphs[0].description.y, 20.0f);
    EXPECT_FLOAT_EQ(run->glyphs[2].description.x, 13.5f);
    EXPECT_EQ(inked, (SRECT{14, 19, 18, 20}));
    // The engine had the fraction and the matrix, the font's y axis turned
    // down.
    EXPECT_EQ(engine.lastMatrix[0], 12 << 16);
    EXPECT_EQ(engine.lastMatrix[3], -(12 << 16));
    EXPECT_EQ(engine.lastMatrix[5], 0) << "snapped to the row";
    CinnabarImage* shared = Cinnabar::imageOf(run->glyphs[0].bitmap);
    EXPECT_EQ(run->glyphs[1].bitmap, run->glyphs[0].bitmap);
    EXPECT_EQ(shared->refCount, 3) << "the cache and two records";
    // Rows are kept bottom row first.
    EXPECT_EQ(shared->pixels[0], 1);
    EXPECT_EQ(shared->pixels[3], 255);

    // Turned off the axes: never cached.
    const MATRIX turned = MATRIX::floating(8.5f, 8.5f, -8.5f, 8.5f);
    const int32_t before = engine.renders;
    const uint32_t entries = f.renderer.imageCache()->entryCount;
    for (int32_t n = 0; n < 2; ++n)
        f.renderer.drawEngineGlyphs(record, &font, items, 1, placement, turned, 0xFF000000, false, false,
                                    nullptr);
    EXPECT_EQ(engine.renders, before + 2);
    // Turned: the font's y axis is the matrix's y column negated; unsnapped,
    // the origin keeps its quarter pixels (13.25, 20.5), y down.
    const int32_t k = int32_t(8.5 * 65536);
    EXPECT_EQ(std::vector<int32_t>(engine.lastMatrix, engine.lastMatrix + 6),
              (std::vector<int32_t>{k, k, k, -k, 0x4000, 0x8000}));
    EXPECT_EQ(f.renderer.imageCache()->entryCount, entries);
    EXPECT_EQ(Cinnabar::imageOf(run->glyphs[4].bitmap)->refCount, 1) << "the record's count only";

    // For the GPU the coverage goes through the gamma class of the colour
    // (black: class 1, 128 to 82), an image of its own; the colour stays
    // unpremultiplied.
    const EngineGlyphItem mid[] = {{6758, 1024, 128}};
    f.renderer.drawEngineGlyphs(record, &font, mid, 1, placement, upright, 0x80000000, true, false, nullptr,
                                true);
    const GlyphEntry& g = run->glyphs[run->glyphCount - 1];
    EXPECT_EQ(g.color, 0x80000000u);
    EXPECT_EQ(Cinnabar::imageOf(g.bitmap)->pixels[0], 82);
    f.renderer.drawEngineGlyphs(record, &font, mid, 1, placement, upright, 0x80000000, true, false, nullptr);
    EXPECT_EQ(Cinnabar::imageOf(run->glyphs[run->glyphCount - 1].bitmap)->pixels[0], 128)
        << "not for software";

    run->releaseBitmaps();
    EXPECT_EQ(shared->refCount, 1) << "back to the cache's own";
    delete record;
}

// A page of text through the front, painted in one thread and in bands.
TEST(Cinnabar, BandedTextEqualsOneThreadAndGivesEveryCountBack) {
    constexpr int32_t kW = 120, kH = 90;
    Front f;
    SquareEngine engine;
    CharacterRecord engineRecord = engineFont(engine, f.content);
    auto paint = [&](int32_t bands) {
        RasterScene sc(kW, kH, 1);
        BandPool pool(sc);
        std::vector<uint32_t> out;
        sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
        SCinnabarRenderer text(&f.renderer, nullptr, nullptr, textMatrix(), nullptr, 1);
        RColor* fill = text.prepare(false, false, false);
        fill->setup(&sc.context);
        std::mt19937 rng(3);
        for (int32_t n = 0; n < 150; ++n) {
            CharacterRecord* font = n % 3 ? &f.font.record : &engineRecord;
            const uint16_t code = n % 2 ? 'A' : 'B';
            const int32_t px = int32_t(rng() % (kW * 20)) - 100, py = int32_t(rng() % (kH * 20)) + 100;
            const int32_t height = 160 + int32_t(rng() % 5) * 40;
            const uint32_t colour = n % 4 ? 0xFF000000 | (rng() & 0x7F7F7F) : 0xFFFFFFFF;
            text.placeGlyph(font, fill, font == &engineRecord ? 9 : 7, code, colour, height, px, py, false);
        }
        // Engine glyph images (normal anti-aliasing) in the same fill.
        std::vector<EngineGlyphItem> items;
        for (int32_t n = 0; n < 60; ++n)
            items.push_back({int32_t(rng() % (kW * 2048)), int32_t(rng() % (kH * 2048)), 1 + rng() % 3});
        EXPECT_EQ(f.renderer.drawEngineGlyphs(fill, &engineRecord, items.data(), 60, FMATRIX{},
                                              MATRIX::floating(12, 0, 0, 12), 0xFF203040, true, false,
                                              nullptr),
                  60);
        sc.context.addShape(sc.edges(RasterScene::rect(0, 0, kW, kH), fill, REdge::kRuleEvenOdd), fill,
                            nullptr, nullptr);
        sc.context.forcedBands = bands;
        paintBits(sc.context);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) out.push_back(sc.pixel(x, y));
        GlyphRun* run = runOf(fill);
        std::vector<CinnabarImage*> images;
        for (int32_t i = 0; i < run->glyphCount; ++i)
            if (run->glyphs[i].bitmap) images.push_back(Cinnabar::imageOf(run->glyphs[i].bitmap));
        EXPECT_GT(images.size(), 100u);
        fill->releasePaint();
        for (CinnabarImage* image : images) EXPECT_EQ(image->refCount, 1) << "only the cache's count is left";
        delete fill;
        return out;
    };
    const std::vector<uint32_t> one = paint(0);
    EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint32_t p) { return (p & 0xFFFFFF) < 0x404040; }),
              200);
    for (int32_t bands : {1, 2, 3, 7, 15}) {
        const std::vector<uint32_t> banded = paint(bands);
        size_t differ = 0;
        for (size_t i = 0; i < one.size(); ++i) differ += banded[i] != one[i];
        EXPECT_EQ(differ, 0u) << bands << " bands";
    }
}

} // namespace
} // namespace player
