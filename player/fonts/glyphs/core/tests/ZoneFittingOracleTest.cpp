// Zone fitting on real fonts (DejaVu Sans and Noto Sans, found with fc-match,
// never skipped; outlines from FreeType, unhinted): the font analysis over
// the fonts' reference characters, then every analysed glyph of Latin text
// laid out at 9 to 20 pixels with fit type 1 and pens at fractional
// positions. Every fitted stem spacing must be a whole number of pixels and
// every first left edge and base line must fall on a pixel boundary.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "player/fonts/glyphs/core/FontAnalysis.h"
#include "player/fonts/glyphs/core/GlyphLayout.h"

namespace cinnabar {
namespace {

std::string installedFont(const std::string& family) {
    std::string out;
    if (FILE* pipe = popen(("fc-match -f '%{family}\\n%{file}' '" + family + "'").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    size_t nl = out.find('\n');
    if (nl == std::string::npos || out.substr(0, nl).find(family) == std::string::npos) return "";
    return out.substr(nl + 1);
}

// Outline records of a FreeType face by character, on an em of 1024.
struct FaceOutlines {
    FT_Face face = nullptr;
    std::map<int32_t, std::vector<CinnabarPathRecord>> records;
    std::map<int32_t, CinnabarOutline> outlines;

    CinnabarOutline* outline(int32_t code) {
        auto found = outlines.find(code);
        if (found != outlines.end()) return &found->second;
        FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
        if (!glyph || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            return nullptr;
        struct Sink {
            std::vector<CinnabarPathRecord>* out;
            double scale;
            float at(FT_Pos v) const { return float(v * scale); }
        } sink{&records[code], 1024.0 / face->units_per_EM};
        FT_Outline_Funcs f{};
        f.move_to = [](const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathMove, s->at(to->x), s->at(to->y), 0, 0});
            return 0;
        };
        f.line_to = [](const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathLine, s->at(to->x), s->at(to->y), 0, 0});
            return 0;
        };
        f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathQuad, s->at(to->x), s->at(to->y), s->at(c->x), s->at(c->y)});
            return 0;
        };
        f.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* u) {
            auto* s = static_cast<Sink*>(u);
            s->out->push_back({kPathLine, s->at(to->x), s->at(to->y), 0, 0});
            return 0;
        };
        FT_Outline_Decompose(&face->glyph->outline, &f, &sink);
        if (records[code].size() < 2) return nullptr;
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        CinnabarOutline o{};
        o.xMin = sink.at(box.xMin), o.yMin = sink.at(box.yMin), o.xMax = sink.at(box.xMax),
        o.yMax = sink.at(box.yMax);
        o.emSize = 1024;
        o.charCode = code;
        o.recordCount = int32_t(records[code].size());
        o.records = records[code].data();
        return &(outlines[code] = o);
    }
    static CinnabarOutline* get(void*, void* font, int32_t code) {
        return static_cast<FaceOutlines*>(font)->outline(code);
    }
};

double gridFloat(const CinnabarGridInfo& g, int k) {
    float f;
    std::memcpy(&f, &g.words[k], 4);
    return f;
}

// Distance of v from the nearest pixel boundary (k + 1/2).
double offBoundary(double v) {
    return std::fabs(v - std::floor(v) - 0.5);
}

void checkFont(const std::string& family) {
    std::string path = installedFont(family);
    ASSERT_FALSE(path.empty()) << family << " is not installed";
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FaceOutlines font;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &font.face), 0);
    CinnabarFontAnalysis* analysis = cinnabarAnalyzeFont(nullptr, &font, FaceOutlines::get, nullptr);
    ASSERT_NE(analysis, nullptr);
    EXPECT_GT(analysis->values[kCapHeight], 600) << family;
    EXPECT_GT(analysis->values[kXHeight], 400) << family;

    long spacings = 0, edges = 0, bases = 0;
    double worstSpacing = 0, worstEdge = 0, worstBase = 0;
    for (int32_t code = 33; code < 0x17F; ++code) {
        CinnabarOutline* o = font.outline(code);
        if (!o) continue;
        CinnabarOutline record = *o;
        cinnabarAnalyzeGlyph(nullptr, analysis, &record);
        ASSERT_EQ(record.zoneFlags, 3u) << code;
        ImpOutline* imp = cinnabarMakeOutline(nullptr, &record);
        for (int size = 9; size <= 20; ++size) {
            CinnabarLayoutParams p{};
            p.penX = p.centreX = 10 + 0.137f * float(code % 7);
            p.penY = p.centreY = 30 + 0.291f * float(code % 5);
            p.size = float(size), p.resolution = 72, p.scaleX = p.scaleY = 1;
            p.fitType = kFitPixels, p.firstCutoff = -0.5f, p.secondCutoff = 0.75f, p.gamma = 1;
            CinnabarRenderSettings s{};
            CinnabarPlacement placement{};
            CinnabarGlyphScales scales{};
            CinnabarGridInfo grid{};
            cinnabarLayoutGlyph(nullptr, imp, &p, &s, &placement, &scales, &grid, 1);
            double x = s.tx + placement.left, y = s.ty + placement.bottom;
            double spacing = imp->zones[2] * imp->emSize * s.a;
            double unfitted = imp->zones[2] * imp->emSize * scales.unfittedX / imp->scale;
            if (spacing != 0 && std::floor(unfitted + 0.5) >= 1) {
                ++spacings;
                worstSpacing = std::max(worstSpacing, std::fabs(spacing - std::floor(spacing + 0.5)));
            }
            ++edges, ++bases;
            worstEdge = std::max(worstEdge, offBoundary(gridFloat(grid, 1) * s.a + x));
            worstBase = std::max(worstBase, offBoundary(gridFloat(grid, 2) * s.d + y));
        }
        cinnabarFreeOutline(nullptr, imp);
    }
    std::printf("%s: %ld fitted stem spacings (worst %.5f px off a whole number), %ld first left edges "
                "(worst %.5f px off a boundary), %ld base lines (worst %.5f px)\n",
                family.c_str(), spacings, worstSpacing, edges, worstEdge, bases, worstBase);
    EXPECT_GT(spacings, 500);
    EXPECT_LT(worstSpacing, 2e-3);
    EXPECT_LT(worstEdge, 2e-3);
    EXPECT_LT(worstBase, 2e-3);
    cinnabarFreeAnalysis(nullptr, analysis);
    FT_Done_Face(font.face);
    FT_Done_FreeType(library);
}

TEST(ZoneFittingOracleTest, DejaVuSansStemsAndEdgesLandOnPixels) {
    checkFont("DejaVu Sans");
}

TEST(ZoneFittingOracleTest, NotoSansStemsAndEdgesLandOnPixels) {
    checkFont("Noto Sans");
}

} // namespace
} // namespace cinnabar
