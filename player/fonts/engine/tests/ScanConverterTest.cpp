// The scan converter's exact-area nonzero coverage, its LCD box and filters
// and bit packing; then real glyphs beside FreeType's grey rasterizer on the
// same unhinted outlines.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "player/fonts/engine/Charstring.h"
#include "player/fonts/engine/FontFace.h"
#include "player/fonts/engine/FontSource.h"
#include "player/fonts/engine/GlyphScaler.h"
#include "player/fonts/engine/ScanConverter.h"
#include "player/fonts/engine/tests/EngineTestSupport.h"

namespace fonts::test {
namespace {

constexpr Fixed px(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

struct Coverage {
    int32_t err = 0;
    int32_t box[4] = {0, 0, 0, 0};
    std::vector<uint8_t> bytes;
    int32_t width() const { return box[2] - box[0]; }
    int32_t at(int32_t x, int32_t y) const { return bytes[size_t(y - box[1]) * width() + (x - box[0])]; }
};

// A converter on the allocator and error word, empty, accumulating or not.
void startConverter(ScanConverter* c, CountingAllocator* allocator, int32_t* err, bool accumulate) {
    initScanConverter(c, allocator, err);
    c->accumulate = accumulate;
    resetScanConverter(c);
}

// Contours as point lists (closed back to their first point), in pixels, y down.
// `accumulate` asks for the accumulated coverage (where the box takes it).
Coverage render(const std::vector<std::vector<std::pair<double, double>>>& contours, int32_t mode = 1,
                int32_t flags = 0, bool accumulate = false) {
    CountingAllocator allocator;
    Coverage result;
    ScanConverter c;
    startConverter(&c, &allocator, &result.err, accumulate);
    for (const auto& contour : contours) {
        OutlineSegment s{c.x, c.y, px(contour[0].first), px(contour[0].second), 0, 0, 0, 0, OutlineMoveTo};
        c.sink.moveTo(&c.sink, &s);
        for (size_t i = 1; i <= contour.size(); ++i) {
            const auto& p = contour[i % contour.size()];
            s = {c.x, c.y, px(p.first), px(p.second), 0, 0, 0, 0, OutlineLineTo};
            c.sink.lineTo(&c.sink, &s);
        }
    }
    finishScanConverter(&c);
    coverageBox(&c, mode, flags, result.box);
    result.bytes.assign(coverageArea(&c), 0xEE);
    GlyphBitmap bitmap{};
    bitmap.buffer = result.bytes.data();
    bitmap.bufferSize = uint32_t(result.bytes.size());
    renderCoverage(&c, &bitmap);
    releaseScanConverter(&c);
    EXPECT_EQ(allocator.live, 0);
    return result;
}

using Contour = std::vector<std::pair<double, double>>;

Contour square(double x0, double y0, double x1, double y1, bool clockwise = true) {
    Contour c = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (!clockwise) std::reverse(c.begin(), c.end());
    return c;
}

TEST(ScanConverterTest, ExactAreaCoverage) {
    Coverage a = render({square(1, 1, 3, 3)});
    EXPECT_EQ(a.box[0], 1);
    EXPECT_EQ(a.box[3], 3);
    EXPECT_EQ(a.bytes, (std::vector<uint8_t>(4, 255)));

    Coverage half = render({square(1.5, 1, 3.5, 3)});
    ASSERT_EQ(half.width(), 3);
    EXPECT_EQ(half.bytes, (std::vector<uint8_t>{128, 255, 128, 128, 255, 128}));

    // A right triangle over a 2 x 2 box: a full pixel, two halves, an empty one.
    Coverage t = render({{{0, 0}, {2, 0}, {0, 2}}});
    EXPECT_EQ(t.bytes, (std::vector<uint8_t>{255, 128, 128, 0}));

    // A quarter pixel and a thin sliver.
    Coverage q = render({square(0.25, 0.25, 0.75, 0.75)});
    EXPECT_EQ(q.bytes, (std::vector<uint8_t>{64}));
}

TEST(ScanConverterTest, NonzeroWinding) {
    // Same direction, overlapping: 255 where they overlap, not more.
    Coverage both = render({square(0, 0, 3, 1), square(1, 0, 4, 1)});
    EXPECT_EQ(both.bytes, (std::vector<uint8_t>(4, 255)));
    // Overlapping inside one pixel, the union's area counts once.
    Coverage inCell = render({square(0, 0, 0.5, 1), square(0.25, 0, 0.75, 1)});
    EXPECT_EQ(inCell.bytes, (std::vector<uint8_t>{191}));
    // A hole drawn the other way round stays empty.
    Coverage ring = render({square(0, 0, 3, 3), square(1, 1, 2, 2, false)});
    EXPECT_EQ(ring.at(1, 1), 0);
    EXPECT_EQ(ring.at(0, 0), 255);
    EXPECT_EQ(ring.at(2, 2), 255);
    // A bow tie: its two lobes wind opposite ways and both fill.
    Coverage bow = render({{{0, 0}, {2, 2}, {2, 0}, {0, 2}}});
    EXPECT_EQ(bow.bytes, (std::vector<uint8_t>(4, 128)));
}

TEST(ScanConverterTest, ContoursThatStartAtTheBottomAndGoUp) {
    // Every row above the first point's is new when it is reached: rows are
    // added at the front of the table many at a time, the ones above the
    // outline staying empty.
    Coverage bar = render({{{0, 3000}, {0, 0}, {2, 0}, {2, 3000}}});
    EXPECT_EQ(bar.err, 0);
    EXPECT_EQ(bar.box[1], 0);
    EXPECT_EQ(bar.box[3], 3000);
    EXPECT_EQ(bar.bytes, (std::vector<uint8_t>(6000, 255)));
    // A band two pixels wide leaning one pixel a row, drawn upwards: every
    // row holds two pixels' worth.
    Coverage band = render({{{0, 2000}, {2000, 0}, {2002, 0}, {2, 2000}}});
    ASSERT_EQ(band.err, 0);
    for (int32_t y = 0; y < 2000; y += 97) {
        int32_t sum = 0;
        for (int32_t x = band.box[0]; x < band.box[2]; ++x) sum += band.at(x, y);
        EXPECT_NEAR(sum, 510, 3) << y;
    }
}

TEST(ScanConverterTest, LongSlantedEdgesWithinOneRow) {
    // A band a quarter pixel high climbing half a pixel over 3,000 pixels:
    // both long edges lie in one row, thousands of pieces and cuts each.
    Coverage band = render({{{0, 0.25}, {3000, 0.75}, {3000, 1}, {0, 0.5}}});
    ASSERT_EQ(band.err, 0);
    ASSERT_EQ(band.box[3] - band.box[1], 1);
    ASSERT_EQ(band.width(), 3000);
    for (int32_t x = 0; x < 3000; ++x) ASSERT_NEAR(band.at(x, 0), 64, 1) << x;
    // Two half-pixel bands crossing each other along the row: together they
    // fill the row at both ends, and where they lie on each other (the
    // middle) their overlap counts once.
    Coverage cross =
        render({{{0, 0}, {3000, 0.5}, {3000, 1}, {0, 0.5}}, {{0, 0.5}, {3000, 0}, {3000, 0.5}, {0, 1}}});
    ASSERT_EQ(cross.err, 0);
    EXPECT_NEAR(cross.at(0, 0), 255, 1);
    EXPECT_NEAR(cross.at(1500, 0), 128, 2);
    EXPECT_NEAR(cross.at(2999, 0), 255, 1);
}

// The nonzero area of every pixel by 512 scanlines a pixel, each cut
// exactly into spans: the reference for outlines of any shape.
std::vector<double> scanlineArea(const std::vector<Contour>& contours, const int32_t box[4]) {
    const int32_t width = box[2] - box[0], height = box[3] - box[1];
    std::vector<double> area(size_t(width) * height, 0.0);
    constexpr int kLines = 512;
    std::vector<std::pair<double, int>> crossings;
    for (int32_t row = 0; row < height; ++row) {
        for (int k = 0; k < kLines; ++k) {
            const double y = box[1] + row + (k + 0.5) / kLines;
            crossings.clear();
            for (const Contour& c : contours) {
                for (size_t i = 0; i < c.size(); ++i) {
                    // The points as the converter gets them, in 16.16.
                    const double x0 = px(c[i].first) / 65536.0, y0 = px(c[i].second) / 65536.0;
                    const auto& q = c[(i + 1) % c.size()];
                    const double x1 = px(q.first) / 65536.0, y1 = px(q.second) / 65536.0;
                    if ((y0 <= y) == (y1 <= y)) continue;
                    crossings.push_back({x0 + (x1 - x0) * (y - y0) / (y1 - y0), y1 > y0 ? 1 : -1});
                }
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                if (winding == 0) continue;
                for (double a = crossings[i].first, b = crossings[i + 1].first; a < b;) {
                    const double cell = std::floor(a), end = std::min(b, cell + 1);
                    area[size_t(row) * width + size_t(cell - box[0])] += (end - a) / kLines;
                    a = end;
                }
            }
        }
    }
    return area;
}

// The largest difference of the rendered coverage from the reference's
// bytes (a failure when above 1, at the first such pixel). The reference
// covers the outline's own pixel bounds as well as the rendered box, and a
// pixel outside the rendered box counts as drawn empty: a render that lost
// part of the outline, or all of it, differs by what it lost.
int differenceFromReference(const std::vector<Contour>& contours, bool accumulate = false) {
    const Coverage got = render(contours, 1, 0, accumulate);
    EXPECT_EQ(got.err, 0);
    if (got.err != 0) return 0;
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    int32_t box[4] = {kHigh, kHigh, kLow, kLow};
    if (!got.bytes.empty()) std::copy(got.box, got.box + 4, box);
    for (const Contour& c : contours) {
        for (const auto& [x, y] : c) {
            const Fixed fx = px(x), fy = px(y);
            box[0] = std::min(box[0], fx >> 16);
            box[1] = std::min(box[1], fy >> 16);
            box[2] = std::max(box[2], int32_t((int64_t(fx) + 0xFFFF) >> 16));
            box[3] = std::max(box[3], int32_t((int64_t(fy) + 0xFFFF) >> 16));
        }
    }
    const std::vector<double> want = scanlineArea(contours, box);
    const int32_t width = box[2] - box[0];
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const int32_t x = box[0] + int32_t(i % width), y = box[1] + int32_t(i / width);
        const bool drawn = x >= got.box[0] && x < got.box[2] && y >= got.box[1] && y < got.box[3];
        const int rendered = drawn ? got.at(x, y) : 0;
        const int expected = coverageByte(uint32_t(std::lround(std::min(want[i], 1.0) * 65536.0)));
        worst = std::max(worst, std::abs(rendered - expected));
        if (std::abs(rendered - expected) > 1) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << rendered << ", reference " << expected;
            break;
        }
    }
    return worst;
}

// A linear congruential sequence: each call answers 0 to range - 1.
struct RandomNumbers {
    uint64_t seed;
    int operator()(int range) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int((seed >> 33) % uint64_t(range));
    }
};

