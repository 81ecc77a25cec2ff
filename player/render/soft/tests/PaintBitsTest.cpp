#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BandPool.h"
#include "RasterFixture.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ThreadWaits.h"
#include "player/render/soft/raster/AaRow.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintBits.h"

namespace player {
namespace {

WidePixel px(uint32_t argb) {
    return WidePixel::fromArgb(argb);
}

TEST(PaintAaRow, PartialPixelsAverageAndWholeOnesPaintAsSpans) {
    RasterScene scene(4, 1, 4);
    RColor* red = scene.solid(0xFFFF0000);
    scene.context.addShape(scene.edges(RasterScene::rect(2, 0, 10, 4), red, 1), red, nullptr, nullptr);
    paintBits(scene.context);
    EXPECT_EQ(scene.pixel(0, 0), 0x7F7F0000u);
    EXPECT_EQ(scene.pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(scene.pixel(2, 0), 0x7F7F0000u);
    EXPECT_EQ(scene.pixel(3, 0), 0u);
}

TEST(PaintAaRow, PartlyCoveredRowsComposeOntoTheDestination) {
    RasterScene scene(4, 1, 4);
    for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(scene.surface.storageRow(0))[x] = 0xFF0000FF;
    RColor* red = scene.solid(0xFFFF0000);
    scene.context.composite = 1;
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 8, 2), red, 1), red, nullptr, nullptr);
    paintBits(scene.context);
    const WidePixel half{0, 0, 127, 127};
    WidePixel expected = px(0xFF0000FF);
    blendConstantOver(half, &expected, 1);
    EXPECT_EQ(scene.pixel(0, 0), expected.toArgb());
    EXPECT_EQ(scene.pixel(1, 0), expected.toArgb());
    EXPECT_EQ(scene.pixel(2, 0), 0xFF0000FFu);
}

// An edge pixel over a surface that holds pixels: composed onto it when
// painting with compositing and not opaque, else stored as it is.
TEST(PaintAaRow, EdgePixelsComposeOntoTheDestinationUnlessOpaque) {
    for (uint8_t composite : {0, 1}) {
        RasterScene scene(4, 3, 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(scene.surface.storageRow(y))[x] = 0xFF0000FF;
        RColor* red = scene.solid(0xFFFF0000, 0);
        RColor* green = scene.solid(0xFF00FF00, 0);
        scene.context.composite = composite;
        scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 6, 8), red, 1), red, nullptr, nullptr);
        scene.context.addShape(scene.edges(RasterScene::rect(6, 4, 12, 8), green, 1), green, nullptr,
                               nullptr);
        // Two fills of alpha 254 meeting inside pixel (1, 2) sum to alpha
        // 254: one short of opaque, still composed.
        RColor* left = scene.solid(0xFEFF0000, 0);
        RColor* right = scene.solid(0xFEFF0000, 0);
        scene.context.addShape(scene.edges(RasterScene::rect(0, 8, 6, 12), left, 1), left, nullptr, nullptr);
        scene.context.addShape(scene.edges(RasterScene::rect(6, 8, 12, 12), right, 1), right, nullptr,
                               nullptr);
        paintBits(scene.context);
        const WidePixel half{0, 0, 127, 127};
        WidePixel over = px(0xFF0000FF);
        blendConstantOver(half, &over, 1);
        EXPECT_EQ(scene.pixel(0, 0), 0xFFFF0000u);
        EXPECT_EQ(scene.pixel(1, 0), composite ? over.toArgb() : half.toArgb()) << int(composite);
        EXPECT_EQ(scene.pixel(2, 0), 0xFF0000FFu);
        EXPECT_EQ(scene.pixel(1, 1), 0xFF7F7F00u) << int(composite);
        EXPECT_EQ(scene.pixel(2, 1), 0xFF00FF00u);
        const WidePixel almost{0, 0, 254, 254};
        WidePixel almostOver = px(0xFF0000FF);
        blendConstantOver(almost, &almostOver, 1);
        EXPECT_EQ(scene.pixel(1, 2), composite ? almostOver.toArgb() : almost.toArgb()) << int(composite);
    }
}

// Painting without compositing over a surface that holds pixels: a pixel
// where only the edge of a fill clipped away ends is no fill's, summed per
// stack or cut into runs, and keeps what it held.
TEST(PaintAaRow, APixelOnlyAClippedAwayEdgeEndsInKeepsItsColour) {
    std::vector<uint32_t> painted[2];
    for (bool sum : {true, false}) {
        RasterScene scene(8, 1, 4);
        for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(scene.surface.storageRow(0))[x] = 0xFF123456;
        scene.context.sumEdgePixels = uint8_t(sum);
        RColor* mask = scene.solid(0xFF000000);
        mask->setType(RColor::kMask);
        scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 8, 4), mask, 1), mask, RColor::chainEnd(),
                               nullptr);
        RColor* red = scene.solid(0xFFFF0000, 1);
        scene.context.addShape(scene.edges(RasterScene::rect(22, 0, 28, 4), red, 1), red, mask, nullptr);
        paintBits(scene.context);
        for (int x = 0; x < 8; ++x) painted[sum].push_back(scene.pixel(x, 0));
    }
    EXPECT_EQ(painted[1], painted[0]);
    for (int x = 2; x < 8; ++x) EXPECT_EQ(painted[1][x], 0xFF123456u) << "pixel " << x;
}

TEST(PaintAaRow, RunsMeetingInsideAPixelAddIntoIt) {
    RasterScene scene(4, 1, 4);
    RColor* red = scene.solid(0xFFFF0000, 0);
    RColor* green = scene.solid(0xFF00FF00, 0);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 6, 4), red, 1), red, nullptr, nullptr);
    scene.context.addShape(scene.edges(RasterScene::rect(6, 0, 12, 4), green, 1), green, nullptr, nullptr);
    paintBits(scene.context);
    EXPECT_EQ(scene.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(scene.pixel(1, 0), 0xFF7F7F00u);
    EXPECT_EQ(scene.pixel(2, 0), 0xFF00FF00u);
}

// Black and white meeting mid-pixel: factors 8 and 16 average in linear
// light when asked (a lighter grey), factor 4 and the default never do.
TEST(PaintAaRow, LinearLightAveragesOnlyAtFactorsEightAndSixteen) {
    const int linearGrey = int(std::lround(255 * (1.055 * std::pow(0.5, 1 / 2.4) - 0.055)));
    const struct {
        int32_t factor;
        uint8_t linear;
        int grey;
    } cases[] = {{4, 1, 127}, {8, 0, 127}, {8, 1, linearGrey}, {16, 1, linearGrey}};
    for (const auto& c : cases) {
        RasterScene scene(4, 1, c.factor);
        scene.context.linearLight = c.linear;
        RColor* black = scene.solid(0xFF000000, 0);
        RColor* white = scene.solid(0xFFFFFFFF, 0);
        const int32_t f = c.factor;
        scene.context.addShape(scene.edges(RasterScene::rect(0, 0, f + f / 2, f), black, 1), black, nullptr,
                               nullptr);
        scene.context.addShape(scene.edges(RasterScene::rect(f + f / 2, 0, 3 * f, f), white, 1), white,
                               nullptr, nullptr);
        paintBits(scene.context);
        const uint32_t p = scene.pixel(1, 0);
        EXPECT_EQ(p >> 24, 0xFFu) << "factor " << f;
        EXPECT_NEAR(int(p & 0xFF), c.grey, 1) << "factor " << f << " linear " << int(c.linear);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        EXPECT_EQ(scene.pixel(2, 0), 0xFFFFFFFFu) << "factor " << f;
    }
}

