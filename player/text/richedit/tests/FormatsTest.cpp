// Character and paragraph format records and the text device's passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/text/device/ECharFormat.h"
#include "player/text/device/EDevice.h"
#include "player/text/device/EParaFormat.h"

namespace {

using player::richtext::DeviceClipScope;
using player::richtext::ECharFormat;
using player::richtext::EDevice;
using player::richtext::EParaFormat;
using player::richtext::TextDeviceOwner;

TEST(Formats, StoredLengthsOfTargetsUrlsAndNames) {
    struct Case {
        const char* what;
        size_t given;
        int32_t version;
        size_t kept;
    };
    for (const Case& c : {Case{"target", 40, 10, 31}, Case{"target", 31, 10, 31}, Case{"url", 200, 7, 128},
                          Case{"url", 200, 8, 200}, Case{"name", 200, 10, 127}, Case{"name", 200, 5, 127}}) {
        ECharFormat f;
        const std::string text(c.given, 'x');
        const std::string what = c.what;
        size_t kept = 0;
        if (what == "target") {
            f.setTarget(text);
            kept = std::string(f.target()).size();
        } else if (what == "url") {
            f.setUrl(text, c.version > 7);
            kept = f.url.size();
        } else {
            f.setFontName(text, c.version);
            kept = f.font().nameFor(c.version).size();
            // The other name is left empty.
            EXPECT_TRUE(f.font().nameFor(c.version <= 5 ? 6 : 5).empty());
        }
        EXPECT_EQ(kept, c.kept) << c.what << " of " << c.given << " at version " << c.version;
    }
}

TEST(Formats, ComparisonsIgnoreTargetCaseAndTheMetricsBit) {
    ECharFormat a, b;
    a.setTarget("_Blank");
    b.setTarget("_bLANK");
    EXPECT_TRUE(a.equals(b));
    a.setFontName("Serif", 10);
    b.setFontName("serif", 10);
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(a.sameAppearance(b));
    b.setFontName("Serif", 10);
    b.flags |= ECharFormat::kMetricsCached;
    EXPECT_TRUE(a.equals(b));
    EXPECT_TRUE(a.sameAppearance(b));
    // Appearance leaves links out; equality does not.
    b.setUrl("http://example.test/", true);
    EXPECT_TRUE(a.sameAppearance(b));
    EXPECT_FALSE(a.equals(b));
    b.url = a.url;
    b.color = player::SRGB{0xFF112233};
    EXPECT_FALSE(a.sameAppearance(b));
}

TEST(Formats, CachedMetricsTravelWithACopyUntilAMetricFieldChanges) {
    ECharFormat cached;
    cached.ascent = 10, cached.descent = 3, cached.midHeight = 6;
    cached.flags |= ECharFormat::kMetricsCached | ECharFormat::kBold;
    ECharFormat copy(cached);
    EXPECT_EQ(copy.flags, cached.flags);
    EXPECT_EQ(copy.ascent, 10);
    for (int change = 0; change < 3; ++change) {
        ECharFormat f(cached);
        if (change == 0) f.setTarget("frame");
        if (change == 1) f.setUrl("u", false);
        if (change == 2) f.setFontName("Sans", 10);
        EXPECT_EQ(f.flags & ECharFormat::kMetricsCached, 0u) << change;
        EXPECT_EQ(f.ascent, -1) << change;
        EXPECT_EQ(f.flags & ECharFormat::kBold, ECharFormat::kBold);
    }
    // A new record's defaults.
    ECharFormat fresh;
    EXPECT_EQ(fresh.color.argb, 0xFF000000u);
    EXPECT_EQ(fresh.size, -1);
    EXPECT_EQ(fresh.midHeight, -1);
}

TEST(Formats, TabStopsParseFieldByField) {
    struct Case {
        const char* text;
        std::vector<int32_t> stops;
    };
    for (const Case& c : {Case{"5,10,15", {5, 10, 15}}, Case{"", {}}, Case{",", {0, 0}},
                          Case{"10,,2x0", {10, 0, 20}}, Case{"abc", {0}},
                          // Too many digits saturate instead of wrapping.
                          Case{"99999999999999999999,7", {INT32_MAX, 7}}, Case{"2147483648", {INT32_MAX}}}) {
        EParaFormat p;
        p.parseTabStops(c.text);
        EXPECT_EQ(p.tabStops, c.stops) << '"' << c.text << '"';
        std::string back;
        p.formatTabStops(back);
        EParaFormat again;
        again.parseTabStops(back);
        EXPECT_TRUE(again.tabStopsEqual(p)) << back;
    }
}

TEST(Formats, BlockAttributesLeaveOutAlignAndBullet) {
    EParaFormat p;
    p.align = EParaFormat::kCenter;
    p.bullet = true;
    EXPECT_TRUE(p.hasNoBlockAttributes());
    p.growFloats(3);
    EXPECT_EQ(p.floatCount(), 13u);
    p.leftFloat[2] = 40;
    EXPECT_FALSE(p.hasNoBlockAttributes());
    EParaFormat other(p);
    EXPECT_TRUE(other.equals(p));
    other.resizeFloats(1);
    EXPECT_FALSE(other.equals(p));
    EXPECT_EQ(other.leftFloat, std::vector<uint16_t>{0});
    const int32_t stops[] = {3, 4};
    other.setTabStops(stops, 2);
    EXPECT_FALSE(other.hasNoBlockAttributes());
    other.setTabStops(stops, 0);
    EXPECT_EQ(other.tabStopCount(), 0);
}

TEST(Formats, FormatStackEntriesHoldCopies) {
    player::richtext::FormatState* top = nullptr;
    ECharFormat f;
    f.setTarget("one");
    EParaFormat p;
    p.indent = -20;
    player::richtext::pushFormatState(&top, "b", f, p);
    player::richtext::pushFormatState(&top, nullptr, f, p);
    f.setTarget("two");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->tagName, nullptr);
    EXPECT_STREQ(top->charFormat.target(), "one");
    EXPECT_EQ(top->paraFormat.indent, -20);
    EXPECT_EQ(top->display, 0);
    ASSERT_NE(top->previous, nullptr);
    EXPECT_EQ(*top->previous->tagName, "b");
    EXPECT_TRUE(player::richtext::popFormatState(&top));
    EXPECT_TRUE(player::richtext::popFormatState(&top));
    EXPECT_FALSE(player::richtext::popFormatState(&top));
}

