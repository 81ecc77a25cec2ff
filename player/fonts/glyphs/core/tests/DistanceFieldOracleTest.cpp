// Every glyph of DejaVu Sans (found with fc-match, never skipped) at 12, 24
// and 48 pixels: FreeType's unhinted outlines decomposed into outline
// records, normalised and flattened by the core, and the core's signed field
// and gray image measured against a brute-force reference in double: each
// sample's distance to the flattened outline and its non-zero winding.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "player/fonts/glyphs/core/DistanceGrid.h"
#include "player/fonts/glyphs/core/GlyphRender.h"

namespace cinnabar {
namespace {

std::string fontFile(const std::string& family) {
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

// FreeType's outline in font units as path records on an em of 1024.
struct Decomposed {
    std::vector<CinnabarPathRecord> records;
    double scale = 1;
    int cubics = 0;
};

float unit(const Decomposed* d, FT_Pos v) {
    return float(v * d->scale);
}

std::vector<CinnabarPathRecord> decompose(FT_Outline* outline, double scale, int* cubics) {
    Decomposed d;
    d.scale = scale;
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposed*>(user);
        d->records.push_back({kPathMove, unit(d, to->x), unit(d, to->y), 0, 0});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposed*>(user);
        d->records.push_back({kPathLine, unit(d, to->x), unit(d, to->y), 0, 0});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposed*>(user);
        d->records.push_back({kPathQuad, unit(d, to->x), unit(d, to->y), unit(d, c->x), unit(d, c->y)});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* user) {
        auto* d = static_cast<Decomposed*>(user);
        ++d->cubics;
        d->records.push_back({kPathLine, unit(d, to->x), unit(d, to->y), 0, 0});
        return 0;
    };
    FT_Outline_Decompose(outline, &funcs, &d);
    *cubics += d.cubics;
    return std::move(d.records);
}

struct Segment {
    double x0, y0, x1, y1;
};

// The brute-force field: the distance of every sample to the nearest
// segment (searched among the segments whose box, grown by the band, holds
// it; farther ones cannot be nearer than the band) and its winding number.
struct Reference {
    int w, h;
    std::vector<double> distance; // beyond the band: the band plus one
    std::vector<int> winding;