// A star-shaped polygon around a centre from `centre` to `centre` + 4
// pixels on each axis: 3 to 2 + `corners` corners, at radii from `r0` to
// `r0` + `spread` hundredths, on the grid of 1 / `grid` pixel.
Contour randomStar(RandomNumbers& next, int grid, int corners, double centre, double r0, int spread) {
    Contour c;
    const int points = 3 + next(corners);
    const double cx = centre + next(400) / 100.0, cy = centre + next(400) / 100.0;
    for (int i = 0; i < points; ++i) {
        const double angle = 6.283185307179586 * (i + next(80) / 100.0) / points;
        const double r = r0 + next(spread) / 100.0;
        c.push_back({std::round((cx + r * std::cos(angle)) * grid) / grid,
                     std::round((cy + r * std::sin(angle)) * grid) / grid});
    }
    return c;
}

TEST(ScanConverterTest, AnyOutlineMatchesTheScanlineReference) {
    // Random polygons: star-like ones that never cross themselves (one
    // winding sign), and overlapping or self-crossing ones, with corners
    // anywhere, on the 1/64 grid (where areas often fall half way between
    // two steps of the coverage) and on whole and half pixels (edges along
    // grid lines, shared corners, edges on one another).
    RandomNumbers next{0x9E3779B97F4A7C15ull};
    int worst = 0;
    for (int trial = 0; trial < 240; ++trial) {
        const int kind = trial % 3, grid = trial % 4 == 0 ? 2 : trial % 4 == 1 ? 64 : 65536;
        auto coordinate = [&](double v) { return std::round(v * grid) / grid; };
        std::vector<Contour> contours;
        const int count = 1 + next(trial % 6 == 5 ? 3 : 2);
        for (int k = 0; k < count; ++k) {
            Contour c;
            const int points = 3 + next(9);
            const double cx = 3 + next(400) / 100.0, cy = 3 + next(400) / 100.0;
            for (int i = 0; i < points; ++i) {
                double x, y;
                if (kind == 0) { // a star around (cx, cy)
                    const double angle = 6.283185307179586 * (i + next(80) / 100.0) / points;
                    const double r = 0.3 + next(250) / 100.0;
                    x = cx + r * std::cos(angle);
                    y = cy + r * std::sin(angle);
                } else { // anywhere: crossing and overlapping
                    x = 0.5 + next(800) / 100.0;
                    y = 0.5 + next(800) / 100.0;
                }
                c.push_back({coordinate(x), coordinate(y)});
            }
            if (kind == 2 && next(2)) std::reverse(c.begin(), c.end());
            contours.push_back(c);
        }
        SCOPED_TRACE(trial);
        worst = std::max(worst, differenceFromReference(contours));
        if (HasFatalFailure()) return;
    }
    EXPECT_LE(worst, 1);
}

