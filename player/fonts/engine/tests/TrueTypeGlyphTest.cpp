// The TrueType scaler core and glyph processing: its order and limits on
// micro fonts, and every glyph of installed fonts (found through fc-match,
// never skipped) beside FreeType, unhinted and hinted.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstring>
#include <map>

#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/TrueTypeGlyphs.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts {
namespace {

using Bytes = std::vector<uint8_t>;

// Records the segments a glyph hands its sink.
struct RecordingSink : OutlineSink {
    std::vector<OutlineSegment> segments;
    RecordingSink() : OutlineSink{} { moveTo = lineTo = quadTo = cubicTo = record; }
    static void record(OutlineSink* sink, const OutlineSegment* s) {
        static_cast<RecordingSink*>(sink)->segments.push_back(*s);
    }
};

struct Loaded {
    test::CountingAllocator allocator;
    Bytes bytes;
    int32_t err = 0;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    TrueTypeInstance* instance = nullptr;
    void* blocks[2] = {nullptr, nullptr};
    int32_t openCode = -99;

    explicit Loaded(Bytes b) : bytes(std::move(b)) {
        source = createMemoryFontSource(&allocator, &err, bytes.data(), bytes.size(), 0, nullptr);
        face = source ? openFontFace(&allocator, &err, source, 0) : nullptr;
        EXPECT_NE(face, nullptr) << std::hex << err;
        if (face) openCode = openTrueTypeFont(&allocator, face, &instance);
        if (openCode == 0)
            EXPECT_EQ(allocateTrueTypeWorkBlocks(instance, &allocator, &blocks[0], &blocks[1]), 0);
    }
    ~Loaded() {
        closeTrueTypeFont(instance);
        for (void* b : blocks) fontFree(&allocator, b);
        // The tables the scaler reads are all released.
        if (face)
            for (FaceTable k :
                 {FaceTableLoca, FaceTableGlyf, FaceTableMaxp, FaceTableCvt, FaceTablePrep, FaceTableFpgm})
                if (face->tables[k]) {
                    EXPECT_EQ(face->tables[k]->lockCount, 0) << k;
                }
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_EQ(allocator.live, 0);
    }
    int32_t size(int ppem, int mode = 0) {
        HintModeSettings m{};
        m.mode = mode;
        m.xFactor = m.largerFactor = m.oversampling = mode == 7 ? 8 : 1;
        m.yFactor = 1;
        return setTrueTypeTransform(instance, HintMatrix{kFixedOne, 0, 0, kFixedOne}, ppem << 16, 72, 72, m);
    }
};

// The micro font's maxp field at `offset` set to `value`.
Bytes withMaxp(Bytes font, int field, uint16_t value) {
    uint16_t tables = static_cast<uint16_t>(font[4] << 8 | font[5]);
    for (uint16_t i = 0; i < tables; ++i) {
        const uint8_t* r = font.data() + 12 + 16 * i;
        if (std::memcmp(r, "maxp", 4) != 0) continue;
        uint32_t at = uint32_t(r[8]) << 24 | uint32_t(r[9]) << 16 | uint32_t(r[10]) << 8 | r[11];
        font[at + 4 + 2 * field] = static_cast<uint8_t>(value >> 8);
        font[at + 5 + 2 * field] = static_cast<uint8_t>(value);
    }
    return font;
}

TEST(TrueTypeScaler, OpeningOrderAndLimits) {
    Bytes micro = test::microFont("glyf-no-vmtx.ttf");
    {
        Loaded big(withMaxp(micro, 1, 0xFFF8)); // maxPoints
        EXPECT_EQ(big.openCode, TtScalerTooLarge);
        EXPECT_EQ(big.instance, nullptr);
    }
    HintMaxp profile{};
    profile.maxPoints = 0xFFF7;
    EXPECT_EQ(checkTrueTypeProfile(profile), 0u);
    profile.maxCompositePoints = 0xFFF8;
    EXPECT_EQ(checkTrueTypeProfile(profile), uint32_t(TtScalerTooLarge));
    {
        // The profile passes, but its zone needs more than the per-glyph limit.
        Loaded fits(withMaxp(micro, 1, 0xFFF7));
        EXPECT_EQ(fits.openCode, TtScalerTooLarge);
        Loaded small(withMaxp(micro, 1, 4000));
        EXPECT_EQ(small.openCode, 0);
    }
    Loaded f(micro);
    ASSERT_EQ(f.openCode, 0);
    // Table access needs both functions: one alone is refused, not
    // replaced by the face's streams.
    auto read = [](void*, uint32_t, int64_t, int64_t, int64_t* granted) -> const uint8_t* {
        *granted = 0;
        return nullptr;
    };
    auto release = [](void*, uint32_t, const uint8_t*, int64_t) {};
    TrueTypeInstance* half = f.instance;
    EXPECT_EQ(openTrueTypeFont(&f.allocator, f.face, &half, read, nullptr), TtScalerNoRelease);
    EXPECT_EQ(half, nullptr);
    EXPECT_EQ(openTrueTypeFont(&f.allocator, f.face, &half, nullptr, release), TtScalerNoRead);
    EXPECT_EQ(getInstance(nullptr, 0), TtScalerNoInstance);
    EXPECT_EQ(selectTrueTypeGlyph(nullptr, 0), TtScalerNoInstance);
    EXPECT_EQ(getInstance(f.instance, TtStageOpened), 0);
    EXPECT_EQ(getInstance(f.instance, TtStageSelected), TtScalerOutOfOrder);
    RecordingSink sink;
    TrueTypeGlyphResult r;
    EXPECT_EQ(selectTrueTypeGlyph(f.instance, 0), TtScalerOutOfOrder);
    ASSERT_EQ(f.size(12), 0);
    EXPECT_EQ(trueTypeOutlineUnhinted(f.instance, &sink, &r), TtScalerOutOfOrder); // nothing selected
    EXPECT_EQ(selectTrueTypeGlyph(f.instance, 2), TtScalerBadGlyph);               // numGlyphs is 2
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 0), 0);
    ASSERT_EQ(trueTypeOutlineUnhinted(f.instance, &sink, &r), 0);
    EXPECT_TRUE(sink.segments.empty()); // glyph 0 has no outline
    EXPECT_EQ(r.contours, 1u);
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, &sink, &r), 0);
    EXPECT_EQ(r.advance[0], 7 * 64); // 600 units at 12 ppem: 7.2 px
}

