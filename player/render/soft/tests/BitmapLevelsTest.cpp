#include <gtest/gtest.h>

#include <algorithm>

#include "gc/GCHeap.h"

#include "player/foundation/BackgroundThreadManager.h"
#include "player/render/soft/tests/BitmapTestSupport.h"

namespace player {
namespace {

uint32_t* row32(SBitmapCore& store, int32_t y) {
    return reinterpret_cast<uint32_t*>(store.bits() + int64_t(y) * store.rowBytes());
}

// The truncated per-lane mean of four ARGB words.
uint32_t mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum =
            ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        out |= (sum / 4) << shift;
    }
    return out;
}

// Halves an image of ARGB words once, the reference the levels must match.
std::vector<uint32_t> halve(const std::vector<uint32_t>& image, int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w / 2) * (h / 2));
    for (int32_t y = 0; y < h / 2; ++y)
        for (int32_t x = 0; x < w / 2; ++x)
            out[y * (w / 2) + x] = mean4(image[2 * y * w + 2 * x], image[2 * y * w + 2 * x + 1],
                                         image[(2 * y + 1) * w + 2 * x], image[(2 * y + 1) * w + 2 * x + 1]);
    return out;
}

TEST(MipLevels, OnlyEvenSidesAboveOneGetALevel) {
    BitmapTestHost host;
    struct Case {
        int32_t w, h;
        bool hasLevel;
    };
    const Case cases[] = {{7, 8, false}, {1, 2, false}, {2, 1, false},
                          {8, 7, false}, {2, 2, true},  {8, 6, true}};
    for (const Case& c : cases) {
        SBitmapCore store(&host);
        store.setFormat(kBitmapArgb32);
        store.setSize(c.w, c.h);
        EXPECT_EQ(store.nextLevel(&host) != nullptr, c.hasLevel) << c.w << "x" << c.h;
    }
    SBitmapCore store(&host);
    ASSERT_TRUE(store.allocateBits(kBitmap1555, 8, 6, nullptr, false, false));
    SBitmapCore* level = store.nextLevel(&host);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(store.nextLevel(&host), level) << "made once";
    EXPECT_EQ(level->width(), 4);
    EXPECT_EQ(level->height(), 3);
    EXPECT_EQ(level->format(), kBitmapArgb32);
    EXPECT_EQ(level->bits(), nullptr) << "no pixels until needed";
    EXPECT_EQ(level->nextLevel(&host), nullptr);
    SBitmapCore flat(&host);
    ASSERT_TRUE(flat.allocateBits(kBitmapArgb32, 8, 8, nullptr, false, true));
    EXPECT_EQ(flat.nextLevel(&host), nullptr) << "no levels asked";
}

TEST(MipLevels, ALevelOfASixteenBitImageHoldsTruncatedMeansInThirtyTwoBits) {
    BitmapTestHost host;
    SBitmapCore store(&host);
    ASSERT_TRUE(store.allocateBits(kBitmap1555, 4, 2, nullptr, false, false));
    // Channels 31, 1, 16, 0 (widened 255, 15, 135, 0) in red; blue and green
    // chosen so their sums are not multiples of four.
    const uint16_t rows[2][4] = {{31 << 10 | 3, 1 << 10 | 5 << 5, 0x7FFF, 0},
                                 {16 << 10 | 1, 0, 0x7FFF, 0x7FFF}};
    for (int y = 0; y < 2; ++y) std::memcpy(store.bits() + y * store.rowBytes(), rows[y], sizeof rows[y]);
    SBitmapCore* level = store.nextLevel(&host);
    ASSERT_NE(level, nullptr);
    level->lockBits(0); // rebuilt through its cache item
    ASSERT_NE(level->data(), nullptr);
    EXPECT_EQ(level->format(), kBitmapArgb32);
    // Red (255 + 15 + 135 + 0) / 4 = 101; green (0 + 47 + 0 + 0) / 4 = 11;
    // blue (31 + 0 + 15 + 0) / 4 = 11.
    EXPECT_EQ(pixelAt(*level, 0, 0), 0xFF000000u | 101u << 16 | 11u << 8 | 11u);
    EXPECT_EQ(pixelAt(*level, 1, 0), 0xFF000000u | 191u << 16 | 191u << 8 | 191u);
    level->unlockBits();
    EXPECT_EQ(host.bitmapCache().bytes(BitmapCacheItem::kMipLevel), uint64_t(level->rowBytes()) * 1);
}