TEST(PaintBits, PaintsOnlyThePixelRowsTheEdgesTouch) {
    RasterScene scene(8, 12, 4);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(scene.surface.storageRow(y))[x] = 0x12345678;
    RColor* fill = scene.solid(0xFF000000);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 5, 32, 37), fill, 1), fill, nullptr, nullptr);
    paintBits(scene.context);
    for (int y = 0; y < 12; ++y) EXPECT_EQ(scene.pixel(3, y) != 0x12345678, y >= 1 && y <= 9) << "row " << y;
}

TEST(PaintBits, AlignedVerticalsRunNoSubpixelRows) {
    RasterScene scene(16, 16, 4);
    RColor* fill = scene.solid(0xFF00FF00);
    scene.context.addShape(scene.edges(RasterScene::rect(8, 0, 40, 64), fill, 1), fill, nullptr, nullptr);
    paintBits(scene.context);
    EXPECT_EQ(scene.context.subpixelRowsScanned, 0);
    EXPECT_EQ(scene.pixel(1, 7), 0u);
    EXPECT_EQ(scene.pixel(2, 7), 0xFF00FF00u);
    EXPECT_EQ(scene.pixel(9, 15), 0xFF00FF00u);
    EXPECT_EQ(scene.pixel(10, 15), 0u);
}

TEST(PaintBits, FewEdgeRowsPaintOnTheCallerAndManyInBands) {
    // Upright strips 200 pixel rows tall, two edges each: 40 of them cross
    // 16,000 edge rows, under the threshold of bands; 41 cross 16,400.
    for (auto [strips, banded] : {std::pair{40, false}, std::pair{41, true}}) {
        RasterScene scene(256, 200, 4);
        BandPool pool(scene);
        ASSERT_GE(200 * 4, 8 * cpuCount());
        RColor* fill = scene.solid(0xFF0000FF);
        for (int i = 0; i < strips; ++i)
            scene.context.addShape(scene.edges(RasterScene::rect(i * 24, 0, i * 24 + 12, 800), fill, 1), fill,
                                   nullptr, nullptr);
        paintBits(scene.context);
        EXPECT_EQ(scene.context.bands[0] != nullptr, banded) << strips;
        EXPECT_EQ(scene.pixel(1, 199), 0xFF0000FFu);
        EXPECT_EQ(scene.pixel(4, 0), 0u);
        EXPECT_EQ(scene.pixel((strips - 1) * 6 + 1, 100), 0xFF0000FFu);
    }
    // A whole page of one rectangle has few edge rows: one thread paints it.
    RasterScene page(1024, 768, 4);
    BandPool pool(page);
    RColor* fill = page.solid(0xFF00FF00);
    page.context.addShape(page.edges(RasterScene::rect(0, 0, 4096, 3072), fill, 1), fill, nullptr, nullptr);
    paintBits(page.context);
    EXPECT_EQ(page.context.bands[0], nullptr);
    EXPECT_EQ(page.pixel(1023, 767), 0xFF00FF00u);
}

TEST(PaintBits, ThreeBandsShareOneHundredRows) {
    RasterScene scene(8, 100, 4);
    BandPool pool(scene);
    RColor* fill = scene.solid(0xFF0000FF);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 32, 400), fill, 1), fill, nullptr, nullptr);
    scene.context.forcedBands = 3;
    paintBits(scene.context);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(scene.context.bands[i], nullptr);
        EXPECT_EQ(scene.context.bands[i]->bandStart, 100 * i);
        EXPECT_EQ(scene.context.bands[i]->bandEnd, 100 * (i + 1));
    }
    EXPECT_EQ(scene.context.bands[3], nullptr);
    for (int y = 0; y < 100; ++y) EXPECT_EQ(scene.pixel(5, y), 0xFF0000FFu) << y;
}

// Random scenes of opaque and translucent paths at factors 1, 4 and 16,
// painted with 1 to 15 forced bands and on one thread.
TEST(PaintBits, BandedPaintsEqualOneThreadOnEveryScene) {
    constexpr int32_t kSize = 64;
    std::mt19937 rng(23);
    for (int32_t aa : {1, 4, 16}) {
        for (int scene = 0; scene < 3; ++scene) {
            struct Shape {
                std::vector<SCURVE> segments;
                uint32_t colour;
                uint8_t rule;
            };
            std::vector<Shape> shapes;
            for (int k = 0; k < 5; ++k) {
                Shape s;
                std::uniform_int_distribution<int32_t> coord(0, kSize * aa);
                std::vector<SPOINT> pts;
                for (int i = 0; i < 5; ++i) pts.push_back({coord(rng), coord(rng)});
                for (size_t i = 0; i < pts.size(); ++i) {
                    SCURVE c;
                    if (i % 2)
                        c.set(pts[i], {coord(rng), coord(rng)}, pts[(i + 1) % pts.size()]);
                    else
                        c.setLine(pts[i], pts[(i + 1) % pts.size()]);
                    s.segments.push_back(c);
                }
                const uint32_t alpha = k % 2 ? 255 : 40 + rng() % 200;
                s.colour = alpha << 24 | (rng() & 0xFFFFFF);
                s.rule = k % 3 == 0 ? REdge::kRuleEvenOdd : REdge::kRuleWinding;
                shapes.push_back(s);
            }
            auto paint = [&](int32_t bands) {
                RasterScene sc(kSize, kSize, aa);
                BandPool pool(sc);
                sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
                for (const Shape& s : shapes) {
                    RColor* f = sc.solid(s.colour);
                    sc.context.addShape(sc.edges(s.segments, f, s.rule), f, nullptr, nullptr);
                }
                sc.context.forcedBands = bands;
                paintBits(sc.context);
                return sc.pixels(kSize, kSize);
            };
            const std::vector<uint32_t> one = paint(0);
            for (int32_t bands : {1, 2, 3, 7, 15}) {
                const std::vector<uint32_t> banded = paint(bands);
                EXPECT_EQ(pixelsDiffer(banded, one, kSize), "") << "factor " << aa << " bands " << bands;
            }
        }
    }
}

// Winding shapes added in order over a white background, for scenes painted
// whole and in parts.
struct WindingScene {
    RasterScene& sc;
    uint16_t order = 0;