// The core works in two blocks its caller owns. Without them (or with one
// too small) every operation answers 4099; blocks that move keep the
// font's state: the next glyph finds its definitions, control values and
// snapshot at the new place, and the old place is never read again.
TEST(TrueTypeScaler, WorkBlocksAreTheCallers) {
    auto font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    Loaded f(test::readFileBytes(font.path));
    ASSERT_EQ(f.openCode, 0);
    size_t fontBytes = 0, glyphBytes = 0;
    trueTypeWorkBlockSizes(f.instance, &fontBytes, &glyphBytes);
    EXPECT_GT(fontBytes, 0u);
    EXPECT_LE(glyphBytes, size_t(kTrueTypePerGlyphLimit));
    setTrueTypeWorkBlocks(f.instance, nullptr, 0, nullptr, 0);
    EXPECT_EQ(f.size(12), TtScalerNoBlocks);
    setTrueTypeWorkBlocks(f.instance, f.blocks[0], fontBytes, f.blocks[1], glyphBytes - 1);
    EXPECT_EQ(f.size(12), TtScalerNoBlocks);
    setTrueTypeWorkBlocks(f.instance, f.blocks[0], fontBytes, f.blocks[1], glyphBytes);
    ASSERT_EQ(f.size(12), 0);
    const uint32_t glyph = 36; // 'A'
    auto outline = [&] {
        TrueTypeGlyphResult r;
        EXPECT_EQ(selectTrueTypeGlyph(f.instance, glyph), 0);
        EXPECT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
        EXPECT_TRUE(r.hadProgram);
        const HintZone& z = f.instance->hint->glyph;
        std::vector<F26Dot6> points;
        for (uint32_t i = 0; i < r.points; ++i) points.insert(points.end(), {z.x[i], z.y[i]});
        return points;
    };
    const std::vector<F26Dot6> before = outline();
    ASSERT_FALSE(before.empty());
    const uint32_t runs = f.instance->cvtRuns;
    void* moved[2] = {f.allocator.alloc(&f.allocator, fontBytes),
                      f.allocator.alloc(&f.allocator, glyphBytes)};
    ASSERT_TRUE(moved[0] && moved[1]);
    std::memcpy(moved[0], f.blocks[0], fontBytes);
    std::memcpy(moved[1], f.blocks[1], glyphBytes);
    std::memset(f.blocks[0], 0xA5, fontBytes);
    std::memset(f.blocks[1], 0xA5, glyphBytes);
    for (int k = 0; k < 2; ++k) {
        fontFree(&f.allocator, f.blocks[k]);
        f.blocks[k] = moved[k];
    }
    setTrueTypeWorkBlocks(f.instance, f.blocks[0], fontBytes, f.blocks[1], glyphBytes);
    EXPECT_EQ(outline(), before);
    EXPECT_EQ(f.instance->cvtRuns, runs);
    setTrueTypeWorkBlocks(f.instance, nullptr, 0, nullptr, 0);
    TrueTypeGlyphResult r;
    EXPECT_EQ(selectTrueTypeGlyph(f.instance, glyph), TtScalerNoBlocks);
    EXPECT_EQ(trueTypeOutlineUnhinted(f.instance, nullptr, &r), TtScalerNoBlocks);
}