struct Field : TextDeviceOwner {
    uint32_t fieldFlags() const override { return flags; }
    int32_t contentVersion() override { return 10; }
    const player::ColorTransform& fieldColorTransform() const override { return transform; }
    const player::MATRIX& fieldDeviceMatrix() const override { return matrix; }
    uint32_t flags = 0;
    player::ColorTransform transform;
    player::MATRIX matrix;
};

struct CountingDevice : EDevice {
    void beginDevice(DeviceClipScope*) override { ++begun; }
    void finishDevicePass() override { ++finished; }
    void deviceMetrics(int32_t& a, int32_t& d, int32_t& m) override { a = 9, d = 2, m = 5; }
    int begun = 0, finished = 0;
};

TEST(TextDevice, NestedPassesKeepTheKindUntilTheOutermostEnd) {
    Field field;
    CountingDevice device;
    device.owner = &field;
    EXPECT_EQ(device.clipRect.xmin, EDevice::kUnboundedMin);
    DeviceClipScope target{reinterpret_cast<void*>(0x10), player::SRECT{0, 100, 0, 50}};
    device.beginDraw(&target);
    device.beginDraw(nullptr);
    EXPECT_EQ(device.kind, EDevice::kDeviceFonts);
    EXPECT_EQ(device.begun, 1);
    device.endDraw();
    EXPECT_EQ(device.kind, EDevice::kDeviceFonts);
    EXPECT_EQ(device.surface, target.surface);
    device.endDraw();
    EXPECT_EQ(device.kind, EDevice::kNone);
    EXPECT_EQ(device.surface, nullptr);
    EXPECT_EQ(device.finished, 1);
    // An end without a begin changes nothing.
    EXPECT_FALSE(device.leaveNesting());
    device.endDraw();
    EXPECT_EQ(device.finished, 1);

    // An embedded-font pass keeps its kind after it ends.
    field.flags = TextDeviceOwner::kEmbeddedFonts;
    device.beginDraw(&target);
    EXPECT_EQ(device.kind, EDevice::kEmbeddedFonts);
    device.endDraw();
    EXPECT_EQ(device.kind, EDevice::kEmbeddedFonts);
    EXPECT_EQ(device.begun, 1);
    EXPECT_EQ(device.divide(7, 2), 3);
    EXPECT_EQ(device.divide(-7, 2), -3);
    EXPECT_EQ(device.divide(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(device.divide(5, 0), 0);
}

TEST(TextDevice, MetricsAreComputedOnceAndMarked) {
    Field field;
    CountingDevice device;
    device.owner = &field;
    device.beginDraw(nullptr);
    ECharFormat f;
    f.flags = ECharFormat::kKerning;
    f.ensureMetrics(device, 10);
    EXPECT_EQ(f.ascent, 9);
    EXPECT_EQ(f.descent, 2);
    EXPECT_EQ(f.midHeight, 5);
    EXPECT_TRUE(f.flags & ECharFormat::kMetricsCached);
    EXPECT_TRUE(device.formatSelected);
    EXPECT_TRUE(device.kerningEnabled());
    f.ascent = 1;
    f.ensureMetrics(device, 10);
    EXPECT_EQ(f.ascent, 1);
    device.endDraw();
}

} // namespace