TEST(ScanConverterTest, AccumulatedCoverageOfOutlinesThatDoNotOverlapInAPixel) {
    // Where no pixel holds two layers of one contour or of two (a winding
    // of 0 or one sign throughout each pixel), the accumulated sum is the
    // covered area: the bytes of the exact sum on the half-pixel grid, and
    // within one of the scanline reference anywhere.
    const std::vector<std::vector<Contour>> shapes = {
        {square(1, 1, 3, 3)},
        {square(1.5, 1, 3.5, 3)},
        {square(0.25, 0.25, 6.75, 0.75)},
        {square(0, 0, 3, 3), square(1, 1, 2, 2, false)},  // a hole
        {square(0, 0, 3, 1), square(3, 0, 5, 1)},         // sharing an edge
        {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}},               // a bow tie
        {{{0.5, 0.5}, {9.5, 3}, {4, 7.5}}},               // slanted across rows and columns
        {{{0, 3000}, {0, 0}, {2, 0}, {2, 3000}}},         // taller than accumulated targets
        {{{0, 0.25}, {3000, 0.75}, {3000, 1}, {0, 0.5}}}, // wider than accumulated targets
    };
    for (size_t k = 0; k < shapes.size(); ++k) {
        const Coverage exact = render(shapes[k]), summed = render(shapes[k], 1, 0, true);
        ASSERT_EQ(summed.err, 0) << k;
        EXPECT_EQ(std::vector<int32_t>(summed.box, summed.box + 4),
                  std::vector<int32_t>(exact.box, exact.box + 4))
            << k;
        EXPECT_EQ(summed.bytes, exact.bytes) << "shape " << k;
    }
    // LCD boxes and bytes the same way.
    const Coverage lcd = render({{{6.5, 0}, {10, 0.5}, {8, 2}}}, 2, 0),
                   lcdSummed = render({{{6.5, 0}, {10, 0.5}, {8, 2}}}, 2, 0, true);
    EXPECT_EQ(lcdSummed.box[0], lcd.box[0]);
    EXPECT_EQ(lcdSummed.box[2], lcd.box[2]);
    EXPECT_EQ(lcdSummed.bytes, lcd.bytes);
    // Star-shaped polygons with corners anywhere, on the 1/64 grid and on
    // whole and half pixels.
    RandomNumbers next{0x1F83D9ABFB41BD6Bull};
    int worst = 0;
    for (int trial = 0; trial < 120; ++trial) {
        const int grid = trial % 3 == 0 ? 2 : trial % 3 == 1 ? 64 : 65536;
        Contour c = randomStar(next, grid, 12, 9, 0.3, 800);
        if (next(2)) std::reverse(c.begin(), c.end());
        SCOPED_TRACE(trial);
        worst = std::max(worst, differenceFromReference({c}, true));
        if (HasFatalFailure()) return;
    }
    EXPECT_LE(worst, 1);
}

// A rectangle into a converter through its sink, then its bounds finished.
void addRectangle(ScanConverter& c, double x0, double y0, double x1, double y1) {
    resetScanConverter(&c);
    const Fixed points[4][2] = {{px(x0), px(y0)}, {px(x1), px(y0)}, {px(x1), px(y1)}, {px(x0), px(y1)}};
    OutlineSegment s{0, 0, points[0][0], points[0][1], 0, 0, 0, 0, OutlineMoveTo};
    c.sink.moveTo(&c.sink, &s);
    for (int i = 1; i <= 4; ++i) {
        s = {c.x, c.y, points[i % 4][0], points[i % 4][1], 0, 0, 0, 0, OutlineLineTo};
        c.sink.lineTo(&c.sink, &s);
    }
    finishScanConverter(&c);
}