TEST(TrueTypeScaler, RoundToGrid) {
    EXPECT_EQ(roundToGrid(95, 0), 64);
    EXPECT_EQ(roundToGrid(96, 0), 128);
    EXPECT_EQ(roundToGrid(-95, 0), -64);
    EXPECT_EQ(roundToGrid(1, 0), 0);
    EXPECT_EQ(roundToGrid(10, -50), 0);
}

TEST(TrueTypeScaler, ControlValueProgramRunsOncePerSize) {
    Loaded f(test::microFont("glyf-shapes.ttf"));
    ASSERT_EQ(f.openCode, 0);
    TrueTypeGlyphResult r;
    for (int ppem : {12, 12, 20}) {
        ASSERT_EQ(f.size(ppem), 0);
        ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
        ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
        ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
    }
    EXPECT_EQ(f.instance->cvtRuns, 2u);
    // A translation-only change keeps the snapshot and moves the hinted
    // outline by exactly the translation; a new scale runs the program again.
    RecordingSink at0, moved;
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, &at0, &r), 0);
    const F26Dot6 advance = r.advance[0];
    HintModeSettings m{};
    m.xFactor = m.yFactor = m.largerFactor = m.oversampling = 1;
    ASSERT_EQ(setTrueTypeTransform(f.instance, HintMatrix{kFixedOne, 0, 0, kFixedOne}, 20 << 16, 72, 72, m,
                                   40, -96),
              0);
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, &moved, &r), 0);
    EXPECT_EQ(f.instance->cvtRuns, 2u);
    EXPECT_EQ(r.advance[0], advance);
    ASSERT_EQ(moved.segments.size(), at0.segments.size());
    ASSERT_FALSE(moved.segments.empty());
    for (size_t i = 0; i < moved.segments.size(); ++i) {
        EXPECT_EQ(moved.segments[i].x1 - at0.segments[i].x1, 40 << 10) << i;
        EXPECT_EQ(moved.segments[i].y1 - at0.segments[i].y1, -96 << 10) << i;
    }
    ASSERT_EQ(setTrueTypeTransform(f.instance, HintMatrix{kFixedOne, 0, 0, kFixedOne}, 21 << 16, 72, 72, m,
                                   40, -96),
              0);
    RecordingSink at21;
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, &at21, &r), 0);
    EXPECT_EQ(f.instance->cvtRuns, 3u);
    // The magnified slot keeps a snapshot of its own: going to twice the
    // size and back runs the program once for each size, not at every turn,
    // and the glyph at the normal size comes out as before.
    const HintMatrix one{kFixedOne, 0, 0, kFixedOne};
    for (int turn = 0; turn < 3; ++turn) {
        for (uint32_t slot : {1u, 0u}) {
            selectTrueTypeSnapshot(f.instance, slot);
            ASSERT_EQ(setTrueTypeTransform(f.instance, one, (slot ? 42 : 21) << 16, 72, 72, m, 40, -96), 0);
            ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
            RecordingSink got;
            ASSERT_EQ(trueTypeOutlineHinted(f.instance, &got, &r), 0);
            if (slot == 0) {
                ASSERT_EQ(got.segments.size(), at21.segments.size());
                for (size_t i = 0; i < got.segments.size(); ++i) {
                    EXPECT_EQ(got.segments[i].x1, at21.segments[i].x1) << i;
                    EXPECT_EQ(got.segments[i].y1, at21.segments[i].y1) << i;
                }
            }
        }
    }
    EXPECT_EQ(f.instance->cvtRuns, 4u);
    // A new size in a slot replaces that slot's snapshot only.
    ASSERT_EQ(setTrueTypeTransform(f.instance, one, 22 << 16, 72, 72, m), 0);
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
    selectTrueTypeSnapshot(f.instance, 1);
    ASSERT_EQ(setTrueTypeTransform(f.instance, one, 42 << 16, 72, 72, m), 0);
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
    EXPECT_EQ(f.instance->cvtRuns, 5u);
}

