#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/geometry/TagBuffer.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/tests/BitmapTestSupport.h"

namespace player {
namespace {

void fillPattern(SBitmapCore& store) {
    for (int32_t y = 0; y < store.height(); ++y)
        for (int32_t x = 0; x < store.width(); ++x)
            reinterpret_cast<uint32_t*>(store.bits() + y * store.rowBytes())[x] = patternPixel(x, y);
}

TEST(SBitmapCore, RowBytesFollowTheFormatTable) {
    struct Case {
        int32_t format;
        uint32_t w1, w7, w33;
    };
    const Case cases[] = {{0, 4, 4, 8},   {1, 4, 4, 12},   {2, 4, 4, 20},   {3, 4, 8, 36},
                          {4, 4, 16, 68}, {5, 4, 28, 132}, {6, 4, 28, 132}, {7, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SBitmapCore::rowBytesFor(c.format, 1), c.w1) << c.format;
        EXPECT_EQ(SBitmapCore::rowBytesFor(c.format, 7), c.w7) << c.format;
        EXPECT_EQ(SBitmapCore::rowBytesFor(c.format, 33), c.w33) << c.format;
    }
}

TEST(SBitmapCore, AStoreWithoutWidthOrHeightReadsOpaqueBlack) {
    SBitmapCore empty;
    EXPECT_EQ(pixelAt(empty, 0, 0), 0xFF000000u);
    SBitmapCore zeroWide;
    EXPECT_FALSE(zeroWide.allocateBits(kBitmapArgb32, 0, 10, nullptr, false, false));
    EXPECT_EQ(pixelAt(zeroWide, 3, 3), 0xFF000000u);
}

TEST(SBitmapCore, AllocationsOfTwoGigabytesOrOutsideThePlayersLimitsFailWithoutPixels) {
    struct Case {
        int32_t format, width, height;
    };
    const Case refused[] = {
        {kBitmapArgb32, 0x4000, 0x8000},               // exactly 0x80000000 bytes
        {kBitmapArgb32, 0x10000, 0x10000},             // 2^34 bytes: 0 in 32 bits
        {kBitmap8Bit, 0x10000, 0x8000},                // 0x80000000 one byte a pixel
        {kBitmapArgb32, SBitmapCore::kMaxSide + 1, 1}, // its row bytes wrap in 32 bits
        {kBitmapArgb32, 0x40000001, 1},
        {kBitmapArgb32, -4, 4},
        {kBitmapArgb32, 4, 0},
    };
    for (const Case& c : refused) {
        SBitmapCore store;
        EXPECT_FALSE(store.allocateBits(c.format, c.width, c.height, nullptr, false, false))
            << c.width << "x" << c.height;
        EXPECT_EQ(store.bits(), nullptr);
    }
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 3, 2, nullptr, true, false));
    EXPECT_EQ(store.rowBytes(), 32);
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 3, 2, nullptr, false, false));
    EXPECT_EQ(store.rowBytes(), 12);
}

TEST(SBitmapCore, DataStaysUntilTheLastUnlockAndBitsStayAfterIt) {
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 2, 2, nullptr, false, false));
    EXPECT_EQ(store.data(), nullptr);
    store.lockBits(0);
    store.lockBits(0);
    store.unlockBits();
    EXPECT_EQ(store.data(), store.bits());
    EXPECT_NE(store.data(), nullptr);
    store.unlockBits();
    EXPECT_EQ(store.data(), nullptr);
    EXPECT_NE(store.bits(), nullptr);
    // A store that was never built has no pixels to lock.
    SBitmapCore unbuilt;
    unbuilt.setFormat(kBitmapArgb32);
    unbuilt.setSize(4, 4);
    unbuilt.lockBits(0);
    EXPECT_EQ(unbuilt.data(), nullptr);
    unbuilt.unlockBits();
}

TEST(SBitmapCore, ATransparentBorderReadsTransparentOutsideTheInterior) {
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, false));
    std::memset(store.bits(), 0, 4 * 16);
    auto* pixels = reinterpret_cast<uint32_t*>(store.bits());
    pixels[1 * 4 + 1] = 0xFF112233;
    pixels[2 * 4 + 2] = 0x80404040;
    store.checkTransparentBorder();
    EXPECT_TRUE(store.transparentBorder());
    EXPECT_TRUE(store.borderChecked());
    store.lockBits(0);
    EXPECT_EQ(pixelAt(store, 1, 1), 0xFF112233u);
    EXPECT_EQ(pixelAt(store, -7, 1), 0u);
    EXPECT_EQ(pixelAt(store, 3, 2), 0u);
    EXPECT_EQ(pixelAt(store, 2, 40), 0u);
    store.unlockBits();
    // A write clears the check; one opaque border pixel ends the border, and
    // clamped reads then reach the edge.
    store.lockBits(1);
    EXPECT_FALSE(store.borderChecked());
    pixels[3 * 4 + 0] = 0xFF0000FF;
    store.unlockBits();
    store.checkTransparentBorder();
    EXPECT_FALSE(store.transparentBorder());
    EXPECT_TRUE(store.borderChecked());
    store.lockBits(0);
    EXPECT_EQ(pixelAt(store, -5, 9), 0xFF0000FFu);
    store.unlockBits();
}