    WindingScene(RasterScene& scene, const SRECT* clip, int32_t aa, bool transparent = false) : sc(scene) {
        sc.context.setup(&sc.surface, clip, aa);
        sc.context.reset();
        sc.context.setBackground(0xFFFFFF, transparent, nullptr, 0);
    }
    void add(RColor* f, const std::vector<SCURVE>& path, const LayerRecord* group = nullptr) {
        f->orderKey = order++;
        sc.context.addShape(sc.edges(path, f, REdge::kRuleWinding), f, nullptr, group);
    }
    // A linear gradient of two stops, placed by inverse.
    RColor* gradient(uint32_t from, uint32_t to, const MATRIX& inverse) {
        sc.fills.push_back(std::make_unique<RColor>());
        RColor* ramp = sc.fills.back().get();
        GradientRecord record;
        record.count = 2;
        record.colors[0] = from;
        record.colors[1] = to;
        record.ratios[1] = 255;
        ramp->setGradient(nullptr, true, 0, 0, MATRIX(), record);
        ramp->gradient()->inverse = inverse;
        ramp->setup(&sc.context);
        return ramp;
    }
    // A group of one level of the given blend kind.
    static LayerRecord group(uint8_t kind) {
        LayerRecord g;
        g.depth = 1;
        g.ids[0] = 1;
        g.kinds[0] = kind;
        return g;
    }
};

// Five random points joined by lines and curves (every other one), within
// coord's range.
std::vector<SCURVE> randomPath(std::mt19937& r, std::uniform_int_distribution<int32_t>& coord) {
    std::vector<SCURVE> segments;
    std::vector<SPOINT> pts;
    for (int i = 0; i < 5; ++i) pts.push_back({coord(r), coord(r)});
    for (size_t i = 0; i < pts.size(); ++i) {
        SCURVE c;
        if (i % 2)
            c.set(pts[i], {coord(r), coord(r)}, pts[(i + 1) % pts.size()]);
        else
            c.setLine(pts[i], pts[(i + 1) % pts.size()]);
        segments.push_back(c);
    }
    return segments;
}

// A random colour, opaque or of alpha 40-239.
uint32_t randomColour(std::mt19937& r, bool opaque) {
    return (opaque ? 0xFFu : 40 + r() % 200) << 24 | (r() & 0xFFFFFF);
}

// A mask of path: the shapes it clips show only inside it.
RColor* addMask(RasterScene& sc, const std::vector<SCURVE>& path, uint8_t rule) {
    RColor* mask = sc.solid(0xFF000000);
    mask->setType(RColor::kMask);
    sc.context.addShape(sc.edges(path, mask, rule), mask, RColor::chainEnd(), nullptr);
    return mask;
}

// One shape of two fills, a's edges and then b's.
void addTwoFills(RasterScene& sc, RColor* a, const std::vector<SCURVE>& pathA, RColor* b,
                 const std::vector<SCURVE>& pathB, uint8_t rule) {
    REdge* edges = sc.edges(pathA, a, rule);
    REdge* tail = edges;
    while (tail && tail->next) tail = tail->next;
    REdge* more = sc.edges(pathB, b, rule);
    if (tail) tail->next = more;
    sc.lists.pop_back();
    a->next = b;
    sc.context.addShape(edges ? edges : more, a, nullptr, nullptr);
}

// Paints a scene into whole, and again in parts, each part a paint clipped
// to its rectangle; answers the pixels that differ (the first few reported).
template <typename Paint>
int32_t wholeAgainstParts(Paint&& paint, RasterScene& whole, const std::vector<SRECT>& parts, int32_t width,
                          int32_t height, int32_t aa) {
    paint(nullptr, whole);
    RasterScene pieces(width, height, aa);
    for (const SRECT& part : parts) paint(&part, pieces);
    int32_t differ = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (whole.pixel(x, y) != pieces.pixel(x, y) && differ++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << whole.pixel(x, y)
                              << " in parts " << pieces.pixel(x, y);
    return differ;
}

// Fill stacks and the colours composed for them are kept from pixel row to
// pixel row of a paint, and dropped once a paint has made many: a scene
// painted at once equals it painted one pixel row at a time, each row a
// paint of its own. The scene: a translucent gradient changing down the
// rows, 160 one-row translucent strips crossed by 24 translucent columns (far
// more stacks than a paint keeps), a translucent multiply group.
TEST(PaintBits, RowsPaintedTogetherEqualRowsPaintedAlone) {
    constexpr int32_t kWidth = 96, kHeight = 180, kAa = 4;
    auto paint = [&](const SRECT* clip, RasterScene& sc) {
        WindingScene scene(sc, clip, kAa);
        // Along the rows: u follows y.
        RColor* ramp =
            scene.gradient(0x80FF0000, 0xC00000FF, MATRIX::fixed(0, 1 << 24, 1 << 24, 0, -4194304, -4194304));
        scene.add(ramp, RasterScene::rect(3, 2, kWidth * kAa - 5, kHeight * kAa - 3));
        for (int32_t y = 0; y < 160; ++y) {
            RColor* strip = sc.solid(0x30000000u | uint32_t(y * 0x010305));
            scene.add(strip, RasterScene::rect(1, (10 + y) * kAa + 1, kWidth * kAa - 2, (11 + y) * kAa + 2));
        }
        for (int32_t x = 0; x < 24; ++x) {
            RColor* column = sc.solid(0x50008000u | uint32_t(x * 9));
            scene.add(column, RasterScene::rect(x * 4 * kAa + 2, 0, x * 4 * kAa + 9, kHeight * kAa - 7));
        }
        const LayerRecord multiply = WindingScene::group(3);
        scene.add(sc.solid(0x9060A0F0), RasterScene::polygon({{20, 30}, {300, 90}, {120, 600}}), &multiply);
        paintBits(sc.context);
    };
    std::vector<SRECT> rows;
    for (int32_t y = 0; y < kHeight; ++y) rows.push_back({0, kWidth, y, y + 1});
    RasterScene whole(kWidth, kHeight, kAa);
    EXPECT_EQ(wholeAgainstParts(paint, whole, rows, kWidth, kHeight, kAa), 0);
    // Where only the gradient covers (above the strips, between columns),
    // each row has a colour of its own.
    for (int32_t y = 2; y < 10; ++y) EXPECT_NE(whole.pixel(51, y), whole.pixel(51, y - 1)) << y;
}

// Spans are cut at the clip's left and right: a scene painted at once equals
// it painted in columns, each a paint clipped to its own, with edges and
// curves crossing the columns' sides (and lying outside the surface), a
// translucent gradient, translucent solids, an opaque one, a screen group.
TEST(PaintBits, ColumnsPaintedAloneEqualTheWhole) {
    constexpr int32_t kWidth = 90, kHeight = 40, kAa = 4, kColumn = 7;
    auto paint = [&](const SRECT* clip, RasterScene& sc) {
        WindingScene scene(sc, clip, kAa);
        RColor* ramp =
            scene.gradient(0x9000FF00, 0xE0FF00FF, MATRIX::fixed(1 << 23, 0, 0, 1 << 23, -4194304, -4194304));
        scene.add(ramp, RasterScene::polygon({{-40, 5}, {kWidth * kAa + 30, 19}, {200, kHeight * kAa - 9}}));
        scene.add(sc.solid(0x60FF0000), RasterScene::polygon({{5, 150}, {131, 3}, {357, 141}, {250, 60}}));
        scene.add(sc.solid(0xFF2040C0), RasterScene::polygon({{61, 40}, {97, 37}, {90, 111}}));
        SCURVE curve, back;
        curve.set({30, 10}, {400, 90}, {17, 150});
        back.setLine({17, 150}, {30, 10});
        scene.add(sc.solid(0x403080A0), {curve, back});
        const LayerRecord screen = WindingScene::group(4);
        scene.add(sc.solid(0xA0F0A060), RasterScene::polygon({{170, 20}, {345, 70}, {180, 130}}), &screen);
        paintBits(sc.context);
    };
    std::vector<SRECT> columns;
    for (int32_t x = 0; x < kWidth; x += kColumn)
        columns.push_back({x, std::min(x + kColumn, kWidth), 0, kHeight});
    RasterScene whole(kWidth, kHeight, kAa);
    EXPECT_EQ(wholeAgainstParts(paint, whole, columns, kWidth, kHeight, kAa), 0);
    int32_t shaded = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) shaded += whole.pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(shaded, kWidth * kHeight / 3);
}

