#include <gtest/gtest.h>
#include <pixman.h>

#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "RasterFixture.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player {
namespace {

WidePixel randomPremultiplied(std::mt19937& rng) {
    const uint32_t pick = rng() % 4;
    const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : rng() % 256;
    auto lane = [&] { return uint16_t(a ? rng() % (a + 1) : 0); };
    return {lane(), lane(), lane(), uint16_t(a)};
}

TEST(BlendRow, AgreesWithPixmanOperatorsWithinOne) {
    struct Case {
        uint8_t kind;
        pixman_op_t op;
    };
    constexpr int kWidth = 1024;
    std::mt19937 rng(5);
    for (const Case& c :
         {Case{kBlendMultiply, PIXMAN_OP_MULTIPLY}, Case{kBlendScreen, PIXMAN_OP_SCREEN},
          Case{kBlendLighten, PIXMAN_OP_LIGHTEN}, Case{kBlendDarken, PIXMAN_OP_DARKEN},
          Case{kBlendDifference, PIXMAN_OP_DIFFERENCE}, Case{kBlendOverlay, PIXMAN_OP_OVERLAY},
          Case{kBlendHardlight, PIXMAN_OP_HARD_LIGHT}, Case{kBlendAdd, PIXMAN_OP_ADD},
          Case{kBlendErase, PIXMAN_OP_OUT_REVERSE}, Case{kBlendAlpha, PIXMAN_OP_IN_REVERSE}}) {
        std::vector<WidePixel> s(kWidth), d(kWidth);
        std::vector<uint32_t> src(kWidth), dst(kWidth);
        for (int i = 0; i < kWidth; ++i) {
            s[size_t(i)] = randomPremultiplied(rng);
            d[size_t(i)] = randomPremultiplied(rng);
            src[size_t(i)] = s[size_t(i)].toArgb();
            dst[size_t(i)] = d[size_t(i)].toArgb();
        }
        pixman_image_t* si = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, 1, src.data(), kWidth * 4);
        pixman_image_t* di = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, 1, dst.data(), kWidth * 4);
        pixman_image_composite32(c.op, si, nullptr, di, 0, 0, 0, 0, 0, 0, kWidth, 1);
        pixman_image_unref(si);
        pixman_image_unref(di);
        blendRow(s.data(), d.data(), kWidth, c.kind, false, nullptr);
        int worst = 0;
        for (int i = 0; i < kWidth; ++i) {
            const WidePixel ours = d[size_t(i)], theirs = WidePixel::fromArgb(dst[size_t(i)]);
            worst = std::max({worst, std::abs(ours.b - theirs.b), std::abs(ours.g - theirs.g),
                              std::abs(ours.r - theirs.r), std::abs(ours.a - theirs.a)});
        }
        // pixman rounds multiply's three products one by one, which puts it
        // up to 2 from the once-rounded sum; that sum is checked exactly below.
        EXPECT_LE(worst, c.kind == kBlendMultiply ? 2 : 1) << "kind " << int(c.kind);
    }
}

TEST(BlendRow, MultiplyIsTheOnceRoundedProductSum) {
    std::mt19937 rng(9);
    for (int i = 0; i < 20000; ++i) {
        const WidePixel s = randomPremultiplied(rng), d = randomPremultiplied(rng);
        const WidePixel out = blendPixel(s, d, kBlendMultiply, nullptr);
        auto exact = [&](double sc, double dc) { return (dc * (255 - s.a) + sc * (dc - d.a + 255)) / 255.0; };
        EXPECT_NEAR(out.b, exact(s.b, d.b), 1.0);
        EXPECT_NEAR(out.r, exact(s.r, d.r), 1.0);
        EXPECT_NEAR(out.a, d.a == 255 ? 255 : s.a + d.a * (255 - s.a) / 255.0, 1.0);
    }
}

TEST(BlendPixel, WorkedCases) {
    const WidePixel white{255, 255, 255, 255}, black{0, 0, 0, 255}, some{10, 120, 240, 255};
    EXPECT_EQ(blendPixel(white, some, kBlendMultiply, nullptr), some);
    EXPECT_EQ(blendPixel(black, some, kBlendMultiply, nullptr), black);
    EXPECT_EQ(blendPixel(WidePixel{200, 200, 200, 200}, WidePixel{100, 100, 100, 100}, kBlendAdd, nullptr),
              (WidePixel{255, 255, 255, 255}));
    EXPECT_EQ(blendPixel(white, some, kBlendErase, nullptr), (WidePixel{0, 0, 0, 0}));
    EXPECT_EQ(blendPixel(WidePixel{0, 0, 0, 0}, some, kBlendErase, nullptr), some);
    EXPECT_EQ(blendPixel(white, some, kBlendShader, nullptr), (WidePixel{255, 255, 0, 0}));
    EXPECT_EQ(blendPixel(WidePixel{5, 5, 5, 255}, some, kBlendSubtract, nullptr),
              (WidePixel{5, 115, 235, 255}));
    // A constant source row gives the same as a row of copies.
    WidePixel row[5] = {some, black, white, some, black}, copy[5];
    std::copy(row, row + 5, copy);
    const WidePixel glass{40, 30, 20, 100};
    const WidePixel glassRow[5] = {glass, glass, glass, glass, glass};
    blendRow(&glass, row, 5, kBlendScreen, true, nullptr);
    blendRow(glassRow, copy, 5, kBlendScreen, false, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], copy[i]);
}

