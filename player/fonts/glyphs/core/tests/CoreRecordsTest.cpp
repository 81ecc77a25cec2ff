// The core handle, the normalised outline block and its zone values, and
// the image block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/fonts/glyphs/core/CinnabarCore.h"
#include "player/fonts/glyphs/core/RasterFixed.h"

namespace cinnabar {
namespace {

struct CoreHandle {
    int context = 0;
    CinnabarCore* core = cinnabarCreate(&context);
    ~CoreHandle() { cinnabarDestroy(core); }
};

CinnabarOutline boxOutline(float x0, float y0, float x1, float y1, std::vector<CinnabarPathRecord>& records) {
    CinnabarOutline o{};
    o.xMin = x0, o.yMin = y0, o.xMax = x1, o.yMax = y1;
    o.emSize = 1024.0f;
    o.charCode = 'A';
    o.recordCount = int32_t(records.size());
    o.records = records.data();
    return o;
}

TEST(CoreRecordsTest, HandleKeepsTheContext) {
    CoreHandle h;
    ASSERT_NE(h.core, nullptr);
    EXPECT_EQ(cinnabarContext(h.core), &h.context);
    EXPECT_EQ(cinnabarContext(nullptr), nullptr);
    cinnabarDestroy(nullptr);
}

TEST(CoreRecordsTest, NormalisationCentresTheBoxInTheUnitSquare) {
    CoreHandle h;
    std::vector<CinnabarPathRecord> none;
    CinnabarOutline zero = boxOutline(0, 0, 0, 0, none);
    ImpOutline* a = cinnabarMakeOutline(h.core, &zero);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->magic, kImpMagic);
    EXPECT_EQ(std::memcmp(a, "1PMI", 4), 0);
    EXPECT_EQ(a->totalSize, 80);
    EXPECT_EQ(a->recordOffset, 80);
    EXPECT_EQ(a->charCode, 'A');
    EXPECT_NEAR(a->scale, 1 / 1.4, 1.0 / 65536);
    cinnabarFreeOutline(h.core, a);

    // A square of side 1000 at (100, -50): s = 1/1400 to the fixed unit, and
    // the offsets put its corners 200/1400 in from the unit square's.
    std::vector<CinnabarPathRecord> path = {
        {kPathMove, 100, -50, 0, 0}, {kPathLine, 1100, -50, 0, 0}, {kPathQuad, 1100, 950, 1300, 450}};
    CinnabarOutline square = boxOutline(100, -50, 1100, 950, path);
    ImpOutline* b = cinnabarMakeOutline(h.core, &square);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->totalSize, 80 + 3 * 20);
    EXPECT_EQ(b->recordCount, 3);
    double s = b->scale;
    EXPECT_NEAR(s, 1.0 / 1400, 1.0 / 65536);
    EXPECT_NEAR(b->offsetX, (200 - 100) * s, 2e-5);
    EXPECT_NEAR(b->offsetY, (200 + 50) * s, 2e-5);
    EXPECT_NEAR(b->emSize, 1024 * s, 2e-5);
    EXPECT_NEAR(b->xMin, 200 * s, 2e-5);
    EXPECT_NEAR(b->yMax, 1200 * s, 2e-5);
    const CinnabarPathRecord* r = impRecords(b);
    EXPECT_EQ(r[2].tag, kPathQuad);
    EXPECT_NEAR(r[1].x, 1200 * s, 2e-5);
    EXPECT_NEAR(r[1].y, 200 * s, 2e-5);
    EXPECT_NEAR(r[2].cx, 1400 * s, 2e-5);
    EXPECT_NEAR(r[2].cy, 700 * s, 2e-5);
    cinnabarFreeOutline(h.core, b);
}

