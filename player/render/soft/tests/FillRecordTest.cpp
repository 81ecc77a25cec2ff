#include <gtest/gtest.h>

#include <vector>

#include "RasterFixture.h"
#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/LayerRecord.h"

namespace player {
namespace {

TEST(SetSolid, OpaqueKeepsTheChannelsAndTranslucentPremultiplies) {
    struct Case {
        uint8_t alpha;
        uint8_t blend;
        uint16_t red;
    };
    for (const Case& c : {Case{255, 0, 200}, Case{254, 1, 199}, Case{128, 1, 100}, Case{0, 1, 0}}) {
        RColor fill;
        fill.setSolid(nullptr, 200, 100, 50, c.alpha);
        EXPECT_EQ(fill.blend, c.blend) << int(c.alpha);
        EXPECT_EQ(fill.color.r, c.red) << int(c.alpha);
        EXPECT_EQ(fill.color.a, c.alpha);
        EXPECT_EQ(fill.kind, RColor::kSolid);
    }
    ColorTransform half;
    half.aMul = 128;
    half.updateFlags();
    RColor fill;
    fill.setSolid(&half, 200, 100, 50, 255);
    EXPECT_EQ(fill.color.a, 127);
    EXPECT_EQ(fill.blend, 1);
    EXPECT_EQ(fill.color.r, (200 * 128) >> 8);
}

GradientRecord stops(std::vector<uint32_t> colors) {
    GradientRecord r;
    r.count = uint8_t(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        r.ratios[i] = uint8_t(i * 255 / (colors.size() - 1));
        r.colors[i] = colors[i];
    }
    return r;
}

TEST(SetGradient, TypesFocalAndBlend) {
    struct Case {
        bool linear;
        uint8_t spreadInterp;
        int32_t focal;
        int32_t type;
        int16_t storedFocal;
    };
    for (const Case& c :
         {Case{true, 0, 0, 16, 0}, Case{false, 0, 0, 18, 0}, Case{false, 1 << 2, 0, 19, 0},
          Case{true, 2 << 2, 0, 16, 0}, Case{false, 0, 0x1F0, 19, -16}, Case{false, 0, 0x3080, 19, 128}}) {
        RColor fill;
        fill.setGradient(nullptr, c.linear, c.spreadInterp, c.focal, MATRIX(),
                         stops({0xFF000000, 0xFFFFFFFF}));
        ASSERT_NE(fill.gradient(), nullptr);
        EXPECT_EQ(fill.gradient()->type, c.type) << c.linear << " " << int(c.spreadInterp) << " " << c.focal;
        EXPECT_EQ(fill.gradient()->focal, c.storedFocal);
        EXPECT_EQ(fill.blend, 0);
        EXPECT_EQ(fill.color, (WidePixel{0, 0, 255, 255}));
    }
    RColor translucent;
    translucent.setGradient(nullptr, true, 0, 0, MATRIX(), stops({0xFF000000, 0xFEFFFFFF}));
    EXPECT_EQ(translucent.blend, 1);

    ColorTransform red;
    red.rAdd = 255;
    red.aMul = 128;
    red.updateFlags();
    RColor transformed;
    transformed.setGradient(&red, true, 0, 0, MATRIX(), stops({0xFF000000, 0xFF0000FF}));
    EXPECT_EQ(transformed.blend, 1);
    EXPECT_EQ(transformed.gradient()->record.colors[0], 0x7FFF0000u);
}

TEST(MakeGradientRecord, ColourWordsTakeAlphaInPercent) {
    const uint8_t ratios[3] = {0, 128, 255};
    const uint32_t colors[3] = {0x12345678, 0xFF00FF, 0x0000FF};
    const float alphas[3] = {100, 50, 250};
    GradientRecord record;
    makeGradientRecord(record, 3, ratios, colors, alphas);
    EXPECT_EQ(record.count, 3);
    EXPECT_EQ(record.colors[0], 0xFF345678u);
    EXPECT_EQ(record.colors[1], 0x7FFF00FFu);
    EXPECT_EQ(record.colors[2], 0xFF0000FFu); // held to 100 percent
    EXPECT_EQ(record.ratios[1], 128);
}

TEST(BuildChannelTable, IdentitySaturationAndOffsets) {
    uint8_t table[256];
    buildChannelTable(256, 0, table);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i);
    buildChannelTable(0, 300, table);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], 255);
    buildChannelTable(256, -1, table);
    EXPECT_EQ(table[0], 0);
    for (int i = 1; i < 256; ++i) EXPECT_EQ(table[i], i - 1);
    buildChannelTable(128, 10, table);
    EXPECT_EQ(table[200], 110);
}