// The transform flags beside the ppem byte, and the near-45-degrees flag.
TEST(TrueTypeScaler, TransformsAreClassified) {
    const Fixed one = kFixedOne, half = kFixedOne / 2;
    const Fixed c45 = 46341, c30 = 56756, s30 = 32768;
    struct Case {
        HintMatrix m;
        uint32_t ppem, flags;
        bool near45;
    } cases[] = {
        {{one, 0, 0, one}, 12, 12, false},
        {{0, 0, 0, 0}, 300, 255, false}, // a zero scale is uniform; the ppem byte saturates
        {{one, 0, 0, half}, 12, 12 | TtTransformStretched, false},
        {{-one, 0, 0, one}, 12, 12 | TtTransformStretched | TtTransformNotPositiveScale, false},
        {{c30, s30, -s30, c30},
         9,
         9 | TtTransformStretched | TtTransformNotPositiveScale | TtTransformRotated,
         false},
        {{c45, c45, -c45, c45},
         9,
         9 | TtTransformStretched | TtTransformNotPositiveScale | TtTransformRotated,
         true},
        {{one, one - 33, 0, one},
         9,
         9 | TtTransformStretched | TtTransformNotPositiveScale | TtTransformRotated,
         true},
        {{one, one - 34, 0, one},
         9,
         9 | TtTransformStretched | TtTransformNotPositiveScale | TtTransformRotated,
         false},
        {{0, one, one, 0},
         9,
         9 | TtTransformStretched | TtTransformNotPositiveScale,
         false}, // a swap: no diagonal
    };
    for (const Case& c : cases) {
        bool near45 = !c.near45;
        EXPECT_EQ(classifyTransform(c.m, c.ppem, &near45), c.flags) << c.m.xx << " " << c.m.xy;
        EXPECT_EQ(near45, c.near45) << c.m.xx << " " << c.m.xy;
    }
}

TEST(TrueTypeScaler, AFailingFontProgramGivesUnhintedOutlines) {
    Loaded bad(test::microFont("glyf-bad-fpgm.ttf"));
    ASSERT_EQ(bad.openCode, 0);
    Loaded good(test::microFont("glyf-shapes.ttf"));
    for (Loaded* f : {&bad, &good}) ASSERT_EQ(f->size(13), 0); // runs the font program
    EXPECT_FALSE(bad.instance->hintingEnabled);
    RecordingSink hinted, plain;
    TrueTypeGlyphResult r;
    ASSERT_EQ(selectTrueTypeGlyph(bad.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineHinted(bad.instance, &hinted, &r), 0);
    EXPECT_TRUE(r.resultFlags & HintFlagGridFitOff);
    ASSERT_EQ(selectTrueTypeGlyph(good.instance, 1), 0);
    ASSERT_EQ(trueTypeOutlineUnhinted(good.instance, &plain, &r), 0);
    ASSERT_EQ(hinted.segments.size(), plain.segments.size());
    for (size_t i = 0; i < plain.segments.size(); ++i) EXPECT_EQ(hinted.segments[i].x1, plain.segments[i].x1);
    // 100 units at 13 ppem are 1.3 px: unhinted, not a whole pixel.
    EXPECT_EQ(plain.segments[2].x1, 83 << 10);
}

TEST(TrueTypeScaler, SegmentsOfContoursAndComposites) {
    Loaded f(test::microFont("glyf-shapes.ttf"));
    ASSERT_EQ(f.openCode, 0);
    ASSERT_EQ(f.size(10), 0); // 1000 units per em: 100 units are 64 (one pixel)
    auto draw = [&](uint32_t glyph, RecordingSink* sink, TrueTypeGlyphResult* r) {
        EXPECT_EQ(selectTrueTypeGlyph(f.instance, glyph), 0);
        return trueTypeOutlineUnhinted(f.instance, sink, r);
    };
    TrueTypeGlyphResult r;
    RecordingSink square;
    ASSERT_EQ(draw(1, &square, &r), 0);
    // All on the curve: a move, a line per further point, the closing line.
    std::vector<int32_t> kinds;
    for (const auto& s : square.segments) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{OutlineMoveTo, OutlineLineTo, OutlineLineTo, OutlineLineTo,
                                           OutlineLineTo}));
    EXPECT_EQ(square.segments.back().x1, 0);
    EXPECT_EQ(square.segments.back().y1, 0);

    // First and last off the curve: from their midpoint and back to it once.
    RecordingSink ends;
    ASSERT_EQ(draw(2, &ends, &r), 0);
    kinds.clear();
    for (const auto& s : ends.segments) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<int32_t>{OutlineMoveTo, OutlineQuadTo, OutlineLineTo, OutlineQuadTo}));
    EXPECT_EQ(ends.segments[0].x1, 32 << 10);
    EXPECT_EQ(ends.segments[0].y1, 0);
    EXPECT_EQ(ends.segments.back().x2, 32 << 10);
    EXPECT_EQ(ends.segments.back().y2, 0);

    RecordingSink none;
    ASSERT_EQ(draw(0, &none, &r), 0);
    EXPECT_TRUE(none.segments.empty());
    EXPECT_EQ(r.contours, 1u);

    // A composite naming itself ends at the depth limit; three components
    // pass although maxComponentElements is 0.
    EXPECT_EQ(draw(3, nullptr, &r), TtScalerTooDeep);
    ASSERT_EQ(draw(4, nullptr, &r), 0);
    EXPECT_EQ(r.points, 12u);
    EXPECT_EQ(r.contours, 3u);

    // The walk holds a composite's components in its pool (6 slots here:
    // depth 2 and 3 components) until each is merged: glyph 4 inside a
    // composite of three takes a seventh, one of two fills the pool.
    EXPECT_EQ(draw(9, nullptr, &r), TtScalerNoElement);
    ASSERT_EQ(draw(10, nullptr, &r), 0);
    EXPECT_EQ(r.points, 16u);
    EXPECT_EQ(r.contours, 4u);

    // Mirrored: rounded, orientation toggled. Half scale: scaled when merged.
    ASSERT_EQ(draw(5, nullptr, &r), 0);
    EXPECT_EQ(f.instance->hint->glyph.contourFlags[0] & 1, 1);
    EXPECT_EQ(f.instance->hint->glyph.x[2], -64);
    ASSERT_EQ(draw(6, nullptr, &r), 0);
    EXPECT_EQ(f.instance->hint->glyph.contourFlags[0] & 1, 0);
    EXPECT_EQ(f.instance->hint->glyph.x[2], 32);
    EXPECT_EQ(f.instance->hint->glyph.y[2], 32);
}