TEST(CoreRecordsTest, StrokeOutlinesGrowTheBoxByHalfTheirWidth) {
    CoreHandle h;
    std::vector<CinnabarPathRecord> path = {{kPathMove, 0, 0, 0, 0}, {kPathLine, 100, 0, 0, 0}};
    CinnabarOutline o = boxOutline(0, 0, 100, 0, path);
    o.type = kStrokeOutline;
    o.strokeWidth = 20;
    ImpOutline* imp = cinnabarMakeOutline(h.core, &o);
    ASSERT_NE(imp, nullptr);
    // The grown box is 120 wide: T = 168.
    double s = imp->scale;
    EXPECT_NEAR(s, 1 / 168.0, 1.0 / 65536);
    EXPECT_NEAR(imp->strokeWidth, 20 * s, 1e-4);
    EXPECT_NEAR(imp->xMin, 24 * s, 2e-4);
    EXPECT_NEAR(imp->xMax - imp->xMin, 120 * s, 2e-4);
    cinnabarFreeOutline(h.core, imp);
}

TEST(CoreRecordsTest, CompactZoneValues) {
    EXPECT_EQ(encodeZoneValue(1.0f), 0x4600);
    EXPECT_EQ(decodeZoneValue(0x4600), 1.0f);
    struct Case {
        float value;
        uint16_t code;
    } cases[] = {{0.0f, 0},    {0x1p-18f, 0},      {0x1p-17f, 0x0200}, {-0.5f, 0xC200},
                 {0x1p15f, 0}, {32767.0f, 0x7FFF}, {0.75f, 0x4300}};
    for (const Case& c : cases) EXPECT_EQ(encodeZoneValue(c.value), c.code) << c.value;
    // Nine mantissa bits survive.
    EXPECT_EQ(decodeZoneValue(encodeZoneValue(0.123456f)), 0x1.f98p-4f);
    EXPECT_EQ(decodeZoneValue(0x4000), 0.0f); // no marker, no mantissa: zero

    CoreHandle h;
    std::vector<CinnabarPathRecord> none;
    CinnabarOutline o = boxOutline(0, 0, 10, 10, none);
    o.zoneValues[0] = encodeZoneValue(0.25f);
    o.zoneValues[1] = encodeZoneValue(0.125f);
    o.zoneValues[2] = encodeZoneValue(0.5f);
    o.zoneValues[3] = encodeZoneValue(0.75f);
    o.zoneFlags = 2;
    ImpOutline* imp = cinnabarMakeOutline(h.core, &o);
    ASSERT_NE(imp, nullptr);
    EXPECT_EQ(imp->zones[2], 0.0f);
    EXPECT_EQ(imp->zones[1], 0.125f);
    EXPECT_EQ(imp->zones[3], 0.75f);
    EXPECT_EQ(imp->zoneFlags, 2u);
    cinnabarFreeOutline(h.core, imp);
}

TEST(CoreRecordsTest, RecordsThatCannotBeBuiltGiveNull) {
    CoreHandle h;
    EXPECT_EQ(cinnabarMakeOutline(h.core, nullptr), nullptr);
    // 80 + 20n beyond 31 bits.
    std::vector<CinnabarPathRecord> one = {{kPathMove, 0, 0, 0, 0}};
    CinnabarOutline o = boxOutline(0, 0, 1, 1, one);
    o.recordCount = 107374179;
    EXPECT_EQ(cinnabarMakeOutline(h.core, &o), nullptr);
    o.recordCount = 2;
    o.records = nullptr;
    EXPECT_EQ(cinnabarMakeOutline(h.core, &o), nullptr);
}

TEST(CoreRecordsTest, ImagesHoldTheirExtraWordsThenPixels) {
    CoreHandle h;
    CinnabarImage* gray = cinnabarNewImage(h.core, 0, 7, 3, 12);
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->refCount, 0);
    EXPECT_EQ(cinnabarImagePixelBytes(gray), 21u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(gray->extra) + 48, gray->pixels);
    std::memset(gray->pixels, 0xAB, 21);
    cinnabarFreeImage(h.core, gray);
    CinnabarImage* lcd = cinnabarNewImage(h.core, 1, 2, 2, 0);
    ASSERT_NE(lcd, nullptr);
    EXPECT_EQ(lcd->extra, nullptr);
    EXPECT_EQ(cinnabarImagePixelBytes(lcd), 16u);
    cinnabarFreeImage(h.core, lcd);
    EXPECT_EQ(cinnabarNewImage(h.core, 0, 70000, 1, 0), nullptr);
    cinnabarFreeImage(h.core, nullptr);
}

} // namespace
} // namespace cinnabar