// An edge pixel of at most two stacks is summed per stack rather than cut
// into runs, where every run there would compose its stacks one way; the
// result must be the runs' to the byte. The scenes mix at edges: stacks
// over an opaque background and over a transparent one, a translucent
// solid's edge across a multiply group's and a screen group's, an opaque
// gradient's across translucent solids, thin slivers (rows ending twice in
// a pixel), three shapes meeting in one pixel, and rows where nothing shows.
TEST(PaintBits, EdgePixelsSummedPerStackEqualTheirRuns) {
    constexpr int32_t kWidth = 64, kHeight = 48;
    for (int32_t aa : {4, 16}) {
        for (bool transparent : {false, true}) {
            auto paint = [&](bool sum, RasterScene& sc) {
                WindingScene scene(sc, nullptr, aa, transparent);
                sc.context.sumEdgePixels = uint8_t(sum);
                const int32_t k = aa;
                RColor* ramp = scene.gradient(0xFF20A040, 0xFFF0F000,
                                              MATRIX::fixed(1 << 22, 0, 0, 1 << 22, -4194304, -4194304));
                scene.add(ramp, RasterScene::polygon({{3 * k, 2 * k}, {40 * k, 5 * k}, {20 * k, 30 * k}}));
                scene.add(sc.solid(0x70C02010),
                          RasterScene::polygon({{10 * k + 1, 1}, {60 * k, 20 * k + 3}, {5 * k, 44 * k - 1}}));
                const LayerRecord multiply = WindingScene::group(3);
                scene.add(sc.solid(0x9060A0F0),
                          RasterScene::polygon({{30 * k, 10 * k}, {62 * k - 3, 40 * k}, {25 * k, 46 * k}}),
                          &multiply);
                const LayerRecord screen = WindingScene::group(4);
                scene.add(sc.solid(0xA0F0A060),
                          RasterScene::polygon({{2 * k, 30 * k}, {35 * k + 2, 28 * k}, {12 * k, 47 * k}}),
                          &screen);
                for (int32_t i = 0; i < 6; ++i) {
                    // Slivers narrower than a pixel, slanting across others.
                    const int32_t x = (8 + 9 * i) * k + i;
                    scene.add(sc.solid(i % 2 ? 0xFF3050D0u : 0x5000FFFFu),
                              RasterScene::polygon({{x, 0},
                                                    {x + k / 2 + 1, 0},
                                                    {x + 3 * k, kHeight * k},
                                                    {x + 3 * k - 2, kHeight * k}}));
                }
                paintBits(sc.context);
            };
            RasterScene summed(kWidth, kHeight, aa), cut(kWidth, kHeight, aa);
            paint(true, summed);
            paint(false, cut);
            int32_t differ = 0, shaded = 0;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    shaded += summed.pixel(x, y) != cut.pixel(0, 0);
                    if (summed.pixel(x, y) != cut.pixel(x, y) && differ++ < 5)
                        ADD_FAILURE() << "factor " << aa << (transparent ? " transparent" : " opaque")
                                      << " pixel " << x << "," << y << ": " << std::hex << summed.pixel(x, y)
                                      << " cut " << cut.pixel(x, y);
                }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(shaded, kWidth * kHeight / 2);
        }
    }
}