TEST(ApplyColorTransformTable, ModesOnWidePixels) {
    ColorTransformTable t;
    buildChannelTable(256, 0, t.red);
    buildChannelTable(256, 0, t.green);
    buildChannelTable(256, 0, t.blue);
    buildChannelTable(0, 0, t.alpha); // every alpha becomes 0
    t.mode = ColorTransformTable::kGeneral;
    WidePixel row[2] = {{10, 20, 30, 128}, {255, 255, 255, 255}};
    applyColorTransformTable(t, row, 2);
    EXPECT_EQ(row[0], (WidePixel{0, 0, 0, 0}));
    EXPECT_EQ(row[1], (WidePixel{0, 0, 0, 0}));

    // Halving alpha in general mode: un-premultiply, premultiply by the new alpha.
    buildChannelTable(128, 0, t.alpha);
    WidePixel p[1] = {{64, 32, 100, 200}};
    applyColorTransformTable(t, p, 1);
    const uint32_t q = 65280 / 200;
    auto expected = [&](uint32_t c) { return uint16_t((((c * q) >> 8) & 0xFF) * 101 >> 8); };
    EXPECT_EQ(p[0], (WidePixel{expected(64), expected(32), expected(100), 100}));

    t.mode = ColorTransformTable::kColorOnly;
    buildChannelTable(256, 5, t.red);
    WidePixel direct[1] = {{1, 2, 3, 200}};
    applyColorTransformTable(t, direct, 1);
    EXPECT_EQ(direct[0], (WidePixel{1, 2, 8, 100}));

    t.mode = ColorTransformTable::kAlphaMultiplyOnly;
    t.aMul = 128;
    WidePixel scaled[1] = {{100, 50, 200, 255}};
    applyColorTransformTable(t, scaled, 1);
    EXPECT_EQ(scaled[0], (WidePixel{50, 25, 100, 127}));
}

TEST(SetType, ClearAndBackGivesFreshDataThatSetupFillsAgain) {
    RasterScene scene;
    RColor fill;
    fill.setGradient(nullptr, true, 0, 0, MATRIX(), stops({0xFF000000, 0xFFFFFFFF}));
    GradientFillData* before = fill.gradient();
    before->inverse.tx = 1234;
    fill.setType(RColor::kClear);
    EXPECT_EQ(fill.data, nullptr);
    EXPECT_EQ(fill.savedKind, RColor::kGradient);
    fill.setType(fill.savedKind);
    ASSERT_NE(fill.gradient(), nullptr);
    EXPECT_EQ(fill.gradient()->inverse.tx, 0);
    EXPECT_EQ(fill.gradient()->record.count, 0);

    // A solid switched to clear and back gets a colour block built by set-up.
    RColor* solid = scene.solid(0xFF102030);
    solid->releasePaint();
    solid->setType(RColor::kClear);
    solid->setType(solid->savedKind);
    solid->setup(&scene.context);
    ASSERT_NE(solid->data, nullptr);
    EXPECT_EQ(static_cast<SolidSpan*>(solid->data)->color, 0xFF102030u);
}

TEST(Setup, RunsOnceUntilReleasedAndWaitsForADestination) {
    RasterScene scene;
    RColor fill;
    fill.setSolid(nullptr, 0, 0, 255, 255);
    fill.setup(nullptr);
    EXPECT_FALSE(fill.isSetUp());
    fill.setup(&scene.context);
    EXPECT_TRUE(fill.isSetUp());
    EXPECT_EQ(fill.cacheKey, RColor::kNoPixel);
    EXPECT_EQ(fill.raster, &scene.context);
    auto* span = static_cast<SolidSpan*>(fill.data);
    EXPECT_EQ(span->color, 0xFF0000FFu);
    fill.setSolid(nullptr, 255, 0, 0, 255);
    fill.setup(&scene.context); // nothing: still the first colour
    EXPECT_EQ(static_cast<SolidSpan*>(fill.data)->color, 0xFF0000FFu);
    fill.releasePaint();
    EXPECT_FALSE(fill.isSetUp());
    EXPECT_EQ(fill.raster, nullptr);
    fill.setup(&scene.context);
    EXPECT_EQ(static_cast<SolidSpan*>(fill.data)->color, 0xFFFF0000u);
}

TEST(Setup, SolidAndClearPaintersWriteTheDestinationRow) {
    RasterScene scene(16, 4);
    RColor* solid = scene.solid(0xFF336699);
    scene.context.setRow(1);
    solid->paintRun(solid, 2, 6, true);
    EXPECT_EQ(scene.pixel(1, 1), 0u);
    EXPECT_EQ(scene.pixel(2, 1), 0xFF336699u);
    EXPECT_EQ(scene.pixel(5, 1), 0xFF336699u);
    EXPECT_EQ(scene.pixel(6, 1), 0u);

    RColor clear;
    clear.setType(RColor::kClear);
    clear.setup(&scene.context);
    clear.paintRun(&clear, 3, 5, false);
    EXPECT_EQ(scene.pixel(2, 1), 0xFF336699u);
    EXPECT_EQ(scene.pixel(3, 1), 0u);
    EXPECT_EQ(scene.pixel(5, 1), 0xFF336699u);
    WidePixel row[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}};
    clear.buildRow(&clear, 0, 2, row);
    EXPECT_EQ(row[1], (WidePixel{0, 0, 0, 0}));
    EXPECT_EQ(row[2], (WidePixel{9, 9, 9, 9}));

    // The solid buildRow composes source-over onto what lies below.
    RColor* glass = scene.solid(0x80800000);
    WidePixel below[1] = {{0, 0, 200, 255}};
    glass->buildRow(glass, 0, 1, below);
    EXPECT_EQ(below[0],
              (WidePixel{0, 0, uint16_t(64 + ((200 * 128) >> 8)), uint16_t(128 + ((255 * 128) >> 8))}));
}