// A component under a scale of its own is hinted as the glyph alone (where
// its program's control values fit it) and then scaled: glyph 8 is glyph 7
// (150 units, its program rounding point 2 along x) at half size. At 10
// ppem (1000 units an em) glyph 7's point 2 at 96/64 px is rounded to 128;
// halved, it stands on a whole pixel, 64. Unhinted it stays at 48.
TEST(TrueTypeScaler, ScaledComponentsAreHintedAsTheGlyphThenScaled) {
    Loaded f(test::microFont("glyf-shapes.ttf"));
    ASSERT_EQ(f.openCode, 0);
    ASSERT_EQ(f.size(10), 0);
    TrueTypeGlyphResult r;
    const HintZone& z = f.instance->hint->glyph;
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 7), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
    EXPECT_EQ(z.x[2], 128); // alone: 96 rounded
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 8), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
    EXPECT_TRUE(r.hadProgram);
    EXPECT_EQ(z.x[2], 64);
    EXPECT_EQ(z.y[2], 48); // the program moves nothing along y
    EXPECT_EQ(z.x[0], 0);
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 8), 0);
    ASSERT_EQ(trueTypeOutlineUnhinted(f.instance, nullptr, &r), 0);
    EXPECT_EQ(z.x[2], 48);
    EXPECT_EQ(z.y[2], 48);
}

TEST(TrueTypeScaler, OversampledAxisCorrection) {
    // Eleven points a pixel apart, hinted where they were: nothing moves.
    std::vector<F26Dot6> u, v;
    for (int i = 0; i <= 10; ++i) v.push_back(64 * i);
    u = v;
    OversampledFit same = oversampledAxisCorrection(u.data(), v.data(), static_cast<uint32_t>(u.size()));
    EXPECT_EQ(same.s, 64);
    EXPECT_EQ(same.t, 64);
    EXPECT_EQ(same.o, 0);
    EXPECT_EQ(u, v);
    // Hinted 1.1 times as wide over ten pixels: scaled back by 59/64.
    for (size_t i = 0; i < v.size(); ++i) u[i] = static_cast<F26Dot6>(v[i] * 11 / 10);
    OversampledFit wide = oversampledAxisCorrection(u.data(), v.data(), static_cast<uint32_t>(u.size()));
    EXPECT_EQ(wide.s, 58);
    EXPECT_EQ(wide.m, 69);
    EXPECT_EQ(wide.t, 59);
    EXPECT_EQ(u.back(), wide.o + (59 * 704 >> 6));
}