// Every pixel is the area-weighted sum of the runs that cross it, the runs
// cut at every end of a span of any subpixel row, whether the painter takes
// whole pixels of a run, sums an edge pixel per stack or cuts it into runs.
// The scene: opaque and translucent solids over an opaque background, with
// steep, shallow and sliver edges, ends inside and on pixel sides, three
// shapes meeting in a pixel; factors 4, 8 and 16.
TEST(PaintBits, PixelsAreTheAreaWeightedSumOfTheirRuns) {
    constexpr int32_t kWidth = 40, kHeight = 24;
    for (int32_t aa : {4, 8, 16}) {
        const int32_t s = log2Factor(aa);
        const LayerRecord multiply = WindingScene::group(3), screen = WindingScene::group(4);
        auto build = [&](RasterScene& sc) {
            WindingScene scene(sc, nullptr, aa);
            std::mt19937 rng(uint32_t(7 * aa));
            for (int32_t i = 0; i < 14; ++i) {
                std::vector<SPOINT> points;
                for (int32_t k = 0; k < 4; ++k)
                    points.push_back(
                        {int32_t(rng() % uint32_t(kWidth * aa)), int32_t(rng() % uint32_t(kHeight * aa))});
                const uint32_t alpha = i % 2 ? 0xFF000000u : 0x60000000u + (rng() % 0x60) * 0x01000000u;
                scene.add(sc.solid(alpha | (rng() & 0xFFFFFF)), RasterScene::polygon(points));
            }
            // A shallow sliver, a steep one, a rectangle on pixel sides.
            scene.add(sc.solid(0xFF102030),
                      RasterScene::polygon({{0, 3}, {kWidth * aa, 9 * aa}, {kWidth * aa, 9 * aa + 2}}));
            scene.add(sc.solid(0x80F08010),
                      RasterScene::polygon({{9 * aa, 0}, {9 * aa + 3, 0}, {13 * aa, kHeight * aa}}));
            scene.add(sc.solid(0xFF00C0C0), RasterScene::rect(20 * aa, 4 * aa, 23 * aa, 7 * aa + 1));
            // Groups of solids over the others and each other, with
            // interiors many pixels wide.
            scene.add(sc.solid(0x9060A0F0),
                      RasterScene::polygon({{2 * aa, 2 * aa}, {38 * aa, 6 * aa + 1}, {20 * aa, 22 * aa}}),
                      &multiply);
            scene.add(sc.solid(0xA0F0A060),
                      RasterScene::polygon({{aa, 20 * aa}, {39 * aa, 12 * aa + 3}, {30 * aa, 23 * aa}}),
                      &screen);
            // A gradient in a group, whose runs are not one colour. Only at
            // factor 4: at 8 and 16 a grouped gradient's colour at a pixel
            // and its built row differ by one in places.
            if (aa == 4)
                scene.add(scene.gradient(0xC020A040, 0xFFF0F000,
                                         MATRIX::fixed(1 << 22, 0, 0, 1 << 22, -4194304, -4194304)),
                          RasterScene::rect(24 * aa, 9 * aa, 39 * aa, 15 * aa), &multiply);
        };
        RasterScene painted(kWidth, kHeight, aa), cut(kWidth, kHeight, aa);
        build(painted);
        paintBits(painted.context);
        build(cut);
        std::vector<LaneSum> sums(size_t(kWidth * kHeight));
        cut.convert([&](int32_t y, player::Run* runs) {
            for (player::Run* run = runs; run; run = run->next) {
                if (run->rowsRecorded <= 0) continue;
                for (int32_t x = run->x0; x < run->x1;) {
                    const int32_t pixel = x >> s, end = std::min(run->x1, (pixel + 1) << s);
                    sums[size_t(y * kWidth + pixel)].add(runColour(*run, pixel, y), uint32_t(end - x));
                    x = end;
                }
            }
        });
        int32_t differ = 0, mixed = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t expected = sums[size_t(y * kWidth + x)].shifted(2 * s).toArgb();
                mixed += expected != 0xFFFFFFFFu;
                if (painted.pixel(x, y) != expected && differ++ < 5)
                    ADD_FAILURE() << "factor " << aa << " pixel " << x << "," << y << ": " << std::hex
                                  << painted.pixel(x, y) << " runs " << expected;
            }
        EXPECT_EQ(differ, 0) << "factor " << aa;
        EXPECT_GT(mixed, kWidth * kHeight / 2) << "factor " << aa;
    }
}

// Bands paint what one thread paints on scenes of clipped fills and groups
// too: random opaque and translucent paths, fills clipped by masks, a shape
// of two fills, a multiply group whose shapes' fills share one order key.
TEST(PaintBits, BandedPaintsOfClipsAndGroupsEqualOneThread) {
    constexpr int32_t kSize = 48;
    std::mt19937 rng(41);
    for (int32_t aa : {1, 4}) {
        for (int scene = 0; scene < 4; ++scene) {
            const uint32_t seed = rng();
            auto paint = [&](int32_t bands) {
                std::mt19937 r(seed);
                std::uniform_int_distribution<int32_t> coord(0, kSize * aa);
                auto path = [&] { return randomPath(r, coord); };
                auto colour = [&](bool opaque) { return randomColour(r, opaque); };
                RasterScene sc(kSize, kSize, aa);
                BandPool pool(sc);
                sc.context.forcedBands = bands;
                sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
                LayerRecord group;
                group.depth = 1;
                group.ids[0] = 3;
                group.kinds[0] = 3; // multiply
                RColor* mask = nullptr;
                for (int k = 0; k < 30; ++k) {
                    const uint8_t rule = k % 3 == 0 ? REdge::kRuleEvenOdd : REdge::kRuleWinding;
                    if (k == 6 || k == 18) {
                        mask = addMask(sc, path(), rule);
                        continue;
                    }
                    if (k == 12) {
                        // Two fills of one shape.
                        RColor* a = sc.solid(colour(false), 1);
                        RColor* b = sc.solid(colour(true), 1);
                        const std::vector<SCURVE> first = path();
                        addTwoFills(sc, a, first, b, path(), rule);
                        continue;
                    }
                    RColor* f = sc.solid(colour(k % 4 == 1), 1);
                    RColor* clipper = mask && k % 2 == 1 ? mask : nullptr;
                    sc.context.addShape(sc.edges(path(), f, rule), f, clipper, k % 7 == 4 ? &group : nullptr);
                }
                paintBits(sc.context);
                return sc.pixels(kSize, kSize);
            };
            const std::vector<uint32_t> walked = paint(0);
            for (int32_t bands : {1, 3, 7}) {
                const std::vector<uint32_t> followed = paint(bands);
                EXPECT_EQ(pixelsDiffer(followed, walked, kSize), "")
                    << "factor " << aa << " scene " << scene << " bands " << bands;
            }
        }
    }
}

// A subpixel row whose edges keep the order of the row before takes that
// row's crossings; painted so, every scene equals it crossed edge by edge.
// The scenes: random translucent and opaque curved shapes, even-odd and
// winding, some under masks or in a multiply group, one with two fills;
// rectangles, whose rows keep their order longest; and fans of triangles
// from one apex, whose edges meet at one x (where a row records no span
// between them) and part in the rows below.
TEST(PaintBits, RowsTakingTheCrossingsOfTheRowBeforeEqualRowsCrossedInFull) {
    constexpr int32_t kSize = 48;
    std::mt19937 rng(57);
    for (int32_t aa : {4, 8, 16}) {
        for (int scene = 0; scene < 4; ++scene) {
            const uint32_t seed = rng();
            int64_t replayed = 0, rows = 0;
            auto paint = [&](bool replay, int32_t bands) {
                std::mt19937 r(seed);
                std::uniform_int_distribution<int32_t> coord(0, kSize * aa);
                auto path = [&] { return randomPath(r, coord); };
                auto colour = [&](bool opaque) { return randomColour(r, opaque); };
                RasterScene sc(kSize, kSize, aa);
                BandPool pool(sc);
                sc.context.forcedBands = bands;
                sc.context.replayRows = uint8_t(replay);
                sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
                LayerRecord group = WindingScene::group(3);
                RColor* mask = nullptr;
                for (int k = 0; k < 16; ++k) {
                    const uint8_t rule = k % 3 == 0 ? REdge::kRuleEvenOdd : REdge::kRuleWinding;
                    if (k == 5) {
                        mask = addMask(sc, path(), rule);
                        continue;
                    }
                    if (k == 9) {
                        RColor* a = sc.solid(colour(false), 1);
                        RColor* b = sc.solid(colour(true), 1);
                        const std::vector<SCURVE> first = path();
                        addTwoFills(sc, a, first, b, path(), rule);
                        continue;
                    }
                    std::vector<SCURVE> shape;
                    if (k % 4 == 2) {
                        const int32_t x = coord(r) / 2, y = coord(r) / 2;
                        shape = RasterScene::rect(x, y, x + 1 + coord(r) / 2, y + 1 + coord(r) / 2);
                    } else if (k % 4 == 3) {
                        // A blade of a fan from one apex.
                        const SPOINT apex{kSize * aa / 2 + scene, 3 + scene};
                        const int32_t at = (k / 4) * kSize * aa / 4;
                        shape = RasterScene::polygon(
                            {apex, {at, kSize * aa - 2}, {at + kSize * aa / 5, kSize * aa - 1 - scene}});
                    } else {
                        shape = path();
                    }
                    RColor* f = sc.solid(colour(k % 4 == 1), 1);
                    RColor* clipper = mask && k % 5 == 1 ? mask : nullptr;
                    sc.context.addShape(sc.edges(shape, f, rule), f, clipper, k % 7 == 4 ? &group : nullptr);
                }
                paintBits(sc.context);
                replayed = sc.context.subpixelRowsReplayed;
                rows = sc.context.subpixelRowsScanned;
                for (const RasterContext* band : sc.context.bands)
                    if (band) replayed += band->subpixelRowsReplayed, rows += band->subpixelRowsScanned;
                return sc.pixels(kSize, kSize);
            };
            // On one thread and in bands, which take the switch from
            // the context they paint for.
            for (int32_t bands : {0, 3}) {
                const std::vector<uint32_t> crossed = paint(false, bands);
                EXPECT_EQ(replayed, 0) << "bands " << bands;
                const std::vector<uint32_t> taken = paint(true, bands);
                EXPECT_GT(replayed, rows / 10) << "factor " << aa << " scene " << scene << " bands " << bands;
                EXPECT_EQ(pixelsDiffer(taken, crossed, kSize), "")
                    << "factor " << aa << " scene " << scene << " bands " << bands;
            }
        }
    }
}