TEST(SBitmapCore, FiveBitChannelsWidenThroughTheTable) {
    const std::pair<int, int> widen[] = {{0, 0}, {1, 15}, {16, 135}, {31, 255}};
    for (auto [v, expected] : widen) EXPECT_EQ(kWiden5[v], expected) << v;
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmap1555, 3, 1, nullptr, false, false));
    const uint16_t row[3] = {0x7FFF, uint16_t(1 << 10 | 16 << 5 | 0), 0x8000};
    std::memcpy(store.bits(), row, sizeof row);
    store.lockBits(0);
    EXPECT_EQ(pixelAt(store, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(store, 1, 0), 0xFF0F8700u);
    EXPECT_EQ(pixelAt(store, 2, 0), 0xFF000000u); // the unused top bit is ignored
    EXPECT_EQ(pixelAt(store, 9, 0), 0xFF000000u); // clamped to the last pixel
    store.unlockBits();
}

TEST(SBitmapCore, PaletteFormatsReadTheirIndexFromTheRowAndClamp) {
    BitmapPalette palette;
    palette.count = 256;
    for (uint32_t i = 0; i < 256; ++i) palette.colors[i] = 0xFF000000u | i;
    struct Case {
        int32_t format;
        uint8_t rowByte0, rowByte1;
        int32_t x;
        uint32_t index;
    };
    const Case cases[] = {
        {kBitmap1Bit, 0x40, 0, 1, 1},   {kBitmap1Bit, 0x40, 0, 0, 0},   {kBitmap1Bit, 0x01, 0, 7, 1},
        {kBitmap2Bit, 0x1B, 0, 0, 0},   {kBitmap2Bit, 0x1B, 0, 2, 2},   {kBitmap2Bit, 0x1B, 0, 3, 3},
        {kBitmap4Bit, 0xA5, 0, 0, 0xA}, {kBitmap4Bit, 0xA5, 0, 1, 5},   {kBitmap8Bit, 7, 200, 1, 200},
        {kBitmap8Bit, 7, 200, -3, 7},   {kBitmap8Bit, 7, 200, 50, 200},
    };
    for (const Case& c : cases) {
        SBitmapCore store;
        // Two pixels of 8 bits, or a byte's worth of the smaller formats.
        const int32_t width = c.format == kBitmap8Bit ? 2 : 8 >> c.format;
        ASSERT_TRUE(store.allocateBits(c.format, width, 1, &palette, false, false));
        store.bits()[0] = c.rowByte0;
        store.bits()[1] = c.rowByte1;
        store.lockBits(0);
        EXPECT_EQ(pixelAt(store, c.x, 0), 0xFF000000u | c.index) << c.format << " x " << c.x;
        store.unlockBits();
    }
    // A colour with alpha below 0xFF makes the store transparent.
    BitmapPalette translucent;
    translucent.count = 2;
    translucent.colors[0] = 0xFF000000;
    translucent.colors[1] = 0x80404040;
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmap8Bit, 4, 4, &translucent, false, false));
    EXPECT_TRUE(store.hasAlpha());
    EXPECT_EQ(store.paletteColors()[1], 0x80404040u);
}

TEST(SBitmapCore, FilteredReadsAreBilinearUnlessThePainterMinifies) {
    SBitmapCore empty;
    WidePixel out{};
    empty.sampleFiltered(0, 0, out, SampleFootprint{});
    EXPECT_EQ(out.toArgb(), 0xFF000000u);

    SBitmapCore pair;
    ASSERT_TRUE(pair.allocateBits(kBitmapArgb32, 2, 1, nullptr, false, false));
    reinterpret_cast<uint32_t*>(pair.bits())[0] = 0xFF000000;
    reinterpret_cast<uint32_t*>(pair.bits())[1] = 0xFFC8C8C8;
    pair.lockBits(0);
    pair.sampleFiltered(0x8000, 0, out, SampleFootprint{});
    EXPECT_EQ(out.toArgb(), 0xFF646464u) << "half way, the row below clamped";
    pair.sampleFiltered(0x10000 + 0x8000, 0, out, SampleFootprint{});
    EXPECT_EQ(out.toArgb(), 0xFFC8C8C8u) << "the last column pairs with itself";
    pair.unlockBits();

    // A 2 : 1 minification averages the 2 × 2 footprint; transparent pixels
    // are left out unless the fill blends.
    SBitmapCore store;
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, false));
    for (int32_t i = 0; i < 16; ++i) reinterpret_cast<uint32_t*>(store.bits())[i] = 0xFFC8C8C8;
    SampleFootprint half{0x20000, 0, 0, 0x20000, 0};
    store.lockBits(0);
    store.sampleFiltered(0, 0, out, half);
    EXPECT_NEAR(out.r, 200, 1);
    EXPECT_NEAR(out.a, 255, 1);
    reinterpret_cast<uint32_t*>(store.bits())[1] = 0;
    reinterpret_cast<uint32_t*>(store.bits())[4] = 0;
    store.sampleFiltered(0, 0, out, half);
    EXPECT_NEAR(out.r, 200, 1) << "not darkened by the transparent pixels";
    EXPECT_NEAR(out.a, 255, 1);
    half.blend = 1;
    store.sampleFiltered(0, 0, out, half);
    EXPECT_NEAR(out.a, 128, 2);
    store.unlockBits();
}