TEST(ArgbRows, UnpackAndPackAreInverse) {
    const uint32_t words[3] = {0x80402010, 0xFFFFFFFF, 0};
    WidePixel wide[3];
    unpackArgbRow(wide, words, 3);
    EXPECT_EQ(wide[0], (WidePixel{0x10, 0x20, 0x40, 0x80}));
    uint32_t back[3];
    packArgbRow(back, wide, 3);
    EXPECT_EQ(std::vector<uint32_t>(back, back + 3), std::vector<uint32_t>(words, words + 3));
    WidePixel px[2];
    fillRowOpaqueWhite(RowTarget{}, 4, 6, px);
    EXPECT_EQ(px[1], (WidePixel{255, 255, 255, 255}));
    fillRowZero(RowTarget{}, 4, 6, px);
    EXPECT_EQ(px[1], (WidePixel{0, 0, 0, 0}));
}

void mustNotBuild(RColor*, int32_t, int32_t, WidePixel*) {
    ADD_FAILURE() << "a folded solid built its row";
}

TEST(PaintStack, TranslucentSolidsOverAnOpaqueOneFoldBeforeAnyBuildRow) {
    RasterScene scene(8, 2);
    RColor* base = scene.solid(0xFF0000FF);
    RColor* a = scene.solid(0x80800000);
    RColor* b = scene.solid(0x40004000);
    RColor* c = scene.solid(0x20000020);
    for (RColor* f : {base, a, b, c}) f->buildRow = mustNotBuild;
    RColor* stack[4] = {c, b, a, base};
    scene.context.setRow(1);
    paintStack(scene.context, 2, 6, stack, 4);
    WidePixel expected = base->color;
    for (RColor* f : {a, b, c}) expected = over(f->color, expected);
    EXPECT_EQ(scene.pixel(2, 1), expected.toArgb());
    EXPECT_EQ(scene.pixel(5, 1), expected.toArgb());
    EXPECT_EQ(scene.pixel(6, 1), 0u);
}

