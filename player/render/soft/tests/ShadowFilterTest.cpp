#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

struct Scene {
    TestRenderHost host;
    std::unique_ptr<CpuBitmapSurface> make(int32_t w, int32_t h, uint32_t fill = 0, int32_t format = 2) {
        auto s = std::make_unique<CpuBitmapSurface>(&host, w, h, format);
        const SRECT all{0, w, 0, h};
        s->fillRect(&all, fill);
        return s;
    }
    // A 20 × 20 source with an opaque square at 5..15.
    std::unique_ptr<CpuBitmapSurface> square(uint32_t colour = 0xFFFFFFFF) {
        auto s = make(20, 20);
        const SRECT r{5, 15, 5, 15};
        s->fillRect(&r, colour);
        return s;
    }
    static uint32_t at(CpuBitmapSurface& s, int32_t x, int32_t y) {
        SurfaceLock lock(s);
        uint32_t v;
        std::memcpy(&v, s.pixels() + y * s.rowBytes() + x * 4, 4);
        return v;
    }
    // Runs filter over the whole source into a new surface of the output's
    // size; grow receives how far the output extends left and up.
    std::unique_ptr<CpuBitmapSurface> run(ShadowFilterCore& filter, CpuBitmapSurface& source,
                                          SPOINT* grow = nullptr, int32_t* result = nullptr) {
        const SRECT bounds{0, source.width(), 0, source.height()};
        SRECT out;
        filter.generateRect(bounds, bounds, out, 1, FilterScale{});
        auto destination = make(out.xmax - out.xmin, out.ymax - out.ymin, 0x55555555);
        const int32_t r = filter.apply(&source, bounds, destination.get(), out, bounds, FilterScale{});
        if (result) *result = r;
        if (grow) *grow = SPOINT{-out.xmin, -out.ymin};
        return destination;
    }
};