TEST(Setup, UnregisteredKindsPaintNothingAndRegisteredOnesMayFallBack) {
    RasterScene scene;
    RColor shader;
    shader.setShader(nullptr, MATRIX(), nullptr);
    EXPECT_EQ(shader.blend, 1);
    ASSERT_NE(shader.shaderData(), nullptr);
    shader.setup(&scene.context);
    EXPECT_TRUE(shader.isSetUp());
    scene.context.setRow(0);
    shader.paintRun(&shader, 0, 10, true);
    EXPECT_EQ(scene.pixel(0, 0), 0u);

    static const RColorKindOps refuses{nullptr, nullptr, [](RColor&, RasterContext&) { return false; },
                                       nullptr};
    RColor::registerKind(RColor::kProjective, &refuses);
    RColor projective;
    projective.color = {1, 2, 3, 4};
    projective.setType(RColor::kProjective);
    projective.setup(&scene.context);
    EXPECT_EQ(projective.kind, RColor::kSolid);
    EXPECT_EQ(projective.color, (WidePixel{0, 0, 0, 0}));
    EXPECT_TRUE(projective.isSetUp());
    RColor::registerKind(RColor::kProjective, nullptr);
}

TEST(Bounds, EnsureBoundsMakesAnEmptyPairOnce) {
    RColor fill;
    SRECT* b = fill.ensureBounds();
    EXPECT_TRUE(b[0].isEmpty());
    EXPECT_TRUE(b[1].isEmpty());
    EXPECT_EQ(fill.ensureBounds(), b);
    fill.freeKindData();
    EXPECT_EQ(fill.bounds, nullptr);
}

TEST(BandCopies, ClearingWalksTheClipperChainOnlyWhenAsked) {
    RColor fill, mask, outer;
    RColor noSlots(true);
    EXPECT_EQ(noSlots.bandCopies, nullptr);
    noSlots.clearBandCopies(1);
    fill.clipper = &mask;
    mask.clipper = &outer;
    outer.clipper = RColor::chainEnd();
    for (RColor* f : {&fill, &mask, &outer}) f->bandCopies[3] = &noSlots;
    fill.clearBandCopies(0);
    EXPECT_EQ(fill.bandCopies[3], nullptr);
    EXPECT_EQ(mask.bandCopies[3], &noSlots);
    fill.clearBandCopies(1);
    EXPECT_EQ(mask.bandCopies[3], nullptr);
    EXPECT_EQ(outer.bandCopies[3], nullptr);
}

TEST(BandCopies, ABandWithoutMemoryLeavesTheFillOutRatherThanSharingIt) {
    RasterScene scene(16, 16);
    RasterContext band(scene.host.globals(), nullptr);
    band.bandIndex = 2;
    RColor fill, mask;
    fill.clipper = &mask;
    mask.clipper = RColor::chainEnd();
    EXPECT_EQ(fill.forBand(&scene.context), &fill) << "the main context paints the record itself";
    band.tempAllocator = nullptr;
    EXPECT_EQ(fill.forBand(&band), nullptr);
    EXPECT_EQ(mask.forBand(&band), nullptr);
    TempAlloc memory;
    band.tempAllocator = &memory;
    RColor* copy = fill.forBand(&band);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &fill);
    EXPECT_EQ(fill.forBand(&band), copy) << "one copy a band";
    EXPECT_EQ(copy->clipper, mask.forBand(&band)) << "the copy clips by the clipper's copy";
    EXPECT_NE(copy->clipper, &mask);
}

TEST(CopyLayerRecord, CopiesLevelsAndKeepsTheTransforms) {
    LevelTransform level;
    LayerRecord source;
    source.depth = 2;
    source.ids[0] = 3;
    source.ids[1] = 9;
    source.kinds[1] = 13;
    source.transforms[1] = &level;
    LayerRecord copy;
    copyLayerRecord(copy, source, nullptr);
    EXPECT_EQ(copy.depth, 2);
    EXPECT_EQ(copy.innermostId(), 9);
    EXPECT_EQ(copy.innermostKind(), 13);
    EXPECT_EQ(copy.transforms[1], &level);
}

} // namespace
} // namespace player