TEST(SBitmapCore, AFailedRebuildPurgesTheCacheAndRetriesOnce) {
    BitmapTestHost host;
    // Another image, decoded and unlocked, holds the cache's memory.
    SBitmapCore other(&host);
    host.builder.buildBits(&other, &host, nullptr, false);
    ASSERT_NE(other.bits(), nullptr);

    SBitmapCore store(&host);
    host.builder.buildBits(&store, &host, nullptr, true); // the header and the item
    ASSERT_NE(store.cacheItem(), nullptr);
    ASSERT_EQ(store.bits(), nullptr);
    host.builder.failures = 1;
    store.lockBits(0);
    ASSERT_NE(store.data(), nullptr);
    EXPECT_EQ(pixelAt(store, 5, 6), patternPixel(5, 6));
    EXPECT_EQ(other.bits(), nullptr) << "the purge made room";
    store.unlockBits();
    // Purged by the cache, the store decodes again on the next lock.
    host.bitmapCache().purgeBytes(1);
    EXPECT_EQ(store.bits(), nullptr);
    store.lockBits(0);
    EXPECT_EQ(pixelAt(store, 7, 7), patternPixel(7, 7));
    store.unlockBits();
}

TEST(SBitmapCore, ReleasingDeepDeletesTheLevelsAndReleasesTheSource) {
    BitmapTestHost host;
    SBitmapCore store(&host);
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 8, 8, nullptr, false, false));
    ASSERT_NE(store.nextLevel(&host), nullptr);
    SyntheticFrameSource source(4, 4);
    store.setSource(&source);
    store.setSource(&source);
    EXPECT_EQ(source.refs, 1);
    store.releaseBits(false);
    EXPECT_EQ(store.bits(), nullptr);
    EXPECT_NE(store.existingNextLevel(), nullptr);
    EXPECT_EQ(source.refs, 0);
    store.releaseBits(true);
    EXPECT_EQ(store.existingNextLevel(), nullptr);
}

TEST(SBitmapCore, TheSourceHoldsTheTagBufferForTheStoresLifetime) {
    static const uint8_t bytes[16] = {};
    TagBuffer* buffer = TagBuffer::create(bytes, 16, 16);
    {
        BitmapTagRecord record;
        record.holder = buffer;
        record.start = 2;
        record.length = 10;
        SBitmapCore store(nullptr, record);
        EXPECT_EQ(buffer->refCount(), 2);
        EXPECT_EQ(store.source().start, 2);
        EXPECT_EQ(store.source().length, 10);
    }
    EXPECT_EQ(buffer->refCount(), 1);
    buffer->release();
}

// Counts its destruction.
class CountedStore : public SBitmapCore {
public:
    explicit CountedStore(int* deaths) : deaths_(deaths) {}
    ~CountedStore() override { ++*deaths_; }

private:
    int* deaths_;
};

