// Stem alignment on real ideographs: the CJK Unified Ideographs of Noto
// Sans CJK (found with fc-match, never skipped; unhinted outlines from
// FreeType) laid out at 12 to 16 pixels with fit type 3. Every stem the
// alignment places must have its lower (left) edge on a pixel boundary in
// the records it writes back, and no stem may end thinner than the blended
// minimum width of its size. Stems whose points another stem moved first
// keep those points where that stem put them; they are counted apart.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "player/fonts/glyphs/core/GlyphLayout.h"
#include "player/fonts/glyphs/core/StemAlignment.h"

namespace cinnabar {
namespace {

std::string cjkFontFile() {
    std::string out;
    if (FILE* pipe = popen("fc-match -f '%{family}\\n%{file}' 'Noto Sans CJK SC'", "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    size_t nl = out.find('\n');
    if (nl == std::string::npos || out.substr(0, nl).find("Noto Sans CJK") == std::string::npos) return "";
    return out.substr(nl + 1);
}

struct Records {
    std::vector<CinnabarPathRecord> list;
    double scale;
    int cubics = 0;
};

std::vector<CinnabarPathRecord> decompose(FT_Outline* outline, double scale) {
    Records r{{}, scale};
    FT_Outline_Funcs f{};
    f.move_to = [](const FT_Vector* to, void* u) {
        auto* r = static_cast<Records*>(u);
        r->list.push_back({kPathMove, float(to->x * r->scale), float(to->y * r->scale), 0, 0});
        return 0;
    };
    f.line_to = [](const FT_Vector* to, void* u) {
        auto* r = static_cast<Records*>(u);
        r->list.push_back({kPathLine, float(to->x * r->scale), float(to->y * r->scale), 0, 0});
        return 0;
    };
    f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
        auto* r = static_cast<Records*>(u);
        r->list.push_back({kPathQuad, float(to->x * r->scale), float(to->y * r->scale),
                           float(c->x * r->scale), float(c->y * r->scale)});
        return 0;
    };
    // The CFF outlines' cubics become two quadratics through their midpoint,
    // enough for where the points and edges lie.
    f.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        auto* r = static_cast<Records*>(u);
        const CinnabarPathRecord& last = r->list.back();
        double x0 = last.x / r->scale, y0 = last.y / r->scale;
        double mx = (x0 + 3 * c1->x + 3 * c2->x + to->x) / 8, my = (y0 + 3 * c1->y + 3 * c2->y + to->y) / 8;
        double q1x = (x0 + 3 * c1->x) / 4, q1y = (y0 + 3 * c1->y) / 4;
        double q2x = (3 * c2->x + to->x) / 4, q2y = (3 * c2->y + to->y) / 4;
        r->list.push_back({kPathQuad, float(mx * r->scale), float(my * r->scale), float(q1x * r->scale),
                           float(q1y * r->scale)});
        r->list.push_back({kPathQuad, float(to->x * r->scale), float(to->y * r->scale), float(q2x * r->scale),
                           float(q2y * r->scale)});
        return 0;
    };
    FT_Outline_Decompose(outline, &f, &r);
    return std::move(r.list);
}

TEST(StemAlignmentOracleTest, NotoSansCjkIdeographStemsLandOnPixelBoundaries) {
    std::string path = cjkFontFile();
    ASSERT_FALSE(path.empty()) << "Noto Sans CJK (fonts-noto-cjk) is not installed";
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    long glyphs = 0, stems = 0, shared = 0, offBoundary = 0, thin = 0;
    double worstEdge = 0, thinnest = 1e9;
    for (FT_ULong code = 0x4E00; code < 0x9FA5; code += 37) {
        FT_UInt glyph = FT_Get_Char_Index(face, code);
        if (!glyph || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            continue;
        double toEm = 1024.0 / face->units_per_EM;
        std::vector<CinnabarPathRecord> records = decompose(&face->glyph->outline, toEm);
        if (records.size() < 4) continue;
        FT_BBox box;
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        CinnabarOutline outline{};
        outline.xMin = float(box.xMin * toEm), outline.yMin = float(box.yMin * toEm);
        outline.xMax = float(box.xMax * toEm), outline.yMax = float(box.yMax * toEm);
        outline.emSize = 1024;
        outline.charCode = int32_t(code);
        outline.recordCount = int32_t(records.size());
        outline.records = records.data();
        ImpOutline* imp = cinnabarMakeOutline(nullptr, &outline);
        ++glyphs;
        for (int size = 12; size <= 16; ++size) {
            CinnabarLayoutParams p{};
            p.penX = p.centreX = 20.3f, p.penY = p.centreY = 40.6f;
            p.size = float(size), p.resolution = 72, p.scaleX = p.scaleY = 1;
            p.fitType = kFitStems, p.firstCutoff = -0.5f, p.secondCutoff = 0.75f, p.gamma = 1;
            CinnabarRenderSettings s{};
            CinnabarPlacement placement{};
            CinnabarGlyphScales scales{};
            cinnabarLayoutGlyph(nullptr, imp, &p, &s, &placement, &scales, nullptr, 1);
            // The records in render coordinates, as the outline preparation
            // transforms them.
            Fixed a = floatToFixed(s.a), d = floatToFixed(s.d), tx = floatToFixed(s.tx),
                  ty = floatToFixed(s.ty);
            std::vector<StemRecord> work;
            const CinnabarPathRecord* from = impRecords(imp);
            for (int32_t i = 0; i < imp->recordCount; ++i)
                work.push_back({from[i].tag, tx + fixedMul(a, floatToFixed(from[i].x)),
                                ty + fixedMul(d, floatToFixed(from[i].y)),
                                tx + fixedMul(a, floatToFixed(from[i].cx)),
                                ty + fixedMul(d, floatToFixed(from[i].cy))});
            Fixed ppem = floatToFixed(s.pixelsPerEm);
            std::vector<AlignedStem> placed;
            ASSERT_EQ(alignStems(work.data(), int32_t(work.size()), ppem, &placed), 1) << code;
            double r = std::clamp(s.pixelsPerEm / 16.0 - 0.875, 0.0, 1.0);
            double minimum = 0.5 * (1 - r) + r;
            for (const AlignedStem& stem : placed) {
                ++stems;
                auto at = [&](int32_t k) {
                    return (stem.vertical ? work[size_t(k)].x : work[size_t(k)].y) / 65536.0;
                };
                // An edge lies where the middle of its points' range does
                // (the points of a group spread by less than 1/8 pixel).
                auto middle = [&](const std::vector<int32_t>& list) {
                    double lo = 1e9, hi = -1e9;
                    for (int32_t k : list) lo = std::min(lo, at(k)), hi = std::max(hi, at(k));
                    return (lo + hi) / 2;
                };
                double lower = middle(stem.lowerRecords), upper = middle(stem.upperRecords);
                double off = std::fabs(lower - std::floor(lower) - 0.5);
                if (stem.shared) {
                    ++shared;
                    continue;
                }
                worstEdge = std::max(worstEdge, off);
                if (off > 1e-3) ++offBoundary;
                double width = upper - lower;
                thinnest = std::min(thinnest, width);
                if (width < std::min(minimum, 1.0) - 1e-3) ++thin;
            }
        }
        cinnabarFreeOutline(nullptr, imp);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::printf(
        "%ld ideographs at 12-16 px: %ld aligned stems (%ld sharing points with another stem, which keeps "
        "them); of the rest %ld lower edges off a boundary (worst %.5f px), %ld thinner than the blended "
        "minimum (thinnest %.4f px)\n",
        glyphs, stems, shared, offBoundary, worstEdge, thin, thinnest);
    EXPECT_GT(glyphs, 400);
    EXPECT_GT(stems, 20000);
    EXPECT_LT(shared * 200, stems); // below half a percent
    EXPECT_EQ(offBoundary, 0);
    EXPECT_EQ(thin, 0);
}

} // namespace
} // namespace cinnabar