// The converter's coverage of its box.
std::vector<uint8_t> coverageIn(ScanConverter& c) {
    std::vector<uint8_t> out(coverageArea(&c), 0xEE);
    GlyphBitmap bitmap{};
    bitmap.buffer = out.data();
    bitmap.bufferSize = uint32_t(out.size());
    renderCoverage(&c, &bitmap);
    return out;
}

TEST(ScanConverterTest, AccumulationTakesOnlyBoxesThatHoldTheOutline) {
    CountingAllocator allocator;
    int32_t err = 0;
    ScanConverter c;
    initScanConverter(&c, &allocator, &err);
    c.accumulate = true;
    for (int pass = 0; pass < 2; ++pass) {
        addRectangle(c, 1, 1, 5.5, 3);
        EXPECT_TRUE(coverageIsAccumulated(&c));
        // The second time round the box is the caller's, a pixel short on
        // the left: the exact sum draws it, the left edge's cover carried
        // into the box.
        if (pass == 1) c.left = 2;
        EXPECT_EQ(coverageIsAccumulated(&c), pass == 0);
        const std::vector<uint8_t> out = coverageIn(c);
        ASSERT_EQ(err, 0);
        const std::vector<uint8_t> row = pass == 0 ? std::vector<uint8_t>{255, 255, 255, 255, 128}
                                                   : std::vector<uint8_t>{255, 255, 255, 128};
        std::vector<uint8_t> both = row;
        both.insert(both.end(), row.begin(), row.end());
        EXPECT_EQ(out, both) << pass;
    }
    // The cells are left empty for the next glyph, the cells right of each
    // row's last pixel too: a wider, shorter one after the first draws
    // only itself.
    addRectangle(c, 0, 0, 6, 0.5);
    ASSERT_TRUE(coverageIsAccumulated(&c));
    EXPECT_EQ(coverageIn(c), std::vector<uint8_t>(6, 128));
    // A contour left open: its first line starts outside the bounds, which
    // hold the lines' ends. The exact sum draws it, both ways asked.
    std::vector<uint8_t> open[2];
    for (int accumulate = 0; accumulate < 2; ++accumulate) {
        c.accumulate = accumulate != 0;
        resetScanConverter(&c);
        const Fixed points[4][2] = {{px(9), px(9)}, {px(1), px(1)}, {px(1), px(3)}, {px(3), px(3)}};
        OutlineSegment s{0, 0, points[0][0], points[0][1], 0, 0, 0, 0, OutlineMoveTo};
        c.sink.moveTo(&c.sink, &s);
        for (int i = 1; i < 4; ++i) {
            s = {c.x, c.y, points[i][0], points[i][1], 0, 0, 0, 0, OutlineLineTo};
            c.sink.lineTo(&c.sink, &s);
        }
        finishScanConverter(&c);
        EXPECT_FALSE(coverageIsAccumulated(&c));
        open[accumulate] = coverageIn(c);
        ASSERT_EQ(err, 0);
    }
    EXPECT_EQ(open[1], open[0]);
    releaseScanConverter(&c);
    EXPECT_EQ(allocator.live, 0);
}

TEST(ScanConverterTest, SimpleRowsGiveTheBytesOfTheOverlappingSum) {
    // A contour drawn twice covers what it covers once, but no row of the
    // pair is simple (the winding inside is 2): the pair takes the banded
    // sum row by row, the single contour the exact one with its replay of
    // the cells that fall half way between two steps. Their bytes are the
    // same, on the 1/64 grid (where half-way cells are common) and anywhere.
    RandomNumbers next{0x2545F4914F6CDD1Dull};
    for (int trial = 0; trial < 300; ++trial) {
        const int grid = trial % 2 == 0 ? 64 : 65536;
        const Contour c = randomStar(next, grid, 24, 16, 0.4, 1500);
        const Coverage once = render({c}), twice = render({c, c});
        ASSERT_EQ(once.err, 0);
        ASSERT_EQ(twice.err, 0);
        ASSERT_EQ(once.bytes, twice.bytes) << "trial " << trial;
    }
}

TEST(ScanConverterTest, AThinSliverAcrossThousandsOfCellsMatchesTheReference) {
    // Two long edges a fraction of a pixel apart climbing three rows over
    // 2,000 pixels, closed by a steep one: rows of thousands of pieces, and
    // on the 1/64 grid many cells whose area falls half way between two
    // steps, which are summed again from the cell's own pieces.
    const std::vector<Contour> sliver = {{{0, 0}, {2000, 3}, {40, 1.5}}, {{0, 0.5}, {1000, 2}, {20, 0.75}}};
    EXPECT_LE(differenceFromReference(sliver), 1);
}

TEST(ScanConverterTest, HorizontalsOnlyAreEmpty) {
    Coverage flat = render({{{0, 1.5}, {5, 1.5}}});
    EXPECT_EQ(flat.err, 0);
    for (uint8_t b : flat.bytes) EXPECT_EQ(b, 0);
}

TEST(ScanConverterTest, LcdBoxAndFilters) {
    Coverage lcd = render({square(6, 0, 10, 1)}, 2, 0);
    EXPECT_EQ(lcd.box[0], 3);
    EXPECT_EQ(lcd.box[2], 12);
    Coverage light = render({square(6, 0, 10, 1)}, 2, 8);
    EXPECT_EQ(light.box[0], 3);
    EXPECT_EQ(light.box[2], 12);

    std::vector<uint8_t> row = {0, 0, 255, 0, 0, 0, 36};
    GlyphBitmap b{};
    b.height = 1;
    b.rowBytes = int32_t(row.size());
    b.buffer = row.data();
    lcdFilterWide(nullptr, &b);
    EXPECT_EQ(row, (std::vector<uint8_t>{7, 78, 85, 78, 8, 11, 12}));
    row = {0, 255, 0, 0, 60};
    b.rowBytes = int32_t(row.size());
    lcdFilterLight(nullptr, &b);
    EXPECT_EQ(row, (std::vector<uint8_t>{85, 85, 85, 20, 20}));
}