// Between the rows where an edge starts or ends, the subpixel rows of a
// pixel row whose edges all stand still (rectangles placed between
// subpixels) are copies of its first: recorded so, every scene equals it
// scanned row by row, on one thread and in bands.
TEST(PaintBits, SubpixelRowsCopiedFromTheFirstEqualRowsScanned) {
    constexpr int32_t kSize = 40;
    std::mt19937 rng(91);
    for (int32_t aa : {2, 4, 8, 16}) {
        for (int scene = 0; scene < 3; ++scene) {
            const uint32_t seed = rng();
            int64_t repeated = 0;
            auto paint = [&](bool replay, int32_t bands) {
                std::mt19937 r(seed);
                std::uniform_int_distribution<int32_t> coord(0, kSize * aa);
                RasterScene sc(kSize, kSize, aa);
                BandPool pool(sc);
                sc.context.forcedBands = bands;
                sc.context.replayRows = uint8_t(replay);
                sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
                RColor* mask = nullptr;
                for (int k = 0; k < 10; ++k) {
                    const int32_t x = coord(r), y = coord(r) / 2;
                    const auto shape =
                        RasterScene::rect(x / 2, y, x / 2 + 1 + coord(r) / 2, y + 1 + coord(r) / 2);
                    if (k == 3) {
                        mask = addMask(sc, shape, REdge::kRuleWinding);
                        continue;
                    }
                    RColor* f = sc.solid(randomColour(r, k % 2 == 0), 1);
                    sc.context.addShape(sc.edges(shape, f, REdge::kRuleWinding), f,
                                        mask && k % 3 == 1 ? mask : nullptr, nullptr);
                }
                paintBits(sc.context);
                repeated = sc.context.subpixelRowsRepeated;
                for (const RasterContext* band : sc.context.bands)
                    if (band) repeated += band->subpixelRowsRepeated;
                return sc.pixels(kSize, kSize);
            };
            for (int32_t bands : {0, 3}) {
                const std::vector<uint32_t> scanned = paint(false, bands);
                EXPECT_EQ(repeated, 0);
                const std::vector<uint32_t> copied = paint(true, bands);
                EXPECT_GT(repeated, 0) << "factor " << aa << " scene " << scene << " bands " << bands;
                EXPECT_EQ(pixelsDiffer(copied, scanned, kSize), "")
                    << "factor " << aa << " scene " << scene << " bands " << bands;
            }
        }
    }
}

TEST(PaintBits, PixelRowsBetweenStandingEdgesTakeThePaintCallsOfTheRowAbove) {
    // Rectangles on pixel boundaries (at factor 4 a third of them a subpixel
    // off, whose rows take the anti-aliased path): opaque and translucent
    // solids and gradients that change down the rows, some clipped by a mask,
    // some in a blending group, starting and ending on many rows. Rows
    // painted with the calls kept for the row above equal rows scanned, on
    // one thread and in bands.
    constexpr int32_t kSize = 48;
    std::mt19937 rng(17);
    for (int32_t aa : {1, 4}) {
        for (int scene = 0; scene < 3; ++scene) {
            const uint32_t seed = rng();
            int64_t repainted = 0;
            auto paint = [&](bool replay, int32_t bands) {
                std::mt19937 r(seed);
                std::uniform_int_distribution<int32_t> coord(0, kSize);
                RasterScene sc(kSize, kSize, aa);
                BandPool pool(sc);
                sc.context.forcedBands = bands;
                sc.context.replayRows = uint8_t(replay);
                WindingScene ws(sc, nullptr, aa);
                const LayerRecord multiply = WindingScene::group(3);
                RColor* mask = nullptr;
                for (int k = 0; k < 14; ++k) {
                    const int32_t x0 = coord(r), y0 = coord(r);
                    const int32_t x1 = x0 + 1 + coord(r) / 2, y1 = y0 + 1 + coord(r) / 2;
                    const int32_t off = aa > 1 && k % 3 == 2 ? 1 : 0;
                    const auto shape = RasterScene::rect(x0 * aa + off, y0 * aa, x1 * aa + off, y1 * aa);
                    if (k == 4) {
                        mask = addMask(sc, shape, REdge::kRuleWinding);
                        continue;
                    }
                    RColor* f = k % 4 == 1
                                    ? ws.gradient(randomColour(r, k % 8 == 1), randomColour(r, true),
                                                  MATRIX::fixed(0, 1 << 24, 1 << 24, 0, -4194304, -4194304))
                                    : sc.solid(randomColour(r, k % 2 == 0));
                    f->orderKey = ws.order++;
                    sc.context.addShape(sc.edges(shape, f, REdge::kRuleWinding), f,
                                        mask && k % 3 == 0 ? mask : nullptr,
                                        k % 5 == 3 ? &multiply : nullptr);
                }
                paintBits(sc.context);
                repainted = sc.context.pixelRowsRepainted;
                for (const RasterContext* band : sc.context.bands)
                    if (band) repainted += band->pixelRowsRepainted;
                return sc.pixels(kSize, kSize);
            };
            for (int32_t bands : {0, 3}) {
                const std::vector<uint32_t> scanned = paint(false, bands);
                EXPECT_EQ(repainted, 0);
                const std::vector<uint32_t> repeated = paint(true, bands);
                EXPECT_GT(repainted, kSize / 4)
                    << "factor " << aa << " scene " << scene << " bands " << bands;
                EXPECT_EQ(pixelsDiffer(repeated, scanned, kSize), "")
                    << "factor " << aa << " scene " << scene << " bands " << bands;
            }
        }
    }
}

