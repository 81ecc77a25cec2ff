// Device text on the GPU through the device's text cache, over a GPU
// interface that records its coverage textures and quads: one upload for
// text drawn twice (a colour change too), clipped runs reused only at the
// same offsets and size, narrow and wide text keys, least-recently-used
// eviction within the surface's area, textures cut to their ink, and
// nothing without a surface.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "player/display/IGPUCompositing.h"
#include "player/text/device/DeviceTextCache.h"
#include "player/text/device/PlatformEDevice.h"

namespace player::richtext {
namespace {

struct RecordingGpu : IGPUCompositing {
    void beginFrameCalc() override {}
    void setSampleFactor(int32_t) override {}
    bool beginPaint(const SRECT*, int32_t, uint32_t) override { return true; }
    void punchRect(const SRECT&) override {}
    void endPaint() override {}
    void strokeRect(const SRECT&, int32_t, uint32_t) override {}
    void flushDeferred() override {}
    int32_t clipDepth() const override { return 0; }
    void beginClip(const SRECT&) override {}
    void endClipDefinition() override {}
    void popClip() override {}
    TessellatorSettings& tessellatorSettings() override { return settings; }

    GpuTextCacheList* textCaches() override { return &caches; }
    uint32_t createCoverageTexture(const uint8_t* mask, int32_t w, int32_t h) override {
        const uint32_t id = next++;
        textures[id] = std::vector<uint8_t>(mask, mask + size_t(w) * size_t(h));
        ++uploads;
        return id;
    }
    bool holdsCoverageTexture(uint32_t id) const override { return textures.count(id) != 0; }
    void releaseCoverageTexture(uint32_t id) override { textures.erase(id); }
    void drawCoverageTexture(uint32_t id, const float corners[8], const float[8], uint32_t argb) override {
        quads.push_back(Quad{id, corners[0], corners[1], corners[4], corners[5], argb});
    }

    struct Quad {
        uint32_t texture;
        float x0, y0, x1, y1;
        uint32_t argb;
    };
    TessellatorSettings settings;
    GpuTextCacheList caches;
    std::map<uint32_t, std::vector<uint8_t>> textures;
    std::vector<Quad> quads;
    uint32_t next = 1;
    int32_t uploads = 0;
};

// A device-font field drawing through gpu.
class GpuField : public TextDeviceOwner {
public:
    explicit GpuField(IGPUCompositing* g) : gpu(g) {}
    uint32_t fieldFlags() const override { return 0; }
    int32_t contentVersion() override { return version; }
    const ColorTransform& fieldColorTransform() const override { return cx; }
    const MATRIX& fieldDeviceMatrix() const override { return matrix; }
    IGPUCompositing* gpuInterface() const override { return gpu; }
    IGPUCompositing* gpu;
    int32_t version = 10;
    ColorTransform cx;
    MATRIX matrix;
};

class DeviceTextCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.owner = &field;
        device.cacheSurfaceWidth = 400;
        device.cacheSurfaceHeight = 60;
        device.beginDraw(nullptr);
        ECharFormat f;
        f.setFontName("DejaVu Sans", 10);
        f.size = -16;
        device.selectFormat(f, 10);
        device.gpuClip = SRECT{0, 1000, 0, 1000};
    }
    void TearDown() override { device.endDraw(); }
    void draw(const std::u16string& text, int32_t x, int32_t y, uint32_t argb = 0xFF000000) {
        std::vector<EChar> run;
        for (char16_t c : text) run.push_back(EChar{uint16_t(c), 0, 0});
        device.drawRun(float(x), float(y), run.data(), nullptr, int32_t(run.size()), argb, nullptr, nullptr);
    }
    RecordingGpu gpu;
    GpuField field{&gpu};
    DeviceFontHost host;
    PlatformEDevice device{&host};
};

TEST_F(DeviceTextCacheTest, TextDrawnTwiceUploadsOnceAndAColourChangeReusesIt) {
    draw(u"Hamburg", 10, 30);
    draw(u"Hamburg", 50, 40);
    draw(u"Hamburg", 50, 40, 0xFFFF0000);
    ASSERT_NE(device.textCache(), nullptr);
    EXPECT_EQ(gpu.uploads, 1);
    EXPECT_EQ(device.textCache()->reuses(), 2);
    ASSERT_EQ(gpu.quads.size(), 3u);
    EXPECT_EQ(gpu.quads[0].texture, gpu.quads[2].texture);
    EXPECT_EQ(gpu.quads[2].argb, 0xFFFF0000u);
    // Moved with the run's origin.
    EXPECT_EQ(gpu.quads[1].x0 - gpu.quads[0].x0, 40);
    EXPECT_EQ(gpu.quads[1].y0 - gpu.quads[0].y0, 10);
    // The mask holds the text's coverage: white drawn, green byte kept.
    const std::vector<uint8_t>& mask = gpu.textures.begin()->second;
    int32_t covered = 0;
    for (uint8_t v : mask) covered += v > 128;
    EXPECT_GT(covered, 50);
    // Another text is another texture.
    draw(u"Hamburgefonts", 10, 30);
    EXPECT_EQ(gpu.uploads, 2);
}