// The oversampled mode over every DejaVu Sans glyph: hinted outlines, or
// the answer to load the glyph again unhinted.
TEST(TrueTypeScaler, OversampledModeOverARealFont) {
    auto font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    Loaded f(test::readFileBytes(font.path));
    ASSERT_EQ(f.openCode, 0);
    ASSERT_EQ(f.size(16, 7), 0);
    long hinted = 0, retry = 0, total = f.instance->maxp.numGlyphs;
    for (uint32_t glyph = 0; glyph < f.instance->maxp.numGlyphs; ++glyph) {
        ASSERT_EQ(selectTrueTypeGlyph(f.instance, glyph), 0);
        TrueTypeGlyphResult r;
        int32_t code = trueTypeOutlineHinted(f.instance, nullptr, &r);
        if (code == 0) ++hinted;
        if (code == -20) ++retry;
    }
    std::printf("DejaVu Sans at 16 ppem, mode 7: %ld of %ld hinted, %ld to load unhinted\n", hinted, total,
                retry);
    EXPECT_GT(hinted * 10, total * 9);
}

TEST(TrueTypeScaler, DropoutControlRule) {
    struct Case {
        uint32_t scanControl, transformFlags;
        bool applies;
    } cases[] = {
        {0x100 | 12, 12, true},                                 // at or below the threshold ppem
        {0x100 | 12, 13, false},                                //
        {0x1FF, 200, true},                                     // every size
        {0x200, 0x400 | 40, true},                              // rotated
        {0x200, 40, false},         {0x400, 0x1000 | 40, true}, // stretched
        {0x400, 0x400 | 40, false}, {0, 0x1400 | 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.scanControl << " " << c.transformFlags);
        EXPECT_EQ(dropoutApplies(c.scanControl, c.transformFlags), c.applies);
    }
}

struct Outline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
};

// The glyph zone's outline points after processing.
Outline engineOutline(TrueTypeInstance* t, const TrueTypeGlyphResult& r) {
    Outline o;
    const HintZone& z = t->hint->glyph;
    for (uint32_t c = 0; c < r.contours; ++c) {
        if (z.contourEnds[c] <= z.contourStarts[c] && r.points <= 1) continue;
        o.contours.push_back(static_cast<short>(z.contourEnds[c]));
    }
    if (o.contours.empty()) return o;
    for (uint32_t i = 0; i < r.points; ++i) {
        o.points.push_back(FT_Vector{z.x[i], z.y[i]});
        o.tags.push_back(static_cast<char>(z.onCurve[i] & 1));
    }
    return o;
}

Outline freeTypeOutline(FT_Face face) {
    Outline o;
    const FT_Outline& f = face->glyph->outline;
    for (int i = 0; i < f.n_points; ++i) {
        o.points.push_back(f.points[i]);
        o.tags.push_back(static_cast<char>(f.tags[i] & 1));
    }
    for (int c = 0; c < f.n_contours; ++c) o.contours.push_back(f.contours[c]);
    return o;
}

// Largest coordinate difference, or -1 when the structure differs.
long difference(const Outline& a, const Outline& b) {
    if (a.points.size() != b.points.size() || a.contours != b.contours || a.tags != b.tags) return -1;
    long worst = 0;
    for (size_t i = 0; i < a.points.size(); ++i) {
        worst = std::max(worst, std::labs(a.points[i].x - b.points[i].x));
        worst = std::max(worst, std::labs(a.points[i].y - b.points[i].y));
    }
    return worst;
}

struct OracleCase {
    const char* family;
    const char* package;
    // The least shares reached, in 1/10,000: hinted outlines equal to the
    // classic interpreter's, and unhinted ones equal to the reference's at
    // each transform of the unhinted comparison.
    int32_t equalHinted;
    int32_t equalUnhinted[5];
};

// The glyph's name in the reference's face (its index where the font names none).
std::string glyphName(FT_Face face, uint32_t glyph) {
    char buffer[64] = "";
    if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, glyph, buffer, sizeof buffer) == 0 && buffer[0])
        return buffer;
    return "#" + std::to_string(glyph);
}

std::ostream& operator<<(std::ostream& os, const OracleCase& c) {
    return os << c.family;
}

class TrueTypeOracle : public ::testing::TestWithParam<OracleCase> {};

// The transforms compared: FreeType's matrix (x' = xx x + xy y) and the
// engine's (the images of the axes), at a ppem.
struct OracleTransform {
    const char* name;
    int ppem;
    FT_Matrix ft;
};

