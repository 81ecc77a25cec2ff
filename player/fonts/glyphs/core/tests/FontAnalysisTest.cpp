// The font analysis over synthetic fonts of rectangles: edge peaks, the
// reference values of a font, and the zone values of glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "player/fonts/glyphs/core/FontAnalysis.h"
#include "player/fonts/glyphs/core/GlyphLayout.h"

namespace cinnabar {
namespace {

struct Rect {
    float x0, y0, x1, y1;
};

// A glyph of rectangles (em 1024), filled or as strokes around them.
struct Glyph {
    std::vector<CinnabarPathRecord> records;
    CinnabarOutline outline{};
    Glyph(int32_t code, std::vector<Rect> rects, bool stroke = false) {
        outline.xMin = outline.yMin = 1e9f, outline.xMax = outline.yMax = -1e9f;
        for (const Rect& r : rects) {
            float pts[5][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}};
            for (int k = 0; k < 5; ++k)
                records.push_back({k ? kPathLine : kPathMove, pts[k][0], pts[k][1], 0, 0});
            outline.xMin = std::min(outline.xMin, r.x0), outline.xMax = std::max(outline.xMax, r.x1);
            outline.yMin = std::min(outline.yMin, r.y0), outline.yMax = std::max(outline.yMax, r.y1);
        }
        outline.type = stroke ? kStrokeOutline : kFilledOutline;
        outline.strokeWidth = stroke ? 40.0f : 0.0f;
        outline.emSize = 1024;
        outline.charCode = code;
        outline.recordCount = int32_t(records.size());
        outline.records = records.data();
    }
};

// A font of glyphs by character, with a count of the outlines still out.
struct Font {
    std::map<int32_t, Glyph> glyphs;
    int out = 0;
    static CinnabarOutline* get(void*, void* font, int32_t code) {
        auto* f = static_cast<Font*>(font);
        auto it = f->glyphs.find(code);
        if (it == f->glyphs.end()) return nullptr;
        ++f->out;
        return &it->second.outline;
    }
    static void release(void*, void* font, int32_t, CinnabarOutline*) { --static_cast<Font*>(font)->out; }
    void add(int32_t code, std::vector<Rect> rects, bool stroke = false) {
        glyphs.emplace(code, Glyph(code, std::move(rects), stroke));
    }
};

// A sans font of bars: "Z" with a top and a bottom bar (cap height 700), "z"
// (x height 500), "L" and "l" with a stem at x = 100.
Font latinFont(bool withZ = true) {
    Font f;
    if (withZ) f.add('Z', {{60, 0, 560, 80}, {60, 620, 560, 700}, {280, 80, 340, 620}});
    f.add('z', {{60, 0, 460, 70}, {60, 430, 460, 500}, {230, 70, 290, 430}});
    f.add('L', {{100, 0, 180, 700}, {180, 0, 500, 80}});
    f.add('l', {{100, 0, 180, 740}});
    return f;
}

float zone(const CinnabarOutline& o, int k) {
    return decodeZoneValue(o.zoneValues[k]);
}

TEST(FontAnalysisTest, PeaksKeepTheStrongestInOrder) {
    // Five stems of heights 150, 700, 100, 650, 120: two asked keep the 700
    // and 650 ones, left to right. (How sharp a peak is also depends on
    // where its edge falls between samples, by up to four times.)
    Glyph g(
        '|',
        {{50, 0, 110, 150}, {250, 0, 310, 700}, {450, 0, 510, 100}, {650, 0, 710, 650}, {850, 0, 910, 120}});
    ImpOutline* imp = cinnabarMakeOutline(nullptr, &g.outline);
    std::vector<float> samples(kAnalysisSamples);
    float positions[8];
    int32_t count = 8;
    findEdgePeaks(nullptr, imp, kLeftEdges, 220, 100, samples.data(), &count, positions);
    ASSERT_EQ(count, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR((positions[k] - imp->offsetX) / imp->scale, 50 + 200 * k, 8) << k; // left edges
    count = 2;
    findEdgePeaks(nullptr, imp, kLeftEdges, 220, 100, samples.data(), &count, positions);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR((positions[0] - imp->offsetX) / imp->scale, 250, 8);
    EXPECT_NEAR((positions[1] - imp->offsetX) / imp->scale, 650, 8);
    count = 3;
    findEdgePeaks(nullptr, nullptr, kLeftEdges, 220, 100, samples.data(), &count, positions);
    EXPECT_EQ(count, 0);
    count = 3;
    findEdgePeaks(nullptr, imp, 2, 220, 100, samples.data(), &count, positions);
    EXPECT_EQ(count, 0);
    cinnabarFreeOutline(nullptr, imp);
}

TEST(FontAnalysisTest, ReferenceValuesOfAFont) {
    Font f = latinFont();
    CinnabarFontAnalysis* a = cinnabarAnalyzeFont(nullptr, &f, Font::get, Font::release);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(f.out, 0); // every outline released
    EXPECT_NEAR(a->values[kCapHeight], 700, 8);
    EXPECT_NEAR(a->values[kXHeight], 500, 8);
    EXPECT_NEAR(a->values[kCapitalLeftEdge], 100, 8);
    EXPECT_NEAR(a->values[kSmallLeftEdge], 100, 8);
    EXPECT_EQ(a->values[kLatinBase], 0.0f); // filled outlines sit on 0
    EXPECT_EQ(a->values[kHebrewHeight], 0.0f);
    cinnabarFreeAnalysis(nullptr, a);

    // A stroke font has bases for the scripts whose reference glyphs it has.
    Font strokes;
    strokes.add('Z', {{60, 30, 560, 700}}, true);
    strokes.add(1489, {{60, 50, 560, 600}}, true);
    CinnabarFontAnalysis* s = cinnabarAnalyzeFont(nullptr, &strokes, Font::get, Font::release);
    EXPECT_EQ(s->values[kLatinBase], 10.0f);
    EXPECT_EQ(s->values[kHebrewBase], 30.0f);
    EXPECT_EQ(s->values[kArabicBase], 0.0f);
    EXPECT_EQ(s->values[kThaiBase], 0.0f);
    cinnabarFreeAnalysis(nullptr, s);
}

TEST(FontAnalysisTest, GlyphZoneValues) {
    Font f = latinFont();
    CinnabarFontAnalysis* a = cinnabarAnalyzeFont(nullptr, &f, Font::get, Font::release);
    // "m" asks three left edges and keeps the spacing of its first two.
    Glyph m('m', {{80, 0, 150, 500}, {380, 0, 450, 500}, {680, 0, 750, 500}, {80, 430, 750, 500}});
    cinnabarAnalyzeGlyph(nullptr, a, &m.outline);
    EXPECT_EQ(m.outline.zoneFlags, 3u);
    EXPECT_NEAR(zone(m.outline, 0) * 1024, 80, 8);
    EXPECT_NEAR(zone(m.outline, 2) * 1024, 300, 8);
    EXPECT_NEAR(zone(m.outline, 3) * 1024, 500, 8); // the x height
    EXPECT_EQ(zone(m.outline, 1), 0.0f);
    // A capital without measurements takes the font's edge and cap height.
    Glyph cap('A', {{40, 0, 600, 700}});
    cinnabarAnalyzeGlyph(nullptr, a, &cap.outline);
    EXPECT_NEAR(zone(cap.outline, 0) * 1024, 100, 8);
    EXPECT_NEAR(zone(cap.outline, 3) * 1024, 700, 8);
    // A low top edge gives height 0, except for the underscore.
    Glyph dash('-', {{50, 0, 500, 60}}), underscore('_', {{50, 0, 500, 60}});
    cinnabarAnalyzeGlyph(nullptr, a, &dash.outline);
    cinnabarAnalyzeGlyph(nullptr, a, &underscore.outline);
    EXPECT_EQ(zone(dash.outline, 3), 0.0f);
    EXPECT_NEAR(zone(underscore.outline, 3) * 1024, 60, 8);
    // No analysis: no zones.
    cinnabarAnalyzeGlyph(nullptr, nullptr, &cap.outline);
    EXPECT_EQ(cap.outline.zoneFlags, 0u);
    cinnabarFreeAnalysis(nullptr, a);
}

TEST(FontAnalysisTest, AFontWithoutZStillSnapsTheBaseOfItsCapitals) {
    Font f = latinFont(false);
    CinnabarFontAnalysis* a = cinnabarAnalyzeFont(nullptr, &f, Font::get, Font::release);
    EXPECT_EQ(a->values[kCapHeight], 0.0f);
    Glyph cap('A', {{40, 0, 600, 700}});
    cinnabarAnalyzeGlyph(nullptr, a, &cap.outline);
    EXPECT_EQ(cap.outline.zoneFlags, 3u);
    EXPECT_EQ(zone(cap.outline, 3), 0.0f);
    ImpOutline* imp = cinnabarMakeOutline(nullptr, &cap.outline);
    CinnabarLayoutParams p{};
    p.penX = 2.3f, p.penY = 9.37f, p.size = 16, p.resolution = 72, p.scaleX = p.scaleY = 1;
    p.fitType = kFitPixels, p.firstCutoff = -0.5f, p.secondCutoff = 0.5f, p.gamma = 1;
    CinnabarRenderSettings s{};
    CinnabarPlacement placement{};
    CinnabarGlyphScales scales{};
    cinnabarLayoutGlyph(nullptr, imp, &p, &s, &placement, &scales, nullptr, 1);
    EXPECT_EQ(scales.fittedY, scales.unfittedY); // not rescaled
    // The base line (y = 0) on a pixel boundary.
    double base = s.ty + placement.bottom + s.d * imp->offsetY;
    EXPECT_NEAR(base - std::floor(base), 0.5, 1e-3);
    cinnabarFreeOutline(nullptr, imp);
    cinnabarFreeAnalysis(nullptr, a);
}

TEST(FontAnalysisTest, ClassesOfCharacters) {
    struct Case {
        int32_t code, x, y;
        bool small;
    } cases[] = {{'m', 3, 0, true},   {'n', 2, 0, true},   {'a', 1, 0, true},   {'l', 0, 0, true},
                 {'"', 2, 1, false},  {'=', 0, 2, false},  {'H', 2, 0, false},  {'A', 0, 0, false},
                 {'_', 0, 1, false},  {':', 1, 2, false},  {1600, 1, 0, false}, {2350, 2, 0, false},
                 {1500, 2, 0, false}, {3633, 0, 0, false}, {3634, 2, 0, false}, {0x4E00, 0, 0, false}};
    for (const Case& c : cases) {
        GlyphClass k = glyphClassOf(c.code);
        EXPECT_EQ(k.leftEdges, c.x) << c.code;
        EXPECT_EQ(k.topEdges, c.y) << c.code;
        EXPECT_EQ(k.small, c.small) << c.code;
    }
}

} // namespace
} // namespace cinnabar