TEST(MipLevels, DeepLevelsHalveStepByStepAndInvalidationRebuildsTheChangedRectangle) {
    BitmapTestHost host;
    SBitmapCore store(&host);
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 16, 8, nullptr, false, false));
    std::vector<uint32_t> image(16 * 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            image[y * 16 + x] = row32(store, y)[x] = patternPixel(x * 13, y * 29);
    SBitmapCore* l1 = store.nextLevel(&host);
    SBitmapCore* l2 = l1->nextLevel(&host);
    SBitmapCore* l3 = l2->nextLevel(&host);
    ASSERT_NE(l3, nullptr);
    // The third level is made straight from the top, three halvings at once.
    l3->lockBits(0);
    EXPECT_EQ(l1->bits(), nullptr);
    const auto ref1 = halve(image, 16, 8), ref2 = halve(ref1, 8, 4), ref3 = halve(ref2, 4, 2);
    for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(pixelAt(*l3, x, 0), ref3[x]) << x;
    l3->unlockBits();
    l1->lockBits(0);
    l1->unlockBits();

    // A write into the top's top-left pixel: only the covering level pixels
    // change.
    const uint32_t before = row32(*l1, 3)[7];
    row32(store, 0)[0] = image[0] = 0xFFFFFFFF;
    store.invalidateLevels(0, 0, 0, 0);
    const auto new1 = halve(image, 16, 8);
    EXPECT_EQ(row32(*l1, 0)[0], new1[0]);
    EXPECT_NE(row32(*l1, 0)[0], ref1[0]);
    EXPECT_EQ(row32(*l1, 3)[7], before);
    EXPECT_EQ(row32(*l3, 0)[0], halve(halve(new1, 8, 4), 4, 2)[0]);
    EXPECT_EQ(l2->bits(), nullptr) << "levels without pixels are left alone";
}

TEST(MipLevels, AnUndecodedImageFeedsLevelsByReducedDecodes) {
    BitmapTestHost host;
    host.builder.width = host.builder.height = 32;
    SBitmapCore store(&host);
    store.setFormat(kBitmapArgb32);
    store.setSize(32, 32);
    SBitmapCore* levels[5];
    SBitmapCore* at = &store;
    for (auto& level : levels) level = at = at->nextLevel(&host);
    ASSERT_NE(levels[4], nullptr);

    // Five steps from the top: the level three steps below it is decoded
    // at 1/8 first, then halved twice.
    levels[4]->lockBits(0);
    EXPECT_EQ(host.builder.reducedScales, (std::vector<int32_t>{8}));
    EXPECT_NE(levels[2]->bits(), nullptr);
    EXPECT_EQ(levels[3]->bits(), nullptr);
    EXPECT_EQ(pixelAt(*levels[4], 0, 0), host.builder.reducedColor);
    levels[4]->unlockBits();
    // Two steps: a 1/4 decode straight into the level.
    host.builder.reducedColor = 0xFF808080;
    levels[1]->lockBits(0);
    EXPECT_EQ(host.builder.reducedScales, (std::vector<int32_t>{8, 4}));
    EXPECT_EQ(pixelAt(*levels[1], 7, 7), 0xFF808080u);
    levels[1]->unlockBits();
    EXPECT_EQ(store.bits(), nullptr) << "no full-size decode";

    // Without a reduced decode the top is decoded once and halved.
    SBitmapCore plain(&host);
    plain.setFormat(kBitmapArgb32);
    plain.setSize(32, 32);
    host.builder.buildBits(&plain, &host, nullptr, true);
    plain.releaseBits(false);
    host.builder.reducedWorks = false;
    SBitmapCore* half = plain.nextLevel(&host);
    half->lockBits(0);
    EXPECT_NE(plain.bits(), nullptr);
    EXPECT_EQ(pixelAt(*half, 2, 3),
              mean4(patternPixel(4, 6), patternPixel(5, 6), patternPixel(4, 7), patternPixel(5, 7)));
    half->unlockBits();
}