// Fills with one order key (shapes of one group, each with its first fill)
// stack in the order they were added, wherever their edges are met first:
// the later shape is on top whether its left edge comes before the earlier
// shape's or after it.
TEST(PaintBits, OfFillsWithOneOrderKeyTheLaterAddedIsOnTop) {
    for (const auto& [redX, blueX] : {std::pair{0, 20}, std::pair{20, 0}}) {
        for (int32_t bands : {0, 3}) {
            RasterScene sc(100, 40, 1);
            BandPool pool(sc);
            sc.context.forcedBands = bands;
            sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
            LayerRecord group;
            group.depth = 1;
            group.ids[0] = 5;
            group.kinds[0] = 3; // multiply
            RColor* red = sc.solid(0xFFFF0000, 1);
            RColor* blue = sc.solid(0xFF0000FF, 1);
            sc.context.addShape(sc.edges(RasterScene::rect(redX, 0, 60, 40), red, 1), red, nullptr, &group);
            sc.context.addShape(sc.edges(RasterScene::rect(blueX, 0, 80, 40), blue, 1), blue, nullptr,
                                &group);
            ASSERT_EQ(red->orderKey, blue->orderKey);
            paintBits(sc.context);
            for (int32_t y : {0, 20, 39}) {
                EXPECT_EQ(sc.pixel(40, y), 0xFF0000FFu) << "red from " << redX << ", bands " << bands;
                EXPECT_EQ(sc.pixel(10, y), redX ? 0xFF0000FFu : 0xFFFF0000u) << "red from " << redX;
            }
        }
    }
}

// A paint of one opaque outline over the opaque background counts each
// pixel's samples inside the outline straight from the crossings: its
// pixels equal the general scan's, byte for byte, for outlines of every
// kind under both rules, at every factor, on one thread and in bands.
// Coordinates of the cases are quarter pixels, scaled to the factor; the
// clip of the last ones cuts the outline.
TEST(CoverageRows, OneOpaqueOutlineOverTheBackgroundEqualsTheGeneralScan) {
    constexpr int32_t kSize = 40;
    using Points = std::vector<SPOINT>;
    struct Case {
        const char* name;
        std::vector<Points> contours;
        bool curved;
        SRECT clip;
    };
    const SRECT whole{0, kSize, 0, kSize};
    // Contours turning with the rectangles of RasterScene::rect, or against.
    auto box = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool reversed = false) {
        return reversed ? Points{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}
                        : Points{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    };
    const std::vector<Case> cases = {
        {"whole pixels", {box(8, 8, 64, 40)}, false, whole},
        {"partial cells", {box(9, 7, 63, 42), box(70, 3, 71, 150)}, false, whole},
        {"a stem thinner than a pixel", {box(21, 4, 22, 140), box(41, 4, 43, 140)}, false, whole},
        {"abutting contours", {box(8, 8, 40, 60), box(40, 8, 90, 60), box(8, 60, 90, 61)}, false, whole},
        {"overlapping contours", {box(8, 8, 60, 60), box(30, 30, 100, 100)}, false, whole},
        {"a hole", {box(10, 10, 120, 120), box(40, 41, 90, 93, true)}, false, whole},
        {"self-touching",
         {Points{{10, 10}, {80, 90}, {80, 10}, {10, 90}},
          Points{{90, 10}, {130, 50}, {90, 90}, {130, 90}, {90, 50}, {130, 10}}},
         false,
         whole},
        {"a ring of curves",
         {Points{{80, 6}, {140, 40}, {80, 150}, {20, 40}}, Points{{80, 30}, {50, 60}, {80, 120}, {110, 60}}},
         true,
         whole},
        {"past every side",
         {box(-40, -20, 200, 30), box(-9, 50, 30, 230), box(150, 60, 300, 90)},
         false,
         whole},
        {"cut by the clip",
         {box(5, 5, 150, 150, false), box(50, 50, 90, 90, true)},
         true,
         SRECT{7, 31, 9, 29}},
    };
    for (int32_t aa : {2, 4, 8, 16}) {
        for (const Case& c : cases) {
            for (uint8_t rule : {REdge::kRuleEvenOdd, REdge::kRuleWinding}) {
                int64_t painted = 0;
                auto paint = [&](bool coverage, int32_t bands) {
                    RasterScene sc(kSize, kSize, aa);
                    std::unique_ptr<BandPool> pool;
                    if (bands) pool = std::make_unique<BandPool>(sc);
                    sc.context.setup(&sc.surface, &c.clip, aa);
                    sc.context.reset();
                    sc.context.forcedBands = bands;
                    sc.context.coverageRows = uint8_t(coverage);
                    sc.context.setBackground(0xF0E8D0, false, nullptr, 0);
                    std::vector<SCURVE> segments;
                    for (const Points& contour : c.contours) {
                        for (size_t i = 0; i < contour.size(); ++i) {
                            const SPOINT a{contour[i].x * aa / 4, contour[i].y * aa / 4};
                            const SPOINT& n = contour[(i + 1) % contour.size()];
                            const SPOINT b{n.x * aa / 4, n.y * aa / 4};
                            SCURVE segment;
                            if (c.curved && i % 2 == 0)
                                segment.set(
                                    a, {(a.x + b.x) / 2 + (b.y - a.y) / 3, (a.y + b.y) / 2 - (b.x - a.x) / 3},
                                    b);
                            else
                                segment.setLine(a, b);
                            segments.push_back(segment);
                        }
                    }
                    RColor* ink = sc.solid(0xFF202830, 1);
                    sc.context.addShape(sc.edges(segments, ink, rule), ink, nullptr, nullptr);
                    paintBits(sc.context);
                    painted = sc.context.coverageRowsPainted;
                    for (const RasterContext* band : sc.context.bands)
                        if (band) painted += band->coverageRowsPainted;
                    return sc.pixels(kSize, kSize);
                };
                // In bands at one factor (a pool of threads for each paint
                // is slow).
                for (int32_t bands : aa == 4 ? std::vector<int32_t>{0, 3} : std::vector<int32_t>{0}) {
                    const std::vector<uint32_t> general = paint(false, bands);
                    EXPECT_EQ(painted, 0);
                    const std::vector<uint32_t> counted = paint(true, bands);
                    EXPECT_GT(painted, 0) << c.name << " factor " << aa << " bands " << bands;
                    EXPECT_EQ(pixelsDiffer(counted, general, kSize), "")
                        << c.name << " rule " << int(rule) << " factor " << aa << " bands " << bands;
                }
            }
        }
    }
    // Random outlines of lines and curves, on one thread.
    std::mt19937 rng(73);
    for (int32_t aa : {4, 16}) {
        for (int trial = 0; trial < 12; ++trial) {
            const uint32_t seed = rng();
            const uint8_t rule = trial % 2 ? REdge::kRuleEvenOdd : REdge::kRuleWinding;
            int64_t painted = 0;
            auto paint = [&](bool coverage) {
                std::mt19937 r(seed);
                std::uniform_int_distribution<int32_t> coord(-aa * 4, (kSize + 4) * aa);
                RasterScene sc(kSize, kSize, aa);
                sc.context.coverageRows = uint8_t(coverage);
                sc.context.setBackground(0xFFFFFF, false, nullptr, 0);
                std::vector<SCURVE> segments;
                for (int k = 0; k < 3; ++k)
                    for (const SCURVE& segment : randomPath(r, coord)) segments.push_back(segment);
                RColor* ink = sc.solid(randomColour(r, true), 1);
                sc.context.addShape(sc.edges(segments, ink, rule), ink, nullptr, nullptr);
                paintBits(sc.context);
                painted = sc.context.coverageRowsPainted;
                return sc.pixels(kSize, kSize);
            };
            const std::vector<uint32_t> general = paint(false);
            const std::vector<uint32_t> counted = paint(true);
            EXPECT_EQ(painted, kSize) << "trial " << trial;
            EXPECT_EQ(pixelsDiffer(counted, general, kSize), "") << "factor " << aa << " trial " << trial;
        }
    }
}

