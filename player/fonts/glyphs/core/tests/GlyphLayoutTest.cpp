// Glyph layout: pixels per em, zone fitting of spacing and height, edge and
// base snaps, the image box, cutoffs, and the relayout of a cached image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "player/fonts/glyphs/core/GlyphLayout.h"
#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {
namespace {

// A normalised header whose em is the unit: t and u are the pixels per em.
ImpOutline header(float zone0 = 0, float zone1 = 0, float zone2 = 0, float zone3 = 0, uint32_t flags = 0,
                  float ox = 0.1f, float oy = 0.2f) {
    ImpOutline h{};
    h.magic = kImpMagic;
    h.totalSize = h.recordOffset = 80;
    h.scale = 1.0f;
    h.emSize = 1.0f;
    h.offsetX = ox, h.offsetY = oy;
    h.xMax = h.yMax = 1.0f;
    h.zones[0] = zone0, h.zones[1] = zone1, h.zones[2] = zone2, h.zones[3] = zone3;
    h.zoneFlags = flags;
    return h;
}

CinnabarLayoutParams request(float size, int32_t fit = kFitNone, int32_t mode = kRenderGray,
                             float penX = 3.25f, float penY = 7.5f) {
    CinnabarLayoutParams p{};
    p.penX = p.centreX = penX;
    p.penY = p.centreY = penY;
    p.size = size;
    p.resolution = 72;
    p.scaleX = p.scaleY = 1.0f;
    p.renderMode = mode;
    p.fitType = fit;
    p.firstCutoff = -0.5f;
    p.secondCutoff = 0.75f;
    p.gamma = 1.0f;
    p.lcdStrength = 0.5f;
    return p;
}

struct Layout {
    CinnabarRenderSettings settings{};
    CinnabarPlacement placement{};
    CinnabarGlyphScales scales{};
    CinnabarGridInfo grid{};
    Layout(const ImpOutline& h, const CinnabarLayoutParams& p, int32_t half = 1) {
        placement.fitPhase = -1;
        cinnabarLayoutGlyph(nullptr, &h, &p, &settings, &placement, &scales, &grid, half);
    }
    float word(int k) const {
        float f;
        std::memcpy(&f, &grid.words[k], 4);
        return f;
    }
};

TEST(GlyphLayoutTest, PixelsPerEmAndTheUnfittedMatrix) {
    CinnabarLayoutParams p = request(12);
    EXPECT_EQ(layoutPixelsPerEm(&p), 12 * 910 * 72);
    Layout l(header(), p);
    EXPECT_NEAR(l.settings.pixelsPerEm, 11.997, 1e-3);
    EXPECT_NEAR(l.settings.a, 11.997, 1e-3);
    EXPECT_EQ(l.settings.b, 0.0f);
    EXPECT_EQ(l.settings.fitType, kFitNone);
    EXPECT_EQ(l.placement.fitPhase, -1); // untouched without fitting
    // The origin of the outline lands at the pen less half a pixel, relative
    // to the image's corner.
    EXPECT_NEAR(l.settings.tx + l.placement.left, 3.25 - 0.1 * 11.997 - 0.5, 1e-3);
    EXPECT_NEAR(l.settings.ty + l.placement.bottom, 7.5 - 0.2 * 11.997 - 0.5, 1e-3);
    EXPECT_EQ(l.placement.width, 12);
    // Scale factors and clamping to 2048 pixels per em.
    p.scaleX = 2.0f;
    p.size = 5000;
    Layout big(header(), p);
    EXPECT_EQ(big.settings.a, 2048.0f);
    EXPECT_EQ(big.settings.d, 2048.0f);
    // A zero size gives a zero matrix and an empty box.
    Layout none(header(), request(0));
    EXPECT_EQ(none.placement.width, 0);
    EXPECT_EQ(none.placement.height, 0);
    CinnabarPlacement placement{7, 7, 5, 5, 0};
    cinnabarLayoutGlyph(nullptr, nullptr, &p, &none.settings, &placement, &none.scales, nullptr, 1);
    EXPECT_EQ(placement.width, 0);
    EXPECT_EQ(placement.height, 0);
}

TEST(GlyphLayoutTest, ZoneFittingRoundsSpacingAndHeight) {
    const float size = 20;
    CinnabarLayoutParams sized = request(size);
    double ppem = layoutPixelsPerEm(&sized) / 65536.0;
    struct Case {
        int32_t fit, mode;
        double spacing, fittedSpacing; // pixels
        double height, fittedHeight;
    } cases[] = {
        {kFitPixels, kRenderGray, 1.4, 1.0, 6.25, 7.0},
        {kFitPixels, kRenderGray, 1.6, 2.0, 6.15, 6.0},
        {kFitThirds, kRenderLcd, 1.2, 4.0 / 3, 6.25, 7.0},
        {kFitThirds, kRenderLcdDown, 1.2, 1.0, 6.25, 19.0 / 3},
    };
    for (const Case& c : cases) {
        ImpOutline h = header(0, 0, float(c.spacing / ppem), float(c.height / ppem), 3);
        Layout l(h, request(size, c.fit, c.mode));
        EXPECT_NEAR(l.settings.a * h.zones[2], c.fittedSpacing, 2e-4) << c.spacing;
        EXPECT_NEAR(l.settings.d * h.zones[3], c.fittedHeight, 2e-4) << c.height;
        EXPECT_NEAR(l.scales.unfittedX, ppem, 1e-4);
        EXPECT_NEAR(l.scales.fittedX * h.zones[2], c.fittedSpacing, 2e-4);
        EXPECT_EQ(l.grid.words[0] & 0x31, 0x31u);
    }
}

TEST(GlyphLayoutTest, EdgeAndBaseSnaps) {
    // No zone spacing: the scales stay, only the snaps move the glyph.
    ImpOutline h = header(0, 0, 0, 0, 1, 0, 0);
    Layout l(h, request(20, kFitPixels, kRenderGray, 10.8f));
    EXPECT_NEAR(l.scales.snapX, 0.2, 1e-4); // the edge at 10.3 goes to 10.5
    EXPECT_NEAR(l.settings.tx + l.placement.left, 10.5, 1e-4);
    EXPECT_EQ(l.placement.fitPhase, 1);
    EXPECT_EQ(l.scales.snapY, 0.0f);
    // Thirds: a shift of -0.3 becomes +1/30 (phase 2), +0.3 becomes -1/30 (phase 0).
    Layout up(h, request(20, kFitThirds, kRenderLcd, 11.3f));
    EXPECT_NEAR(up.scales.snapX, -0.3 + 1.0 / 3, 1e-4);
    EXPECT_EQ(up.placement.fitPhase, 2);
    Layout down(h, request(20, kFitThirds, kRenderLcd, 10.7f));
    EXPECT_NEAR(down.scales.snapX, 0.3 - 1.0 / 3, 1e-4);
    EXPECT_EQ(down.placement.fitPhase, 0);
    // The base line lands on a pixel boundary, the vertical rescale made
    // about it.
    ImpOutline based = header(0, 0.25f, 0, 0.33f, 2, 0, 0.1f);
    Layout b(based, request(20, kFitPixels, kRenderGray, 3, 7.1f));
    double base = b.settings.ty + b.placement.bottom + b.settings.d * (0.25 + 0.1);
    EXPECT_NEAR(base - std::floor(base), 0.5, 1e-3) << base;
    EXPECT_NEAR(b.settings.d * 0.33, 7.0, 5e-4);
}

TEST(GlyphLayoutTest, ImageBoxCutoffsAndRotation) {
    Layout gray(header(), request(10.5f));
    Layout lcd(header(), request(10.5f, kFitNone, kRenderLcd));
    EXPECT_EQ(gray.placement.width, 11);
    EXPECT_EQ(lcd.placement.width, 12);
    EXPECT_EQ(lcd.placement.height, 11);
    Layout lcdDown(header(), request(10.5f, kFitNone, kRenderLcdDown));
    EXPECT_EQ(lcdDown.placement.height, 12);

    struct Case {
        float p, q, lo, hi;
    } cutoffs[] = {
        {1.5f, -0.5f, -0.5f, 1.5f}, {-30, 25, -20, 20}, {-0.3f, 0.7f, -0.3f, 0.7f}, {40, 30, 20, 20}};
    for (const Case& c : cutoffs) {
        CinnabarLayoutParams p = request(12);
        p.firstCutoff = c.p, p.secondCutoff = c.q;
        Layout l(header(), p);
        EXPECT_EQ(l.settings.lowCutoff, c.lo) << c.p << " " << c.q;
        EXPECT_EQ(l.settings.highCutoff, c.hi) << c.p << " " << c.q;
    }

    CinnabarLayoutParams turned = request(20, kFitStems);
    turned.angle = float(M_PI / 2);
    Layout r(header(0, 0, 0.1f, 0.3f, 3), turned);
    EXPECT_EQ(r.settings.fitType, kFitNone);
    EXPECT_NEAR(r.settings.a, 0, 0.01);
    EXPECT_NEAR(r.settings.b, -19.995, 0.01);
    EXPECT_NEAR(r.settings.c, 19.995, 0.01);
    EXPECT_EQ(r.grid.words[0], 0u);
    // Stem alignment of an unrotated glyph puts the pen on whole pixels.
    Layout stems(header(), request(20, kFitStems, kRenderGray, 3.25f, 7.75f));
    Layout plain(header(), request(20, kFitNone, kRenderGray, 3.25f, 7.75f));
    EXPECT_NEAR(stems.settings.tx - plain.settings.tx, -0.25, 1e-4);
    EXPECT_NEAR(stems.settings.ty - plain.settings.ty, 0.25, 1e-4);
}

TEST(GlyphLayoutTest, RelayoutPlacesACachedImageWhereAFreshLayoutWould) {
    ImpOutline plain = header(), zoned = header(0.13f, 0.21f, 0.07f, 0.33f, 3);
    for (const ImpOutline* h : {&plain, &zoned})
        for (int32_t fit : {kFitNone, kFitPixels, kFitThirds})
            for (int32_t mode : {kRenderGray, kRenderLcd})
                for (int32_t half : {0, 1})
                    for (float angle : {0.0f, 0.4f}) {
                        CinnabarLayoutParams first = request(17.25f, fit, mode, 3.37f, 5.81f);
                        first.angle = angle;
                        Layout cached(*h, first, half);
                        for (auto [dx, dy] : {std::pair{1, 0}, {-4, 3}, {12, -7}}) {
                            CinnabarLayoutParams moved = first;
                            moved.penX += float(dx), moved.penY += float(dy);
                            moved.centreX += float(dx), moved.centreY += float(dy);
                            Layout fresh(*h, moved, half);
                            CinnabarPlacement placed{};
                            placed.fitPhase = -1;
                            CinnabarGlyphScales scales{};
                            cinnabarRelayoutGlyph(nullptr, &moved, &cached.grid, &placed, &scales, half);
                            std::string where = "fit " + std::to_string(fit) + " mode " +
                                                std::to_string(mode) + " half " + std::to_string(half) +
                                                " angle " + std::to_string(angle) + " zones " +
                                                std::to_string(h->zoneFlags);
                            EXPECT_EQ(placed.left, fresh.placement.left) << where;
                            EXPECT_EQ(placed.bottom, fresh.placement.bottom) << where;
                            EXPECT_EQ(placed.left, cached.placement.left + dx) << where;
                            EXPECT_EQ(placed.fitPhase, fresh.placement.fitPhase) << where;
                            EXPECT_EQ(scales.snapX, fresh.scales.snapX) << where;
                            EXPECT_EQ(scales.fittedY, fresh.scales.fittedY) << where;
                        }
                    }
}

TEST(GlyphLayoutTest, LayoutFromARecordMatchesItsOutline) {
    CinnabarPathRecord path[2] = {{kPathMove, 0, 0, 0, 0}, {kPathLine, 500, 700, 0, 0}};
    CinnabarOutline o{};
    o.xMax = 500, o.yMax = 700, o.emSize = 1024;
    o.recordCount = 2, o.records = path;
    o.zoneValues[0] = encodeZoneValue(0.1f), o.zoneValues[2] = encodeZoneValue(0.2f), o.zoneFlags = 1;
    ImpOutline* imp = cinnabarMakeOutline(nullptr, &o);
    CinnabarLayoutParams p = request(15, kFitPixels);
    Layout fromOutline(*imp, p);
    Layout fromRecord(header(), p);
    cinnabarLayoutRecord(nullptr, &o, &p, &fromRecord.settings, &fromRecord.placement, &fromRecord.scales,
                         &fromRecord.grid, 1);
    EXPECT_EQ(std::memcmp(&fromOutline.settings, &fromRecord.settings, sizeof(CinnabarRenderSettings)), 0);
    EXPECT_EQ(std::memcmp(fromOutline.grid.words, fromRecord.grid.words, sizeof fromRecord.grid.words), 0);
    EXPECT_EQ(fromOutline.placement.left, fromRecord.placement.left);
    cinnabarFreeOutline(nullptr, imp);
}

} // namespace
} // namespace cinnabar