TEST_F(DeviceTextCacheTest, ARunWiderThanTheSurfaceIsClippedAndReusedOnlyAtTheSameOffsets) {
    device.cacheSurfaceWidth = 200;
    const std::u16string wide = u"A run far wider than the surface it is drawn on";
    draw(wide, 5, 30);
    ASSERT_NE(device.textCache(), nullptr);
    const DeviceTextCache::Entry* e = device.textCache()->head();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->clipped);
    EXPECT_EQ(e->width, 200);
    EXPECT_LE(e->inkX + e->inkWidth, 200);
    draw(wide, 5, 30);
    EXPECT_EQ(gpu.uploads, 1);
    // Starting left of the surface moves the clip offsets: drawn anew.
    draw(wide, -20, 30);
    EXPECT_EQ(gpu.uploads, 2);
    EXPECT_EQ(device.textCache()->head()->clipX, -20);
    EXPECT_EQ(device.textCache()->entryCount(), 1);
}

TEST_F(DeviceTextCacheTest, AsciiRunsAreKeyedByNarrowTextOthersByTheirCodeUnits) {
    draw(u"cafe", 10, 30);
    const DeviceTextCache::Entry* ascii = device.textCache()->head();
    ASSERT_TRUE(ascii && ascii->narrow && !ascii->wide);
    EXPECT_EQ(*ascii->narrow, "cafe");
    draw(u"caf\u00E9", 10, 30);
    const DeviceTextCache::Entry* accented = device.textCache()->head();
    ASSERT_TRUE(accented && accented->wide && !accented->narrow);
    EXPECT_EQ(*accented->wide, u"caf\u00E9");
    EXPECT_EQ(gpu.uploads, 2);
}

TEST_F(DeviceTextCacheTest, EntriesBeyondTheSurfacesAreaGoLeastRecentFirst) {
    const std::u16string texts[] = {u"first words", u"second words", u"third words",  u"fourth words",
                                    u"fifth words", u"sixth words",  u"seventh word", u"eighth words",
                                    u"ninth words", u"tenth words",  u"eleventh one", u"twelfth words"};
    device.cacheSurfaceWidth = 200;
    device.cacheSurfaceHeight = 40;
    for (const std::u16string& t : texts) draw(t, 0, 20);
    DeviceTextCache* cache = device.textCache();
    ASSERT_NE(cache, nullptr);
    // Each texture is some 90 × 15 inked pixels: the 200 × 40 surface
    // holds about half of them.
    EXPECT_LE(cache->totalArea(), 200 * 40);
    EXPECT_LT(cache->entryCount(), 12);
    EXPECT_GT(cache->entryCount(), 2);
    // The newest stays, the first went.
    EXPECT_EQ(*cache->head()->narrow, "twelfth words");
    bool first = false;
    for (const DeviceTextCache::Entry* e = cache->head(); e; e = e->next)
        first |= *e->narrow == "first words";
    EXPECT_FALSE(first);
    EXPECT_EQ(int32_t(gpu.textures.size()), cache->entryCount());
    // Using an old one makes it the most recent.
    const std::string oldest =
        *[&] {
            const DeviceTextCache::Entry* e = cache->head();
            while (e->next) e = e->next;
            return e;
        }()
             ->narrow;
    draw(std::u16string(oldest.begin(), oldest.end()), 0, 20);
    EXPECT_EQ(*cache->head()->narrow, oldest);
}