// Every other paint goes through the fill stack: a translucent outline, two
// fills, an outline under a mask or in a group, no background or a
// transparent one, an outline under the background, a second background
// shape, 16-bit rows, and no anti-aliasing.
TEST(CoverageRows, OtherPaintsTakeTheGeneralScan) {
    constexpr int32_t kSize = 16;
    const std::vector<SCURVE> square = RasterScene::rect(5, 5, 37, 29);
    struct Case {
        const char* name;
        int32_t aa, format;
        std::function<void(RasterScene&)> add;
    };
    auto background = [](RasterScene& sc) { sc.context.setBackground(0xFFFFFF, false, nullptr, 0); };
    auto outline = [&](RasterScene& sc, uint32_t argb, RColor* clipper, const LayerRecord* group) {
        RColor* f = sc.solid(argb, 1);
        sc.context.addShape(sc.edges(square, f, REdge::kRuleWinding), f, clipper, group);
        return f;
    };
    const LayerRecord multiply = WindingScene::group(3);
    const std::vector<Case> cases = {
        {"the outline itself", 4, 2,
         [&](RasterScene& sc) { background(sc), outline(sc, 0xFF102030, nullptr, nullptr); }},
        {"translucent", 4, 2,
         [&](RasterScene& sc) { background(sc), outline(sc, 0x80102030, nullptr, nullptr); }},
        {"two fills", 4, 2,
         [&](RasterScene& sc) {
             background(sc);
             outline(sc, 0xFF102030, nullptr, nullptr);
             outline(sc, 0xFF302010, nullptr, nullptr);
         }},
        {"masked", 4, 2,
         [&](RasterScene& sc) {
             background(sc);
             RColor* mask = addMask(sc, RasterScene::rect(0, 0, 20, 20), REdge::kRuleWinding);
             outline(sc, 0xFF102030, mask, nullptr);
         }},
        {"grouped", 4, 2,
         [&](RasterScene& sc) { background(sc), outline(sc, 0xFF102030, nullptr, &multiply); }},
        {"no background", 4, 2, [&](RasterScene& sc) { outline(sc, 0xFF102030, nullptr, nullptr); }},
        {"transparent background", 4, 2,
         [&](RasterScene& sc) {
             sc.context.setBackground(0, true, nullptr, 0);
             outline(sc, 0xFF102030, nullptr, nullptr);
         }},
        {"under the background", 4, 2,
         [&](RasterScene& sc) {
             outline(sc, 0xFF102030, nullptr, nullptr)->orderKey = 0;
             background(sc);
         }},
        {"with a clear rectangle", 4, 2,
         [&](RasterScene& sc) {
             const SRECT hole{1, 3, 1, 3};
             sc.context.setBackground(0xFFFFFF, false, &hole, 1);
             outline(sc, 0xFF102030, nullptr, nullptr);
         }},
        {"16-bit rows", 4, 0,
         [&](RasterScene& sc) { background(sc), outline(sc, 0xFF102030, nullptr, nullptr); }},
        {"one sample a pixel", 1, 2,
         [&](RasterScene& sc) { background(sc), outline(sc, 0xFF102030, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        RasterScene sc(kSize, kSize, c.aa, 13, c.format);
        c.add(sc);
        paintBits(sc.context);
        EXPECT_EQ(sc.context.coverageRowsPainted, &c == &cases[0] ? kSize : 0) << c.name;
    }
}

TEST(RasterContextPaint, ClearsFirstThenComposesLaterPaints) {
    RasterScene scene(8, 8, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) reinterpret_cast<uint32_t*>(scene.surface.storageRow(y))[x] = 0xFFFFFFFF;
    scene.context.clearFirst = 1;
    RColor* glass = scene.solid(0x80800000);
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 4, 4), glass, 1), glass, nullptr, nullptr);
    scene.context.paint();
    EXPECT_EQ(scene.pixel(6, 6), 0u);
    EXPECT_EQ(scene.context.composite, 1);
    EXPECT_EQ(scene.context.paintCount, 1);
    // A first paint that does not compose puts translucent fills over opaque
    // white; the second paint composes onto the first.
    WidePixel first{255, 255, 255, 255};
    blendConstantOver(glass->color, &first, 1);
    EXPECT_EQ(scene.pixel(1, 1), first.toArgb());
    scene.context.addShape(scene.edges(RasterScene::rect(0, 0, 4, 4), glass, 1), glass, nullptr, nullptr);
    scene.context.paint();
    WidePixel twice = first;
    blendConstantOver(glass->color, &twice, 1);
    EXPECT_EQ(scene.pixel(1, 1), twice.toArgb());
}

TEST(SetBackground, OpaqueWithClearRectsAndTransparent) {
    RasterScene scene(8, 8, 1);
    const SRECT hole{2, 4, 2, 4};
    scene.context.setBackground(0x336699, false, &hole, 1);
    paintBits(scene.context);
    EXPECT_EQ(scene.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(scene.pixel(2, 2), 0u);
    EXPECT_EQ(scene.pixel(4, 4), 0xFF336699u);
    scene.context.reset();
    scene.context.setBackground(0, true, &hole, 1);
    EXPECT_EQ(scene.context.backgroundFill->kind, RColor::kClear);
    EXPECT_EQ(scene.context.shapeSequence, 0x10000); // only the background edges
    paintBits(scene.context);
    EXPECT_EQ(scene.pixel(0, 0), 0u);
    scene.context.releaseBackground();
    EXPECT_FALSE(scene.context.backgroundFill->isSetUp());
}

} // namespace
} // namespace player