TEST(ScanConverterTest, PackToBits) {
    std::vector<uint8_t> rows = {128,           127, 255, 0, 0, 0, 0, 0, 200, 1,
                                 /* row 2 */ 0, 0,   0,   0, 0, 0, 0, 0, 0,   128};
    GlyphBitmap b{};
    b.width = b.rowBytes = 10;
    b.height = 2;
    b.buffer = rows.data();
    packToBits(128, &b);
    EXPECT_EQ(b.rowBytes, 2);
    EXPECT_EQ(rows[0], 0xA0);
    EXPECT_EQ(rows[1], 0x80);
    EXPECT_EQ(rows[2], 0x00);
    EXPECT_EQ(rows[3], 0x40);
}

TEST(ScanConverterTest, ErrorsAreReported) {
    for (bool accumulate : {false, true}) {
        SCOPED_TRACE(accumulate);
        CountingAllocator allocator;
        int32_t err = 0;
        ScanConverter c;
        startConverter(&c, &allocator, &err, accumulate);
        appendGridCrossings(&c, 0, 0, 0x7FFF8000, 5);
        EXPECT_EQ(err, static_cast<int32_t>(FontErrorCode::ScanCoordinateOverflow));
        // Through the sink, kept lines are checked as they come.
        err = 0;
        resetScanConverter(&c);
        OutlineSegment far{0, 0, 0, 0, 0, 0, 0, 0, OutlineMoveTo};
        c.sink.moveTo(&c.sink, &far);
        far = {0, 0, 0x7FFF8000, 5, 0, 0, 0, 0, OutlineLineTo};
        c.sink.lineTo(&c.sink, &far);
        EXPECT_EQ(err, static_cast<int32_t>(FontErrorCode::ScanCoordinateOverflow));
        err = 0;
        resetScanConverter(&c);
        OutlineSegment s{0, 0, px(0), px(0), 0, 0, 0, 0, OutlineMoveTo};
        c.sink.moveTo(&c.sink, &s);
        s = {0, 0, px(4), px(4), 0, 0, 0, 0, OutlineLineTo};
        c.sink.lineTo(&c.sink, &s);
        s = {0, 0, px(0), px(4), 0, 0, 0, 0, OutlineLineTo};
        c.sink.lineTo(&c.sink, &s);
        s = {0, 0, px(0), px(0), 0, 0, 0, 0, OutlineLineTo};
        c.sink.lineTo(&c.sink, &s);
        finishScanConverter(&c);
        uint8_t small[4];
        GlyphBitmap b{};
        b.buffer = small;
        b.bufferSize = sizeof small;
        renderCoverage(&c, &b);
        EXPECT_EQ(err, static_cast<int32_t>(FontErrorCode::ScanBitmapTooSmall));
        releaseScanConverter(&c);
        EXPECT_EQ(allocator.live, 0);
    }
}

// Glyph outlines are flattened once (the stream sink's outline type 3, at
// FreeType's 1/64 pixel) and that polygon goes to both rasterizers, so the
// comparison is of the coverage alone.
struct OracleRender {
    int maxDifference = 0;
    long pixels = 0;
    // FreeType's nonzero fill sums the windings of a cell and clamps, which
    // is not the covered area where contours overlap inside a cell; such
    // glyphs are counted apart.
    bool overlapping = false;
    // The accumulated sum's largest difference, overlapping or not.
    int summedDifference = 0;
};

using Polygon = std::vector<std::vector<std::pair<Fixed, Fixed>>>;

Polygon polygonOf(const GlyphOutline& o) {
    Polygon out;
    for (uint32_t i = 0; i + 2 < o.wordCount + 1 && i < o.wordCount; i += 3) {
        // Rounded to 1/64 pixel, the precision FreeType takes.
        Fixed x = static_cast<Fixed>((int64_t(int32_t(o.buffer[i + 1])) + 0x200) & ~int64_t(0x3FF));
        Fixed y = static_cast<Fixed>((int64_t(int32_t(o.buffer[i + 2])) + 0x200) & ~int64_t(0x3FF));
        if (o.buffer[i] == OutlineMoveTo) out.emplace_back();
        if (!out.empty()) out.back().push_back({x, y});
    }
    return out;
}

std::vector<uint8_t> coverageOf(const Polygon& polygon, const int32_t box[4], bool accumulate = false) {
    CountingAllocator allocator;
    int32_t err = 0;
    ScanConverter c;
    startConverter(&c, &allocator, &err, accumulate);
    for (const auto& contour : polygon) {
        OutlineSegment s{c.x, c.y, contour[0].first, contour[0].second, 0, 0, 0, 0, OutlineMoveTo};
        c.sink.moveTo(&c.sink, &s);
        for (size_t i = 1; i <= contour.size(); ++i) {
            const auto& p = contour[i % contour.size()];
            s = {c.x, c.y, p.first, p.second, 0, 0, 0, 0, OutlineLineTo};
            c.sink.lineTo(&c.sink, &s);
        }
    }
    finishScanConverter(&c);
    // Rendered into the caller's box.
    c.left = box[0];
    c.top = box[1];
    c.right = box[2];
    c.bottom = box[3];
    std::vector<uint8_t> out(coverageArea(&c));
    GlyphBitmap bitmap{};
    bitmap.buffer = out.data();
    bitmap.bufferSize = uint32_t(out.size());
    renderCoverage(&c, &bitmap);
    releaseScanConverter(&c);
    return out;
}