TEST_P(TrueTypeOracle, UnhintedOutlinesOfEveryGlyphMatchFreeType) {
    auto font = test::findInstalledFont(GetParam().family, GetParam().package);
    ASSERT_FALSE(font.path.empty());
    Loaded f(test::readFileBytes(font.path));
    ASSERT_EQ(f.openCode, 0);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Memory_Face(library, f.bytes.data(), FT_Long(f.bytes.size()), 0, &ft), 0);
    const OracleTransform transforms[] = {
        {"12 ppem", 12, {0x10000, 0, 0, 0x10000}},
        {"16 ppem", 16, {0x10000, 0, 0, 0x10000}},
        {"33 ppem", 33, {0x10000, 0, 0, 0x10000}},
        {"16 ppem rotated 30 degrees", 16, {56756, -32768, 32768, 56756}},
        {"16 ppem sheared", 16, {0x10000, 0x4000, 0, 0x10000}},
    };
    // Turned, the engine scales by the larger element of each axis's row and
    // applies what is left of the matrix, where the reference scales by the
    // size and applies the whole matrix; turned or sheared, the engine
    // rounds each product's half up, the reference away from zero (the
    // sheared outlines differ by that alone). Points differ by a unit or two.
    for (size_t k = 0; k < std::size(transforms); ++k) {
        const OracleTransform& tr = transforms[k];
        HintModeSettings mode{};
        mode.xFactor = mode.yFactor = mode.largerFactor = 1;
        HintMatrix m{tr.ft.xx, tr.ft.yx, tr.ft.xy, tr.ft.yy};
        ASSERT_EQ(setTrueTypeTransform(f.instance, m, tr.ppem << 16, 72, 72, mode), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, tr.ppem), 0);
        FT_Matrix matrix = tr.ft;
        FT_Set_Transform(ft, &matrix, nullptr);
        long exact = 0, total = 0, worst = 0, structural = 0;
        test::GlyphMisses apart;
        for (uint32_t glyph = 0; glyph < f.instance->maxp.numGlyphs; ++glyph) {
            ASSERT_EQ(selectTrueTypeGlyph(f.instance, glyph), 0);
            TrueTypeGlyphResult r;
            ASSERT_EQ(trueTypeOutlineUnhinted(f.instance, nullptr, &r), 0) << glyph;
            ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            long d = difference(engineOutline(f.instance, r), freeTypeOutline(ft));
            ++total;
            if (d == 0) ++exact;
            if (d != 0) apart.add(glyphName(ft, glyph));
            if (d < 0 && ++structural < 4)
                ADD_FAILURE() << "glyph " << glyph << " at " << tr.name << " differs in shape";
            worst = std::max(worst, d);
        }
        std::printf("%s at %s: %ld of %ld unhinted outlines equal FreeType's, largest difference %ld/64 px\n",
                    GetParam().family, tr.name, exact, total, worst);
        if (exact < total) std::printf("  apart: %s\n", apart.list(20).c_str());
        EXPECT_GE(exact * 10000, total * GetParam().equalUnhinted[k])
            << tr.name << "; apart: " << apart.list(10);
        EXPECT_EQ(structural, 0) << tr.name;
        // Both scale with rounding of their own; a point may differ by the
        // rounding of each step it took (scale, offset, transform).
        EXPECT_LE(worst, 3) << tr.name;
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
}

// The reference's classic interpreter (version 35) over a font's bytes,
// released with the holder.
struct ClassicFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // 0, or the error of the first call that failed.
    int open(const Bytes& bytes) {
        if (int e = FT_Init_FreeType(&library)) return e;
        FT_UInt version = 35;
        if (int e = FT_Property_Set(library, "truetype", "interpreter-version", &version)) return e;
        return FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    }
    ~ClassicFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Hinted at normal mode beside FreeType's classic interpreter (version 35,
// monochrome target): how many outlines agree exactly, and how far apart
// the others are.
TEST_P(TrueTypeOracle, HintedOutlinesBesideTheClassicInterpreter) {
    auto font = test::findInstalledFont(GetParam().family, GetParam().package);
    ASSERT_FALSE(font.path.empty());
    Loaded f(test::readFileBytes(font.path));
    ASSERT_EQ(f.openCode, 0);
    ClassicFace classic;
    ASSERT_EQ(classic.open(f.bytes), 0);
    FT_Face ft = classic.face;
    long exact = 0, total = 0, within = 0, structural = 0, failed = 0;
    std::map<uint32_t, long> failures; // by status
    test::GlyphMisses apart, farApart;
    for (int ppem = 8; ppem <= 36; ++ppem) {
        ASSERT_EQ(f.size(ppem), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, ppem), 0);
        for (uint32_t glyph = 0; glyph < f.instance->maxp.numGlyphs; ++glyph) {
            ASSERT_EQ(selectTrueTypeGlyph(f.instance, glyph), 0);
            TrueTypeGlyphResult r;
            int32_t code = trueTypeOutlineHinted(f.instance, nullptr, &r);
            ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP), 0);
            ++total;
            if (code != 0) {
                ++failed;
                ++failures[static_cast<uint32_t>(code) << 8 | f.instance->hint->globals.failedOpcode];
                continue;
            }
            long d = difference(engineOutline(f.instance, r), freeTypeOutline(ft));
            if (d == 0) ++exact;
            if (d >= 0 && d <= 64) ++within;
            if (d < 0) ++structural;
            if (d != 0) apart.add(glyphName(ft, glyph));
            if (d < 0 || d > 64) farApart.add(glyphName(ft, glyph) + " at " + std::to_string(ppem));
        }
    }
    std::printf(
        "%s hinted, 8 to 36 ppem: %ld of %ld outlines equal the classic interpreter's, %ld within a pixel\n",
        GetParam().family, exact, total, within);
    std::printf("  %ld glyph programs failed:", failed);
    for (auto [key, n] : failures)
        std::printf(" status 0x%X at opcode 0x%02X: %ld;", key >> 8, key & 0xFF, n);
    std::printf("\n  apart (sizes of 29): %s\n  more than a pixel apart: %s\n", apart.list().c_str(),
                farApart.list().c_str());
    EXPECT_EQ(structural, 0);
    // Not yet equal: the glyphs that differ differ mostly by a unit or two
    // of rounding; a pixel apart or worse stays rare.
    EXPECT_GE(within * 100, total * 97);
    // The share reached: no fewer may be equal.
    EXPECT_GE(exact * 10000, total * GetParam().equalHinted) << "apart: " << apart.list(10);
}