// A stack of solids over an opaque solid is one colour along its run, and
// is painted from a single pixel: every blend kind, nested groups with a
// colour transform, runs of one pixel to more than a row buffer, on 32- and
// 16-bit rows, must store what composing the whole run gives. The same
// stack goes the whole-run way when one of its group members is not marked
// solid (it builds its row as a solid still).
TEST(PaintStack, AUniformStackStoresWhatTheWholeRunComposes) {
    constexpr int32_t kWidth = 320;
    LevelTransform tint;
    tint.transform.rMul = 180;
    tint.transform.bAdd = 30;
    tint.transform.aMul = 200;
    tint.transform.updateFlags();
    std::mt19937 rng(77);
    auto colour = [&](bool opaque) {
        const uint32_t a = opaque ? 255 : 40 + rng() % 200;
        return a << 24 | (rng() & 0xFFFFFF);
    };
    for (int32_t format : {2, 0}) {
        for (int32_t kind = kBlendNormal0; kind < kBlendShader; ++kind) {
            for (int32_t trial = 0; trial < 6; ++trial) {
                RasterScene scene(kWidth, 1, 1, 13, format);
                const bool nested = trial % 2 == 1, crossed = trial == 2;
                RColor* bottom = scene.solid(colour(true));
                RColor* glass = scene.solid(colour(false));
                RColor* lower = scene.solid(colour(trial % 3 == 0));
                RColor* upper = scene.solid(colour(false));
                // upper alone in a group of the kind (once tinted); nested:
                // lower and upper in one tinted group of the kind, each in a
                // group of its own inside, screen and multiply; crossed:
                // lower's inner group of the kind, under a plain outer one,
                // has the identity of upper's inner group.
                for (RColor* f : {lower, upper}) {
                    f->layers = new LayerRecord();
                    f->blend = 1;
                }
                LayerRecord& l = *lower->layers;
                LayerRecord& u = *upper->layers;
                if (crossed) {
                    l.depth = u.depth = 2;
                    l.ids[0] = 7;
                    l.kinds[0] = LayerRecord::kPlain;
                    u.ids[0] = 1;
                    u.kinds[0] = kBlendScreen;
                    l.ids[1] = u.ids[1] = 3;
                    l.kinds[1] = uint8_t(kind);
                    u.kinds[1] = kBlendMultiply;
                } else if (nested) {
                    l.depth = u.depth = 2;
                    l.ids[0] = u.ids[0] = 1;
                    l.kinds[0] = u.kinds[0] = uint8_t(kind);
                    l.transforms[0] = u.transforms[0] = &tint;
                    l.ids[1] = 2;
                    l.kinds[1] = kBlendScreen;
                    u.ids[1] = 3;
                    u.kinds[1] = kBlendMultiply;
                } else {
                    delete lower->layers;
                    lower->layers = nullptr;
                    lower->blend = uint8_t(lower->color.a != 255);
                    u.depth = 1;
                    u.ids[0] = 1;
                    u.kinds[0] = uint8_t(kind);
                    if (trial == 4) u.transforms[0] = &tint;
                }
                RColor* stack[4] = {upper, lower, glass, bottom};
                const int32_t width = std::array<int32_t, 6>{1, 2, 3, 5, 8, 300}[size_t(trial)];
                const int32_t x0 = 7;
                const size_t bytes = size_t(width) * (format == 0 ? 2 : 4);
                std::vector<std::vector<uint8_t>> rows;
                // Both in row 0, which the 16-bit dither takes its phase from.
                scene.context.setRow(0);
                uint8_t* row = scene.surface.storageRow(0);
                const size_t start = size_t(x0) * (format == 0 ? 2 : 4);
                for (bool marked : {true, false}) {
                    upper->kind = marked ? RColor::kSolid : RColor::kGradient;
                    paintStack(scene.context, x0, x0 + width, stack, 4);
                    upper->kind = RColor::kSolid;
                    rows.emplace_back(row + start, row + start + bytes);
                    EXPECT_EQ(row[start - 1], 0) << "before the run";
                    EXPECT_EQ(row[start + bytes], 0) << "after the run";
                    std::fill(row + start, row + start + bytes, uint8_t(0));
                }
                EXPECT_EQ(rows[0], rows[1]) << "format " << format << " kind " << kind << " width " << width
                                            << (nested    ? " nested"
                                                : crossed ? " crossed"
                                                          : "");
            }
        }
    }
    releaseLevelTable(tint);
}

TEST(PaintStack, ATranslucentBottomStartsFromTheDestination) {
    RasterScene scene(4, 1);
    scene.context.setRow(0);
    reinterpret_cast<uint32_t*>(scene.surface.storageRow(0))[1] = 0xFF00FF00;
    RColor* glass = scene.solid(0x80800000);
    RColor* stack[1] = {glass};
    paintStack(scene.context, 1, 2, stack, 1);
    EXPECT_EQ(scene.pixel(1, 0), over(glass->color, WidePixel::fromArgb(0xFF00FF00)).toArgb());
}

// Two overlapping opaque fills of one "layer" group whose transform halves
// alpha: the members cover each other first and the group is halved once.
TEST(PaintGroups, ALayerGroupHalvesAlphaOnce) {
    RasterScene scene(4, 1);
    LevelTransform half;
    half.transform.aMul = 128;
    half.transform.updateFlags();
    LayerRecord group;
    group.depth = 1;
    group.ids[0] = 1;
    group.kinds[0] = kBlendLayer;
    group.transforms[0] = &half;
    RColor* lower = scene.solid(0xFFFF0000, 0);
    RColor* upper = scene.solid(0xFF0000FF, 1);
    for (RColor* f : {lower, upper}) {
        f->layers = new LayerRecord();
        copyLayerRecord(*f->layers, group, &scene.context);
        f->layers->ids[1] = 1;
        f->layers->kinds[1] = LayerRecord::kPlain;
        f->layers->depth = 2;
        f->blend = 1;
    }
    RColor* stack[2] = {upper, lower};
    scene.context.setRow(0);
    scene.context.loadRow = fillRowZero;
    paintStack(scene.context, 0, 2, stack, 2);
    EXPECT_EQ(scene.pixel(0, 0), 0x7F00007Fu);
    releaseLevelTable(half);
}

TEST(PaintGroups, AnAlphaGroupWithoutAnEnclosingGroupIsNotPainted) {
    RasterScene scene(4, 1);
    LayerRecord group;
    group.depth = 1;
    group.ids[0] = 1;
    group.kinds[0] = kBlendAlpha;
    RColor* f = scene.solid(0xFF0000FF);
    f->layers = new LayerRecord();
    copyLayerRecord(*f->layers, group, &scene.context);
    f->blend = 1;
    RColor* stack[1] = {f};
    scene.context.setRow(0);
    scene.context.loadRow = fillRowZero;
    paintStack(scene.context, 0, 2, stack, 1);
    EXPECT_EQ(scene.pixel(0, 0), 0u);
}

} // namespace
} // namespace player