// Whether the contours, each taken with the sign of its orientation, add
// up to more than the union somewhere: some cell is covered twice.
bool contoursOverlap(const Polygon& polygon, const int32_t box[4], const std::vector<uint8_t>& whole) {
    std::vector<int> sum(whole.size(), 0);
    for (const auto& contour : polygon) {
        double area = 0;
        for (size_t i = 0; i < contour.size(); ++i) {
            const auto& a = contour[i];
            const auto& b = contour[(i + 1) % contour.size()];
            area += double(a.first) * b.second - double(b.first) * a.second;
        }
        std::vector<uint8_t> one = coverageOf({contour}, box);
        for (size_t i = 0; i < one.size(); ++i) sum[i] += area >= 0 ? one[i] : -one[i];
    }
    for (size_t i = 0; i < sum.size(); ++i) {
        if (std::abs(std::abs(sum[i]) - int(whole[i])) > 3) return true;
    }
    return false;
}

void renderAgainstFreeType(FT_Library library, const Polygon& polygon, OracleRender* result) {
    CountingAllocator allocator;
    int32_t err = 0;
    ScanConverter c;
    startConverter(&c, &allocator, &err, false);
    int points = 0;
    for (const auto& contour : polygon) {
        OutlineSegment s{c.x, c.y, contour[0].first, contour[0].second, 0, 0, 0, 0, OutlineMoveTo};
        c.sink.moveTo(&c.sink, &s);
        for (size_t i = 1; i <= contour.size(); ++i) {
            const auto& p = contour[i % contour.size()];
            s = {c.x, c.y, p.first, p.second, 0, 0, 0, 0, OutlineLineTo};
            c.sink.lineTo(&c.sink, &s);
        }
        points += int(contour.size());
    }
    finishScanConverter(&c);
    int32_t box[4];
    coverageBox(&c, 1, 0, box);
    int32_t width = box[2] - box[0], height = box[3] - box[1];
    std::vector<uint8_t> ours(coverageArea(&c));
    GlyphBitmap bitmap{};
    bitmap.buffer = ours.data();
    bitmap.bufferSize = uint32_t(ours.size());
    renderCoverage(&c, &bitmap);
    releaseScanConverter(&c);
    ASSERT_EQ(err, 0);
    if (width <= 0 || height <= 0) return;
    // The same polygon for FreeType, y up, moved so that the box is its bitmap.
    FT_Outline outline;
    ASSERT_EQ(FT_Outline_New(library, FT_UInt(points), FT_Int(polygon.size()), &outline), 0);
    int at = 0;
    for (size_t k = 0; k < polygon.size(); ++k) {
        for (const auto& p : polygon[k]) {
            outline.points[at] = {(p.first >> 10) - box[0] * 64, box[3] * 64 - (p.second >> 10)};
            outline.tags[at++] = FT_CURVE_TAG_ON;
        }
        outline.contours[k] = short(at - 1);
    }
    std::vector<uint8_t> theirs(size_t(width) * height, 0);
    FT_Bitmap target{};
    target.rows = unsigned(height);
    target.width = unsigned(width);
    target.pitch = width;
    target.buffer = theirs.data();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(library, &outline, &target), 0);
    FT_Outline_Done(library, &outline);
    result->overlapping = contoursOverlap(polygon, box, ours);
    const std::vector<uint8_t> summed = coverageOf(polygon, box, true);
    for (size_t i = 0; i < ours.size(); ++i) {
        result->maxDifference = std::max(result->maxDifference, std::abs(int(ours[i]) - int(theirs[i])));
        result->summedDifference =
            std::max(result->summedDifference, std::abs(int(summed[i]) - int(theirs[i])));
    }
    result->pixels += long(ours.size());
}

// FreeType's unhinted TrueType outline into the stream sink, y down. The
// stream sink does not use the area word, so it carries the current point
// (the start of the next segment) between the callbacks.
void decomposeInto(FT_Outline* outline, OutlineSink* sink) {
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<OutlineSink*>(user);
        OutlineSegment seg{0, 0, Fixed(to->x * 1024), Fixed(-to->y * 1024), 0, 0, 0, 0, OutlineMoveTo};
        s->moveTo(s, &seg);
        s->bounds.area =
            (int64_t(seg.x1) << 32) | uint32_t(seg.y1); // the current point, for the next segment
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<OutlineSink*>(user);
        Fixed x0 = Fixed(s->bounds.area >> 32), y0 = Fixed(uint32_t(s->bounds.area));
        OutlineSegment seg{x0, y0, Fixed(to->x * 1024), Fixed(-to->y * 1024), 0, 0, 0, 0, OutlineLineTo};
        s->lineTo(s, &seg);
        s->bounds.area = (int64_t(seg.x1) << 32) | uint32_t(seg.y1);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* s = static_cast<OutlineSink*>(user);
        Fixed x0 = Fixed(s->bounds.area >> 32), y0 = Fixed(uint32_t(s->bounds.area));
        OutlineSegment seg{x0,
                           y0,
                           Fixed(control->x * 1024),
                           Fixed(-control->y * 1024),
                           Fixed(to->x * 1024),
                           Fixed(-to->y * 1024),
                           0,
                           0,
                           OutlineQuadTo};
        s->quadTo(s, &seg);
        s->bounds.area = (int64_t(seg.x2) << 32) | uint32_t(seg.y2);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* s = static_cast<OutlineSink*>(user);
        Fixed x0 = Fixed(s->bounds.area >> 32), y0 = Fixed(uint32_t(s->bounds.area));
        OutlineSegment seg{x0,
                           y0,
                           Fixed(c1->x * 1024),
                           Fixed(-c1->y * 1024),
                           Fixed(c2->x * 1024),
                           Fixed(-c2->y * 1024),
                           Fixed(to->x * 1024),
                           Fixed(-to->y * 1024),
                           OutlineCubicTo};
        s->cubicTo(s, &seg);
        s->bounds.area = (int64_t(seg.x3) << 32) | uint32_t(seg.y3);
        return 0;
    };
    FT_Outline_Decompose(outline, &funcs, sink);
}