TEST(StoreTextures, UploadsFallBackFromTheAskedLevelToTheTopDownward) {
    BitmapTestHost host;
    RecordingContext context;
    SBitmapCore store(&host);
    ASSERT_TRUE(store.allocateBits(kBitmap1555, 8, 8, nullptr, false, false));
    std::memset(store.bits(), 0, size_t(store.rowBytes()) * 8);
    context.failingWidth = 2;
    EXPECT_TRUE(store.uploadTexture(&context, 0, 2, 0));
    EXPECT_EQ(context.take(),
              (std::vector<std::string>{// The asked level: its first pixels detach the new texture.
                                        "adopt 2x2", "create 2x2", "2x2 release", "2x2 allocate 2x2 fails",
                                        "adopt 8x8", "create 8x8", "8x8 allocate 8x8", "8x8 upload format 7",
                                        "8x8 bind"}));
    // Held pixels are bound without another upload.
    EXPECT_TRUE(store.uploadTexture(&context, 0, 0, 0));
    EXPECT_EQ(context.take(), (std::vector<std::string>{"8x8 bind"}));
    // Levels upload their own 32-bit pixels.
    context.failingWidth = -1;
    EXPECT_TRUE(store.uploadTexture(&context, 0, 1, 0));
    EXPECT_EQ(context.take(),
              (std::vector<std::string>{"adopt 4x4", "create 4x4", "4x4 release", "4x4 allocate 4x4",
                                        "4x4 upload format 11", "4x4 bind"}));

    // Nothing uploads when no level has pixels.
    host.builder.reducedWorks = false;
    SBitmapCore empty(&host);
    empty.setFormat(kBitmapArgb32);
    empty.setSize(2, 2);
    EXPECT_FALSE(empty.uploadTexture(&context, 0, 1, 0));
}

TEST(StoreTextures, FlagsDetachesAndNotifications) {
    BitmapTestHost host;
    RecordingContext context, other;
    SBitmapCore store(&host);
    ASSERT_TRUE(store.allocateBits(kBitmapArgb32, 4, 2, nullptr, false, false));
    store.setHasAlpha(true);
    EXPECT_EQ(store.textureFlags(&context), (11u << 8) | 0x20 | 4);
    SBitmapCore odd(&host);
    ASSERT_TRUE(odd.allocateBits(kBitmap8Bit, 3, 2, nullptr, false, false));
    EXPECT_EQ(odd.textureFlags(&context), 3u << 8);

    ASSERT_TRUE(store.uploadTexture(&context, 0, 0, 0));
    ASSERT_TRUE(store.nextLevel(&host)->uploadLevel(&context, 0, 0, 11));
    context.take();
    store.textureCommand(3, 4);
    store.notifyTextures();
    EXPECT_EQ(context.take(), (std::vector<std::string>{"4x2 command 3 4", "4x2 changed", "2x1 changed"}));
    store.detachTextures();
    EXPECT_EQ(context.take(), (std::vector<std::string>{"4x2 release", "2x1 release"}));
    // A detach for another context also tells the owner to forget the store.
    store.detachTexture(&other, 0);
    EXPECT_EQ(context.take(), (std::vector<std::string>{"4x2 release", "forget 4x2"}));
    EXPECT_EQ(store.textureOwner(), nullptr);
    // Writing into the pixels detaches the texture first.
    ASSERT_TRUE(store.uploadTexture(&context, 0, 0, 0));
    context.take();
    store.lockBits(1);
    store.unlockBits();
    EXPECT_EQ(context.take(), (std::vector<std::string>{"4x2 release"}));
}