// Composite glyphs whose own programs the equality figure above first
// missed: Î's program interpolates on the merged outline's scaled
// originals (its components' unscaled points lie in their own frames),
// Ä's deltas at 9 ppem are pushed to pop in ascending ppem, and Ŵ's
// centres its accent between the advance points of the W whose metrics it
// takes (a pixel narrower than its own at 12 ppem).
TEST(TrueTypeScaler, CompositeProgramsMatchTheClassicInterpreter) {
    auto font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    Loaded f(test::readFileBytes(font.path));
    ASSERT_EQ(f.openCode, 0);
    ClassicFace classic;
    ASSERT_EQ(classic.open(f.bytes), 0);
    FT_Face ft = classic.face;
    const struct {
        FT_ULong character;
        int ppem;
    } cases[] = {{0xCE, 12}, {0xC4, 9}, {0xE4, 9}, {0x174, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        const uint32_t glyph = FT_Get_Char_Index(ft, c.character);
        ASSERT_NE(glyph, 0u);
        ASSERT_EQ(f.size(c.ppem), 0);
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft, 0, c.ppem), 0);
        ASSERT_EQ(selectTrueTypeGlyph(f.instance, glyph), 0);
        TrueTypeGlyphResult r;
        ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0);
        ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP), 0);
        EXPECT_EQ(difference(engineOutline(f.instance, r), freeTypeOutline(ft)), 0);
    }
}

// Once a size is set up, loading glyphs takes nothing from the allocator.
TEST(TrueTypeScaler, NoAllocationPerGlyph) {
    auto font = test::findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    Loaded f(test::readFileBytes(font.path));
    ASSERT_EQ(f.openCode, 0);
    f.allocator.failAt = 1L << 40; // count every call, refuse none
    ASSERT_EQ(f.size(24), 0);
    TrueTypeGlyphResult r;
    ASSERT_EQ(selectTrueTypeGlyph(f.instance, 0), 0);
    ASSERT_EQ(trueTypeOutlineHinted(f.instance, nullptr, &r), 0); // runs the control value program
    long before = f.allocator.calls;
    for (uint32_t glyph = 0; glyph < f.instance->maxp.numGlyphs; ++glyph) {
        ASSERT_EQ(selectTrueTypeGlyph(f.instance, glyph), 0);
        // A glyph program may fail (some fonts' programs underflow their
        // stack); the request still ends with its code.
        trueTypeOutlineHinted(f.instance, nullptr, &r);
        ASSERT_EQ(trueTypeOutlineUnhinted(f.instance, nullptr, &r), 0) << glyph;
    }
    EXPECT_EQ(f.allocator.calls, before);
}

INSTANTIATE_TEST_SUITE_P(
    Installed, TrueTypeOracle,
    ::testing::Values(
        OracleCase{"DejaVu Sans", "fonts-dejavu-core", 9816, {10000, 10000, 10000, 212, 7489}},
        OracleCase{"Noto Sans", "fonts-noto-core", 7532, {9285, 9336, 9342, 126, 4962}},
        OracleCase{"Noto Sans Devanagari", "fonts-noto-core", 6448, {9675, 10000, 10000, 104, 6488}},
        OracleCase{"DejaVu Serif", "fonts-dejavu-core", 9787, {10000, 10000, 10000, 232, 7482}}));

} // namespace
} // namespace fonts