TEST(ScanConverterOracleTest, DejaVuSansAgreesWithFreeTypeGrey) {
    InstalledFont font = findInstalledFont("DejaVu Sans", "fonts-dejavu-core");
    ASSERT_FALSE(font.path.empty());
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, font.path.c_str(), font.index, &face), 0);
    CountingAllocator allocator;
    int32_t err = 0;
    OutlineSink sink;
    initStreamSink(&sink, &allocator, &err);
    OracleRender result;
    long worstGlyph = -1;
    int worst = 0, overlapping = 0, worstSummed = 0;
    long worstSummedGlyph = -1;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        int size = 9 + int(g * 7 % 40);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_Outline_Translate(&face->glyph->outline, 19 + (g % 5) * 7, 41 - (g % 3) * 11);
        GlyphOutline outline{};
        beginStreamSink(&sink, &outline, 3);
        decomposeInto(&face->glyph->outline, &sink);
        finishStreamSink(&sink, &allocator, &outline);
        ASSERT_EQ(err, 0);
        OracleRender one;
        renderAgainstFreeType(library, polygonOf(outline), &one);
        fontFree(&allocator, outline.buffer);
        result.pixels += one.pixels;
        overlapping += one.overlapping;
        if (!one.overlapping && one.maxDifference > worst) worst = one.maxDifference, worstGlyph = long(g);
        if (one.summedDifference > worstSummed)
            worstSummed = one.summedDifference, worstSummedGlyph = long(g);
    }
    releaseStreamSink(&sink);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_GT(result.pixels, 100000);
    // FreeType keeps vertices to 1/256 pixel and rounds its cell areas: 2 of 255.
    EXPECT_LE(worst, 2) << "glyph " << worstGlyph;
    EXPECT_LT(overlapping, 200) << "glyphs with overlapping contours";
    // The accumulated sum clamps the windings' sum as FreeType does, over
    // every glyph.
    EXPECT_LE(worstSummed, 2) << "glyph " << worstSummedGlyph;
}