TEST(FrameSources, AVideoFrameIsConvertedInBandsAndASizeChangeReallocates) {
    // The pool's threads run in the collector's heap.
    HXgc::GCHeapConfig config;
    config.initialPages = 256;
    HXgc::GCHeap::init(config);
    BitmapTestHost host;
    host.globals()->backgroundThreads = new BackgroundThreadManager(host.globals()->poolLock, 4);
    SBitmapCore store(&host);
    SyntheticVideoFrame frame(8, 200);
    frame.alphaKind = VideoFrame::kAlphaTransparent;
    frame.conversion[0] = 77;
    EXPECT_EQ(store.copyFromVideoFrame(&host, &frame), 1);
    EXPECT_TRUE(store.frameSizeChanged());
    EXPECT_TRUE(store.hasAlpha());
    EXPECT_EQ(store.frameConversion()[0], 77u);
    EXPECT_EQ(frame.useCount, 0);
    // Three idle threads: 200 / 4 rows is below 64, so bands of 64 rows,
    // ceil(200 / 64) - 1 of them, and the caller converts the rest.
    std::sort(frame.bands.begin(), frame.bands.end());
    using Band = std::pair<int32_t, int32_t>;
    EXPECT_EQ(frame.bands, (std::vector<Band>{{0, 64}, {64, 128}, {128, 192}, {192, 200}}));
    store.lockBits(0);
    EXPECT_EQ(pixelAt(store, 7, 199), patternPixel(7, 199));
    EXPECT_EQ(pixelAt(store, 3, 100), patternPixel(3, 100));
    store.unlockBits();

    // The same size keeps the pixels; another size reallocates.
    uint8_t* bits = store.bits();
    store.setFrameSizeChanged(false);
    SyntheticVideoFrame same(8, 200);
    store.copyFromVideoFrame(&host, &same);
    EXPECT_FALSE(store.frameSizeChanged());
    EXPECT_EQ(store.bits(), bits);
    host.threaded = false;
    SyntheticVideoFrame larger(16, 20);
    store.copyFromVideoFrame(&host, &larger);
    EXPECT_TRUE(store.frameSizeChanged());
    EXPECT_EQ(store.width(), 16);
    EXPECT_EQ(larger.bands, (std::vector<Band>{{0, 20}}));
    EXPECT_FALSE(store.hasAlpha());
    EXPECT_EQ(store.copyFromVideoFrame(&host, nullptr), 0);

    delete host.globals()->backgroundThreads;
    host.globals()->backgroundThreads = nullptr;
    HXgc::GCHeap::destroy();
}

TEST(FrameSources, AnExternalSourceIsReadThroughAndTheNodeIsTold) {
    BitmapTestHost host;
    RecordingNode node;
    SyntheticFrameSource source(6, 4);
    SBitmapCore store(&host);
    EXPECT_EQ(store.setVideoSource(&host, &source, &node), 1);
    EXPECT_EQ(store.format(), kBitmapExternal);
    EXPECT_TRUE(store.frameSizeChanged());
    EXPECT_EQ(store.bits(), nullptr) << "no memory of its own";
    EXPECT_EQ(source.refs, 1);
    EXPECT_EQ(node.sources, (std::vector<VideoFrameSource*>{&source}));
    EXPECT_EQ(pixelAt(store, 5, 3), patternPixel(5, 3));
    EXPECT_EQ(pixelAt(store, 50, -3), patternPixel(5, 0)) << "clamped";

    // A frame object offers its source unless the node wants pixels.
    SyntheticFrameSource other(3, 3);
    SyntheticFrameObject frameObject(3, 3, &other);
    EXPECT_EQ(store.copyFromFrameSource(&host, &frameObject, &node), 1);
    EXPECT_EQ(store.frameSource(), &other);
    EXPECT_EQ(source.refs, 0);
    node.copies = true;
    EXPECT_EQ(store.copyFromFrameSource(&host, &frameObject, &node), 1);
    EXPECT_EQ(store.format(), kBitmapArgb32);
    EXPECT_EQ(frameObject.copies, 1);
    EXPECT_EQ(other.refs, 0);
    store.lockBits(0);
    EXPECT_EQ(pixelAt(store, 2, 1), patternPixel(2, 1));
    store.unlockBits();
    EXPECT_EQ(store.copyFromFrameSource(&host, nullptr, &node), 0);
}

} // namespace
} // namespace player