    Reference(const LineOutline* line, int w, int h, double band)
        : w(w), h(h), distance(size_t(w) * h, band + 1), winding(size_t(w) * h, 0) {
        std::vector<Segment> segments;
        double cx = 0, cy = 0;
        for (int32_t i = 0; i < line->count; ++i) {
            double x = line->records[i].x / 65536.0, y = line->records[i].y / 65536.0;
            if (line->records[i].tag == kPathLine && (x != cx || y != cy)) segments.push_back({cx, cy, x, y});
            cx = x, cy = y;
        }
        for (const Segment& s : segments) {
            int i0 = std::max(0, int(std::floor(std::min(s.x0, s.x1) - band)));
            int i1 = std::min(w - 1, int(std::ceil(std::max(s.x0, s.x1) + band)));
            int j0 = std::max(0, int(std::floor(std::min(s.y0, s.y1) - band)));
            int j1 = std::min(h - 1, int(std::ceil(std::max(s.y0, s.y1) + band)));
            double dx = s.x1 - s.x0, dy = s.y1 - s.y0, len2 = dx * dx + dy * dy;
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    double t = std::clamp(((i - s.x0) * dx + (j - s.y0) * dy) / len2, 0.0, 1.0);
                    double d = std::hypot(i - (s.x0 + t * dx), j - (s.y0 + t * dy));
                    double& slot = distance[size_t(j) * w + i];
                    slot = std::min(slot, d);
                }
        }
        // Non-zero winding along each row, a point on the row counting as below it.
        for (int j = 0; j < h; ++j)
            for (const Segment& s : segments) {
                bool below0 = s.y0 <= j, below1 = s.y1 <= j;
                if (below0 == below1) continue;
                double x = s.x0 + (j - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0);
                int direction = s.y0 < s.y1 ? 1 : -1;
                for (int i = 0; i < w; ++i)
                    if (x < i) winding[size_t(j) * w + i] += direction;
            }
    }
    double signedAt(size_t k) const { return winding[k] ? distance[k] : -distance[k]; }
};

struct Totals {
    long glyphs = 0, samples = 0, bandSamples = 0, signErrors = 0, fieldErrors = 0, pixelErrors = 0;
    double worstField = 0;
    int worstPixel = 0;
    std::string worstWhere;
};

void compareGlyph(FT_Face face, FT_UInt glyph, int ppem, double phase, Totals* totals) {
    int cubics = 0;
    std::vector<CinnabarPathRecord> records =
        decompose(&face->glyph->outline, 1024.0 / face->units_per_EM, &cubics);
    EXPECT_EQ(cubics, 0);
    if (records.size() < 2) return;
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    double scale = 1024.0 / face->units_per_EM;
    CinnabarOutline outline{};
    outline.xMin = float(box.xMin * scale), outline.yMin = float(box.yMin * scale);
    outline.xMax = float(box.xMax * scale), outline.yMax = float(box.yMax * scale);
    outline.emSize = 1024.0f;
    outline.recordCount = int32_t(records.size());
    outline.records = records.data();
    ImpOutline* imp = cinnabarMakeOutline(nullptr, &outline);
    ASSERT_NE(imp, nullptr);

    // Pixels per normalised unit, the box put a margin in from the image's
    // corner at a fractional pen phase.
    const double lo = -0.6, hi = 0.9, band = 0.9;
    double k = ppem / double(imp->emSize);
    double tx = 3 + phase - std::floor(imp->xMin * k), ty = 3 + (1 - phase) - std::floor(imp->yMin * k);
    int w = int(std::ceil(imp->xMax * k + tx)) + 4, h = int(std::ceil(imp->yMax * k + ty)) + 4;
    CinnabarRenderSettings s{};
    s.a = s.d = float(k);
    s.tx = float(tx), s.ty = float(ty);
    s.reserved[2] = 1;
    s.renderMode = kRenderGray;
    s.lowCutoff = float(lo), s.highCutoff = float(hi);
    s.gamma = 1;
    s.reserved2 = 1;
    s.pixelsPerEm = float(ppem);

    LineOutline* line = prepareLineOutline(nullptr, imp, &s);
    ASSERT_NE(line, nullptr);
    DistanceGrid* grid = newDistanceGrid(w, h, kFixedOne, kFixedOne, kFixedOne, kFixedOne);
    computeDistances(line, &s, grid);
    applyWinding(line, grid);
    CinnabarImage* image = cinnabarNewImage(nullptr, 0, w, h, 0);
    cinnabarRenderGlyph(nullptr, imp, &s, image);

    Reference ref(line, w, h, band);
    ++totals->glyphs;
    for (size_t q = 0; q < size_t(w) * h; ++q) {
        double got = grid->samples[q] / 65536.0, d = ref.distance[q];
        ++totals->samples;
        if (d <= band) ++totals->bandSamples;
        // Both fields clamped to the band: beyond it the core keeps the far
        // value (or, in a vertex square's corners, a true distance).
        double want = std::min(d, band), have = std::min(std::fabs(got), band);
        double error = std::fabs(want - have);
        if (d >= 0.001) {
            if ((got > 0) != (ref.winding[q] != 0)) ++totals->signErrors;
        }
        if (error > 1.0 / 256) ++totals->fieldErrors;
        if (error > totals->worstField) {
            totals->worstField = error;
            totals->worstWhere = "glyph " + std::to_string(glyph) + " at " + std::to_string(ppem) + " px";
        }
        // The gray pixel is the coverage of the reference field.
        double g = ref.signedAt(q);
        double ramp = std::clamp((g - lo) / (hi - lo), 0.0, 1.0);
        int expected = int(std::floor(255 * ramp)), pixel = image->pixels[q];
        int diff = std::abs(pixel - expected);
        if (diff > 1 && d >= 0.001) ++totals->pixelErrors;
        if (d >= 0.001) totals->worstPixel = std::max(totals->worstPixel, diff);
    }
    cinnabarFreeImage(nullptr, image);
    freeDistanceGrid(grid);
    freeLineOutline(line);
    cinnabarFreeOutline(nullptr, imp);
}

TEST(DistanceFieldOracleTest, DejaVuSansAgreesWithTheBruteForceField) {
    std::string path = fontFile("DejaVu Sans");
    ASSERT_FALSE(path.empty()) << "DejaVu Sans (fonts-dejavu-core) is not installed";
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    Totals totals;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        for (int ppem : {12, 24, 48}) compareGlyph(face, FT_UInt(g), ppem, 0.125 * double(g % 8), &totals);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::printf("%ld glyph renders, %ld samples (%ld within the band): worst field error %.6f px (%s), "
                "%ld beyond 1/256, %ld sign errors; worst pixel difference %d, %ld beyond 1\n",
                totals.glyphs, totals.samples, totals.bandSamples, totals.worstField,
                totals.worstWhere.c_str(), totals.fieldErrors, totals.signErrors, totals.worstPixel,
                totals.pixelErrors);
    EXPECT_GT(totals.glyphs, 15000);
    EXPECT_EQ(totals.fieldErrors, 0) << "worst " << totals.worstField << " at " << totals.worstWhere;
    EXPECT_EQ(totals.signErrors, 0);
    EXPECT_EQ(totals.pixelErrors, 0);
}

} // namespace
} // namespace cinnabar