TEST(ScanConverterOracleTest, FreeSansCffAgreesWithFreeTypeGrey) {
    std::string path = commandOutput("fc-match -f '%{file}' 'FreeSans:fontformat=CFF'");
    std::vector<uint8_t> bytes = readFileBytes(path);
    ASSERT_FALSE(bytes.empty()) << "FreeSans (fonts-freefont-otf) is not installed";
    CountingAllocator allocator;
    int32_t err = 0;
    FontSource* source =
        createMemoryFontSource(&allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
    FontFace* face = openFontFace(&allocator, &err, source, 0);
    ASSERT_NE(face, nullptr);
    CffCursor cursor{faceCffTable(face), &err, 0};
    CffFont* font = openCffFont(&allocator, &err, &cursor);
    ASSERT_NE(font, nullptr);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    OutlineSink sink;
    initStreamSink(&sink, &allocator, &err);
    OracleRender result;
    int worst = 0, overlapping = 0, worstSummed = 0;
    long worstSummedGlyph = -1;
    long worstGlyph = -1;
    for (uint32_t g = 0; g < cffGlyphCount(font); ++g) {
        int size = 9 + int(g * 11 % 40);
        Fixed scale = fixedDiv(size * kFixedOne, 1000 * kFixedOne);
        // y down through a negative y scale; a fractional origin.
        CffGlyphTransform t{
            scale, 0, -scale, kFixedOne, 0, px(20.3 + (g % 4) * 0.25), px(60.6 - (g % 3) * 0.3), 0, 0, 0, 0};
        GlyphOutline outline{};
        beginStreamSink(&sink, &outline, 3);
        Fixed advance[2];
        cffGlyphAdvance(font, &err, g, &t, &sink, advance);
        finishStreamSink(&sink, &allocator, &outline);
        ASSERT_EQ(err, 0);
        OracleRender one;
        renderAgainstFreeType(library, polygonOf(outline), &one);
        fontFree(&allocator, outline.buffer);
        result.pixels += one.pixels;
        overlapping += one.overlapping;
        if (!one.overlapping && one.maxDifference > worst) worst = one.maxDifference, worstGlyph = long(g);
        if (one.summedDifference > worstSummed)
            worstSummed = one.summedDifference, worstSummedGlyph = long(g);
    }
    releaseStreamSink(&sink);
    FT_Done_FreeType(library);
    destroyCffFont(font);
    destroyFontFace(face);
    destroyFontSource(source);
    EXPECT_GT(result.pixels, 100000);
    // FreeType keeps vertices to 1/256 pixel and rounds its cell areas: 2 of 255.
    EXPECT_LE(worst, 2) << "glyph " << worstGlyph;
    EXPECT_LT(overlapping, 200) << "glyphs with overlapping contours";
    // The accumulated sum clamps the windings' sum as FreeType does, over
    // every glyph.
    EXPECT_LE(worstSummed, 2) << "glyph " << worstSummedGlyph;
}

// The bytes of every bitmap the glyph rasterization benchmark draws (the
// first 2,000 glyphs of DejaVu Sans hinted and of FreeSans hinted and
// darkened, gray at 12, 18 and 24 px), and of the same glyphs in monochrome
// and LCD at 18 px, as one FNV-1a digest per font, mode and size: a change to
// the scan converter or the scalers that moves a single byte or box fails.
// The gray and LCD glyphs are accumulated; each is drawn by the exact sum as
// well, and the two compared.
TEST(ScanConverterOracleTest, BenchmarkGlyphBitmapsKeepTheirBytes) {
    struct Case {
        int font, mode, ppem;
        uint64_t digest;
    };
    const Case cases[] = {
        {0, 1, 12, 0x30481b86f3d0120c}, {0, 1, 18, 0xafaccffdb3be6c44}, {0, 1, 24, 0x38245d4d8074601e},
        {0, 0, 18, 0x86f502ee167bf8dc}, {0, 2, 18, 0x7498ff162d53a46c}, {1, 1, 12, 0xa36f186d77ad67a2},
        {1, 1, 18, 0x288b9e3f57245bce}, {1, 1, 24, 0x069cf7b96e776e18}, {1, 0, 18, 0x0cf203603d6300db},
        {1, 2, 18, 0x89bf21a36d95a146},
    };
    // Over the gray and LCD glyphs, the accumulated sum against the exact
    // one: the largest difference of a byte, the bytes that differ, and the
    // ink (the sum of the bytes) of each.
    struct Apart {
        int worst = 0;
        long pixels = 0, far = 0, ink = 0, exactInk = 0, glyphs = 0;
        std::pair<uint32_t, int> worstGlyph[2] = {{0, 0}, {0, 0}}; // a font's glyph and its difference
    } apart;
    const std::string paths[2] = {commandOutput("fc-match -f '%{file}' 'DejaVu Sans'"),
                                  commandOutput("fc-match -f '%{file}' 'FreeSans:fontformat=CFF'")};
    for (const Case& k : cases) {
        const std::vector<uint8_t> bytes = readFileBytes(paths[k.font]);
        ASSERT_FALSE(bytes.empty()) << paths[k.font];
        CountingAllocator allocator;
        int32_t err = 0;
        FontSource* source =
            createMemoryFontSource(&allocator, &err, bytes.data(), int64_t(bytes.size()), 0, nullptr);
        FontFace* face = source ? openFontFace(&allocator, &err, source, 0) : nullptr;
        GlyphScaler* scaler =
            face ? createGlyphScaler(&allocator, &err, face, &allocator, k.mode, k.font == 0 ? 1 : 3)
                 : nullptr;
        ASSERT_NE(scaler, nullptr) << paths[k.font];
        const Fixed m[6] = {k.ppem << 16, 0, 0, -(k.ppem << 16), 0, 0};
        const uint32_t glyphs = std::min<uint32_t>(scalerGlyphCount(scaler), 2000);
        GlyphBitmap bitmap{};
        uint64_t digest = 0xcbf29ce484222325ull;
        auto add = [&digest](const void* p, size_t n) {
            for (size_t i = 0; i < n; ++i)
                digest = (digest ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001b3ull;
        };
        long drawn = 0;
        const bool accumulated = scaler->converter.accumulate;
        for (uint32_t g = 0; g < glyphs; ++g) {
            int32_t e = 0;
            getGlyphBitmap(scaler, &e, g, m, &bitmap);
            const int32_t head[8] = {e,          bitmap.width, bitmap.height, bitmap.left,
                                     bitmap.top, bitmap.penX,  bitmap.penY,   bitmap.rowBytes};
            add(head, sizeof head);
            const size_t size = size_t(bitmap.rowBytes) * size_t(bitmap.height);
            if (e == 0 && bitmap.buffer) add(bitmap.buffer, size);
            drawn += e == 0 && bitmap.width > 0;
            if (!accumulated || e != 0) continue;
            // The same glyph by the exact sum.
            const std::vector<uint8_t> summed(bitmap.buffer, bitmap.buffer + size);
            scaler->converter.accumulate = false;
            int32_t exactError = 0;
            getGlyphBitmap(scaler, &exactError, g, m, &bitmap);
            scaler->converter.accumulate = true;
            ASSERT_EQ(exactError, 0);
            ASSERT_EQ(head[1], bitmap.width);
            ASSERT_EQ(head[2], bitmap.height);
            ASSERT_EQ(head[3], bitmap.left);
            ASSERT_EQ(head[4], bitmap.top);
            int glyphWorst = 0;
            for (size_t i = 0; i < size; ++i) {
                const int d = int(summed[i]) - int(bitmap.buffer[i]);
                glyphWorst = std::max(glyphWorst, std::abs(d));
                apart.far += std::abs(d) > 1;
                apart.worst = std::max(apart.worst, std::abs(d));
                apart.pixels += d != 0;
                apart.ink += d;
                apart.exactInk += bitmap.buffer[i];
            }
            apart.glyphs += glyphWorst > 1;
            if (glyphWorst > apart.worstGlyph[k.font].second) apart.worstGlyph[k.font] = {g, glyphWorst};
        }
        fontFree(&allocator, bitmap.buffer);
        destroyGlyphScaler(scaler);
        destroyFontFace(face);
        destroyFontSource(source);
        EXPECT_GT(drawn, long(glyphs) * 9 / 10)
            << "font " << k.font << " mode " << k.mode << " at " << k.ppem;
        EXPECT_EQ(digest, k.digest) << "font " << k.font << " mode " << k.mode << " at " << k.ppem
                                    << " px: 0x" << std::hex << digest;
        // Hinted gray and LCD glyphs are accumulated, monochrome ones exact.
        EXPECT_EQ(accumulated, k.mode != 0);
    }
    std::printf(
        "accumulated against exact: largest difference %d, %ld bytes differ, %ld by more than 1 in %ld "
        "bitmaps (the most: DejaVu Sans glyph %u by %d, FreeSans glyph %u by %d), ink %ld against %ld\n",
        apart.worst, apart.pixels, apart.far, apart.glyphs, apart.worstGlyph[0].first,
        apart.worstGlyph[0].second, apart.worstGlyph[1].first, apart.worstGlyph[1].second,
        apart.ink + apart.exactInk, apart.exactInk);
    // The bytes apart by more than one lie where contours overlap inside a
    // pixel (composite glyphs' parts, darkened joins): the accumulated sum
    // clamps the windings' sum there, the exact one takes the union. The
    // rest are the exact sum's crossings, kept to 1/65536 of a pixel. The
    // figures reached: no more may differ.
    EXPECT_GT(apart.exactInk, 280000000);
    EXPECT_LE(apart.worst, 83);
    EXPECT_LE(apart.pixels, 4605);
    EXPECT_LE(apart.far, 2990);
    EXPECT_LE(apart.glyphs, 1334);
    EXPECT_GE(apart.ink, 0);
    EXPECT_LE(apart.ink, 20481); // 0.0072 % of the exact ink
}

} // namespace
} // namespace fonts::test