TEST(SBitmapHandle, CountsHoldersAndDropsPixelsOrTheStoreAsAsked) {
    int deaths = 0;
    auto* store = new CountedStore(&deaths);
    ASSERT_TRUE(store->allocateBits(kBitmapArgb32, 2, 2, nullptr, false, false));
    store->markPurgeWhenUnshared();
    SBitmapHandle* handle = store->takeHandle();
    EXPECT_EQ(store->takeHandle(), handle);
    EXPECT_EQ(handle->count(), 3);
    SBitmapHandle::release(handle, false);
    EXPECT_NE(store->bits(), nullptr) << "still shared";
    SBitmapHandle::release(handle, false);
    EXPECT_EQ(store->bits(), nullptr) << "unshared: purged";
    EXPECT_EQ(deaths, 0);
    SBitmapHandle::release(handle, false);
    EXPECT_EQ(deaths, 1);

    // A store that goes first leaves its holders a handle without a store.
    auto* owner = new CountedStore(&deaths);
    SBitmapHandle* held = owner->takeHandle();
    delete owner;
    EXPECT_EQ(held->core(), nullptr);
    SBitmapHandle::release(held, true);
    EXPECT_EQ(deaths, 2);

    // A holder that leaves the store alive (a fill that drew it) keeps the
    // handle on its store: a sharer still finds it, and its owner's last
    // release deletes it (forgotten, the store of a file's image leaked).
    auto* library = new CountedStore(&deaths);
    SBitmapHandle* shared = library->takeHandle();
    SBitmapHandle* fill = library->takeHandle();
    SBitmapHandle::release(fill, true);
    EXPECT_EQ(shared->core(), library);
    SBitmapHandle::release(shared, false);
    EXPECT_EQ(deaths, 2);
    SBitmapHandle::release(shared, false);
    EXPECT_EQ(deaths, 3);
}

TEST(SBitmapCore, ASurfaceBackedStoreShowsTheSurfacesPixelsWithoutCounting) {
    TestRenderHost host;
    CpuBitmapSurface surface(&host, 4, 3, 2);
    ASSERT_TRUE(surface.lock(nullptr, 1));
    reinterpret_cast<uint32_t*>(surface.pixels() + 2 * surface.rowBytes())[3] = 0x80402010;
    surface.unlock(0);
    SBitmapCore store;
    store.attachSurface(&surface, 4, 3);
    EXPECT_TRUE(store.surfaceBacked());
    EXPECT_TRUE(store.hasAlpha());
    EXPECT_EQ(store.format(), kBitmapArgb32);
    EXPECT_EQ(store.lockCount(), 1);
    store.lockBits(0);
    store.unlockBits();
    store.unlockBits();
    EXPECT_EQ(store.lockCount(), 1);
    EXPECT_EQ(pixelAt(store, 3, 2), 0x80402010u);

    CpuBitmapSurface rgb16(&host, 2, 2, 0);
    SBitmapCore store16;
    store16.attachSurface(&rgb16, 2, 2);
    EXPECT_EQ(store16.format(), kBitmap1555);
    EXPECT_FALSE(store16.hasAlpha());

    SBitmapCore none;
    none.attachSurface(nullptr, 0, 5);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(pixelAt(none, 0, 0), 0xFF000000u);
}

// A decode on a worker thread owns the store: the main thread's lock waits
// for it, and releases or texture detaches asked for meanwhile wait for the
// main thread's finish.
TEST(SBitmapCore, ADecodeOnAWorkerHandsTheStoreBackThroughTheCondition) {
    BitmapTestHost host;
    RecordingContext context;
    SBitmapCore store(&host);
    store.setCacheItem(new ImageBitsCacheItem(&host.bitmapCache(), &host, &store));
    // An earlier decode left a texture; the set-up dropped the pixels.
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 8, 8, nullptr, false, false));
    ASSERT_TRUE(store.uploadLevel(&context, 0, 0, 11));
    store.releaseBits(false);
    context.take();
    ASSERT_TRUE(store.queueDecode());
    EXPECT_FALSE(store.queueDecode()) << "one decode at a time";

    std::atomic<bool> go{false};
    std::thread worker([&] {
        store.beginDecode();
        while (!go.load()) std::this_thread::yield();
        const int32_t locks = store.lockCount();
        store.allocateBits(kBitmapArgb32, 8, 8, nullptr, false, false);
        fillPattern(store);
        store.setLockCount(locks);
        store.endDecode();
    });
    while (!store.decoding()) std::this_thread::yield();
    store.releaseBits(false);
    store.detachTexture(&context, 0);
    EXPECT_TRUE(context.take().empty()) << "recorded, not applied";
    go.store(true);
    store.lockBits(0); // waits for the worker
    worker.join();
    ASSERT_NE(store.data(), nullptr);
    EXPECT_EQ(pixelAt(store, 3, 4), patternPixel(3, 4));
    EXPECT_EQ(host.builder.builds, 0) << "the lock did not decode again";
    EXPECT_FALSE(store.decodeQueued());
    store.unlockBits();

    // The finish applies the detach, then the release (which drops the
    // texture's copy once more).
    store.touchCacheItem();
    EXPECT_EQ(host.bitmapCache().bytes(), 256u);
    store.applyDeferred();
    EXPECT_EQ(context.take(), (std::vector<std::string>{"8x8 release", "8x8 release"}));
    EXPECT_EQ(store.bits(), nullptr);
    EXPECT_EQ(host.bitmapCache().bytes(), 0u);
    store.applyDeferred();
    EXPECT_TRUE(context.take().empty()) << "applied once";
}

} // namespace
} // namespace player