// Lines 18 pixels apart drawn through a 160 × 40 surface: their padded boxes
// (27 rows each) overlap and sum past the surface's area, their ink does not,
// so a second frame of the same lines draws from the cache alone. A run of
// spaces keeps an entry with no texture and is not drawn again either.
TEST_F(DeviceTextCacheTest, TexturesHoldOnlyTheInkSoAFrameOfLinesStaysCached) {
    device.cacheSurfaceWidth = 160;
    device.cacheSurfaceHeight = 40;
    const std::u16string lines[] = {u"Sphinx of quartz", u"judge my vow", u"waltz nymph", u"   "};
    const auto frame = [&] {
        for (int32_t i = 0; i < 4; ++i) draw(lines[i], 4, 14 + 18 * i);
    };
    frame();
    DeviceTextCache* cache = device.textCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->entryCount(), 4);
    int64_t boxes = 0;
    for (const DeviceTextCache::Entry* e = cache->head(); e; e = e->next) {
        boxes += int64_t(e->width) * e->height;
        if (e->narrow && *e->narrow == "   ") {
            EXPECT_EQ(e->texture, 0u);
            continue;
        }
        ASSERT_NE(gpu.textures.count(e->texture), 0u);
        const std::vector<uint8_t>& mask = gpu.textures[e->texture];
        ASSERT_EQ(mask.size(), size_t(e->inkWidth) * e->inkHeight);
        // Cut to the ink: the first and last rows and columns are inked.
        const auto rowInked = [&](int32_t r) {
            for (int32_t c = 0; c < e->inkWidth; ++c)
                if (mask[size_t(r) * e->inkWidth + c]) return true;
            return false;
        };
        const auto columnInked = [&](int32_t c) {
            for (int32_t r = 0; r < e->inkHeight; ++r)
                if (mask[size_t(r) * e->inkWidth + c]) return true;
            return false;
        };
        EXPECT_TRUE(rowInked(0) && rowInked(e->inkHeight - 1));
        EXPECT_TRUE(columnInked(0) && columnInked(e->inkWidth - 1));
        EXPECT_LT(e->inkHeight, e->height);
    }
    EXPECT_GT(boxes, 160 * 40);
    EXPECT_LE(cache->totalArea(), 160 * 40);
    EXPECT_EQ(gpu.uploads, 3);
    // The quad of a line covers its ink where the box put it.
    const RecordingGpu::Quad first = gpu.quads[0];
    const DeviceTextCache::Entry* sphinx = cache->head();
    while (sphinx && *sphinx->narrow != "Sphinx of quartz") sphinx = sphinx->next;
    ASSERT_NE(sphinx, nullptr);
    EXPECT_EQ(first.x0, float(4 - sphinx->originX + sphinx->inkX));
    EXPECT_EQ(first.y1 - first.y0, float(sphinx->inkHeight));
    gpu.quads.clear();
    frame();
    EXPECT_EQ(gpu.uploads, 3);
    EXPECT_EQ(cache->reuses(), 4);
    ASSERT_EQ(gpu.quads.size(), 3u);
    EXPECT_EQ(gpu.quads[0].x0, first.x0);
    EXPECT_EQ(gpu.quads[0].y0, first.y0);
}

TEST_F(DeviceTextCacheTest, WithoutASurfaceNothingIsDrawnAndTheInterfaceDestroysItsCaches) {
    device.endDraw();
    RecordingGpu other;
    GpuField bare(&other);
    PlatformEDevice none(&host);
    none.owner = &bare;
    none.beginDraw(nullptr);
    ECharFormat f;
    f.setFontName("DejaVu Sans", 10);
    f.size = -16;
    none.selectFormat(f, 10);
    const EChar run[2] = {EChar{'a', 0, 0}, EChar{'b', 0, 0}};
    none.drawRun(0, 20, run, nullptr, 2, 0xFF000000, nullptr, nullptr);
    none.endDraw();
    EXPECT_EQ(none.textCache(), nullptr);
    EXPECT_TRUE(other.quads.empty());

    device.beginDraw(nullptr);
    draw(u"kept", 10, 30);
    ASSERT_NE(device.textCache(), nullptr);
    EXPECT_EQ(gpu.caches.head, device.textCache());
    gpu.caches.destroyAll();
    EXPECT_EQ(device.textCache(), nullptr);
    EXPECT_TRUE(gpu.textures.empty());
}

// Two devices of one host: each run is keyed by its own device's font,
// whichever device chose a format last (the host's default format follows
// the last choice).
TEST_F(DeviceTextCacheTest, EachDeviceKeysItsRunsByItsOwnFont) {
    PlatformEDevice other(&host);
    other.owner = &field;
    other.cacheSurfaceWidth = 400;
    other.cacheSurfaceHeight = 60;
    other.beginDraw(nullptr);
    ECharFormat big;
    big.setFontName("DejaVu Sans", 10);
    big.size = -30;
    other.selectFormat(big, 10);
    other.gpuClip = SRECT{0, 1000, 0, 1000};
    draw(u"same", 10, 30);
    const std::vector<EChar> run = {EChar{'s', 0, 0}, EChar{'a', 0, 0}, EChar{'m', 0, 0}, EChar{'e', 0, 0}};
    other.drawRun(10, 40, run.data(), nullptr, 4, 0xFF000000, nullptr, nullptr);
    other.endDraw();
    // The key dropped (as at a pass's start) is looked up again.
    ASSERT_NE(device.textCache(), nullptr);
    device.textCache()->invalidateKey();
    draw(u"same", 10, 30);
    ASSERT_TRUE(device.textCache() && device.textCache()->head());
    EXPECT_EQ(device.textCache()->head()->key->size, -16);
    EXPECT_EQ(device.textCache()->reuses(), 1);
    ASSERT_TRUE(other.textCache() && other.textCache()->head());
    EXPECT_EQ(other.textCache()->head()->key->size, -30);
}

} // namespace
} // namespace player::richtext