TEST(ShadowFilter, OffsetsByDistanceAndAngle) {
    struct Case {
        double distance, angle;
        int64_t X, Y;
        int32_t ix, iy, fx, fy;
    } cases[] = {
        {4, 0, 66560, 65536, 4, 0, 0, 0},
        {2.5, 0, 66176, 65536, 2, 0, 128, 0},
        {4, M_PI / 4, 66260, 66260, 2, 2, 212, 212},
        {NAN, NAN, 65536, 65536, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ShadowOffset o = shadowOffset(c.distance, c.angle, FilterScale{});
        EXPECT_EQ(o.X, c.X) << c.distance;
        EXPECT_EQ(o.Y, c.Y) << c.distance;
        EXPECT_EQ(o.ix, c.ix) << c.distance;
        EXPECT_EQ(o.iy, c.iy) << c.distance;
        EXPECT_EQ(o.fx, c.fx) << c.distance;
        EXPECT_EQ(o.fy, c.fy) << c.distance;
    }
}

TEST(ShadowFilter, DefaultsRectanglesAndEquality) {
    DropShadowFilterCore shadow;
    EXPECT_DOUBLE_EQ(shadow.angle, 0.785398163);
    EXPECT_EQ(shadow.distance, 4);
    EXPECT_EQ(shadow.strength, 256);
    EXPECT_EQ(shadow.compositeSource, 1);
    EXPECT_EQ(shadow.filterType(), kFilterDropShadow);
    GlowFilterCore glow;
    EXPECT_EQ(glow.color, 0xFFFF0000u);
    EXPECT_EQ(glow.strength, 512);
    BevelFilterCore bevel;
    EXPECT_EQ(bevel.inner, 1);
    EXPECT_EQ(bevel.bevel, 1);
    GradientFilterCore gradientGlow(false), gradientBevel(true);
    EXPECT_EQ(gradientGlow.filterType(), kFilterGradientGlow);
    EXPECT_EQ(gradientBevel.filterType(), kFilterGradientBevel);
    EXPECT_STREQ(gradientBevel.className(), "vantel.filters.GradientBevelFilter");

    shadow.angle = 0;
    SRECT out;
    const SRECT box{0, 100, 0, 100};
    shadow.generateRect(box, box, out, 1, FilterScale{});
    EXPECT_EQ(out, (SRECT{0, 106, -2, 102}));
    shadow.inner = 1;
    shadow.generateRect(box, box, out, 1, FilterScale{});
    EXPECT_EQ(out, box);
    // Two-sided kinds grow both ways.
    bevel.angle = 0;
    bevel.inner = 0;
    bevel.generateRect(box, box, out, 1, FilterScale{});
    EXPECT_EQ(out, (SRECT{-6, 106, -2, 102}));

    std::unique_ptr<BitmapFilterCore> copy(shadow.clone());
    EXPECT_TRUE(copy->equals(shadow));
    static_cast<DropShadowFilterCore&>(*copy).knockout = 1;
    EXPECT_FALSE(copy->equals(shadow));
    EXPECT_FALSE(glow.equals(shadow)) << "different kinds";
    gradientGlow.gradient.count = 1;
    gradientGlow.gradient.colors[0] = 0xFF00FF00;
    std::unique_ptr<BitmapFilterCore> gradientCopy(gradientGlow.clone());
    EXPECT_TRUE(gradientCopy->equals(gradientGlow));
    static_cast<GradientFilterCore&>(*gradientCopy).gradient.ratios[0] = 9;
    EXPECT_FALSE(gradientCopy->equals(gradientGlow));
}

TEST(ShadowFilter, UnblurredShadowIsTheMaskMovedAndScaledByStrength) {
    Scene s;
    auto source = s.square(0x80808080);
    for (int32_t strength : {256, 512, 0}) {
        DropShadowFilterCore shadow;
        shadow.angle = 0;
        shadow.quality = 0;
        shadow.compositeSource = 0;
        shadow.strength = strength;
        SPOINT grow;
        auto out = s.run(shadow, *source, &grow);
        EXPECT_EQ(grow, (SPOINT{0, 0}));
        // Alpha 128 times the strength, clamped.
        const uint32_t alpha = std::min(255, 128 * strength / 256);
        const uint32_t expect = scalePixelByAlpha(0xFF000000u, alpha);
        for (int32_t y = 0; y < out->height(); ++y)
            for (int32_t x = 0; x < out->width(); ++x) {
                const bool covered = x >= 9 && x < 19 && y >= 5 && y < 15;
                ASSERT_EQ(Scene::at(*out, x, y), covered ? expect : 0u) << strength << ": " << x << "," << y;
            }
    }
}

TEST(ShadowFilter, OuterGlowSurroundsTheObjectAndKnockoutCutsItOut) {
    Scene s;
    auto source = s.square();
    for (uint8_t knockout : {0, 1}) {
        GlowFilterCore glow;
        glow.knockout = knockout;
        SPOINT g;
        auto out = s.run(glow, *source, &g);
        EXPECT_EQ(Scene::at(*out, g.x + 10, g.y + 10), knockout ? 0u : 0xFFFFFFFFu);
        const uint32_t ring = Scene::at(*out, g.x + 3, g.y + 10);
        EXPECT_GT(ring >> 24, 0u) << "glow beside the square";
        EXPECT_EQ(ring & 0xFF, 0u) << "red only";
        EXPECT_EQ(Scene::at(*out, 0, 0), 0u);
    }
}

TEST(ShadowFilter, InnerShadowStaysInsideTheObject) {
    Scene s;
    auto source = s.square();
    DropShadowFilterCore shadow;
    shadow.inner = 1;
    SPOINT g;
    auto out = s.run(shadow, *source, &g);
    EXPECT_EQ(g, (SPOINT{0, 0}));
    ASSERT_EQ(out->width(), 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            if (Scene::at(*source, x, y) == 0) {
                ASSERT_EQ(Scene::at(*out, x, y), 0u) << x << "," << y;
            }
    // The light comes from the upper left: the shadow falls inside the
    // upper-left edges, the far corner keeps the object.
    EXPECT_LT(Scene::at(*out, 5, 5) & 0xFF, 0xC0u);
    EXPECT_EQ(Scene::at(*out, 14, 14), 0xFFFFFFFFu);
}

TEST(ShadowFilter, BevelLightsTheUpperLeftAndShadesTheLowerRight) {
    Scene s;
    auto source = s.make(40, 40);
    const SRECT square{10, 30, 10, 30};
    source->fillRect(&square, 0xFF808080);
    BevelFilterCore bevel;
    auto out = s.run(bevel, *source);
    EXPECT_GT(Scene::at(*out, 10, 10) & 0xFF, 0xC0u);
    EXPECT_LT(Scene::at(*out, 29, 29) & 0xFF, 0x40u);
    EXPECT_EQ(Scene::at(*out, 20, 20), 0xFF808080u) << "the middle is flat";
    EXPECT_EQ(Scene::at(*out, 5, 5), 0u);
}

TEST(ShadowFilter, GradientGlowWithATransparentStartLeavesEmptySamplesEmpty) {
    Scene s;
    auto source = s.square();
    GradientFilterCore glow(false);
    glow.inner = 0;
    glow.distance = 0;
    glow.compositeSource = 0;
    glow.gradient.count = 2;
    glow.gradient.colors[0] = 0x00FF0000;
    glow.gradient.colors[1] = 0xFF0000FF;
    glow.gradient.ratios[1] = 255;
    glow.rebuildRamp();
    EXPECT_EQ(glow.ramp[0], 0u);
    SPOINT g;
    auto out = s.run(glow, *source, &g);
    EXPECT_EQ(Scene::at(*out, 0, 0), 0u);
    EXPECT_EQ(Scene::at(*out, g.x + 10, g.y + 10), glow.ramp[255]) << "full samples take the ramp's end";
}

TEST(ShadowFilter, RefusalsAnswerZero) {
    Scene s;
    auto source = s.square();
    DropShadowFilterCore shadow;
    auto opaque = s.make(40, 40, 0, 1);
    const SRECT bounds{0, 20, 0, 20};
    EXPECT_EQ(shadow.apply(source.get(), bounds, opaque.get(), bounds, bounds, FilterScale{}), 0);
    EXPECT_EQ(shadow.apply(nullptr, bounds, opaque.get(), bounds, bounds, FilterScale{}), 0);
    // A mask the player refuses.
    s.host.maxPixels = 100;
    int32_t result = -1;
    s.run(shadow, *source, nullptr, &result);
    EXPECT_EQ(result, 0);
    // A blur amount from a content file far beyond any surface: the output
    // lies outside the destination and nothing is drawn.
    s.host.maxPixels = 0x1000000;
    shadow.blurY = 1e12;
    auto destination = s.make(40, 40, 0x11223344);
    EXPECT_EQ(shadow.apply(source.get(), bounds, destination.get(), bounds, bounds, FilterScale{}), 1);
    EXPECT_EQ(Scene::at(*destination, 10, 10), 0x11223344u);
}

TEST(ShadowFilter, BandedShadowsEqualOneThread) {
    Scene s;
    if (!HXgc::GCHeap::instance()) {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
    }
    HXgc::GCSpinLock lock;
    auto pool = std::make_unique<BackgroundThreadManager>(lock, 16);
    s.host.globals()->backgroundThreads = pool.get();
    auto source = s.make(80, 80);
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const SRECT px{x, x + 1, y, y + 1};
            source->fillRect(&px, scalePixelByAlpha(0xFF20A0E0u, uint32_t((x * 7 + y * 3) % 256)));
        }
    DropShadowFilterCore single;
    single.quality = 2;
    auto want = s.run(single, *source);
    for (int32_t bands = 1; bands <= 15; ++bands) {
        DropShadowFilterCore banded;
        banded.quality = 2;
        banded.forcedBands = bands;
        auto got = s.run(banded, *source);
        for (int32_t y = 0; y < want->height(); ++y)
            for (int32_t x = 0; x < want->width(); ++x)
                ASSERT_EQ(Scene::at(*got, x, y), Scene::at(*want, x, y)) << bands << ": " << x << "," << y;
    }
    s.host.globals()->backgroundThreads = nullptr;
    pool.reset();
}

} // namespace
} // namespace player
