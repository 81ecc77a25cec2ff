#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/foundation/BackgroundThreadManager.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapDraw.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/bitmap/BitmapMemoryHook.h"
#include "player/render/soft/bitmap/BitmapObserver.h"
#include "player/render/soft/bitmap/BitmapTagRecord.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/tests/BandPool.h"
#include "player/render/soft/tests/BitmapTestSupport.h"

namespace player {
namespace {

// A premultiplied pixel that differs everywhere, translucent in places.
uint32_t mixedPixel(int32_t x, int32_t y) {
    const uint32_t a = (x * 7 + y * 13) % 3 == 0 ? 0x80 : (x + y) % 5 == 0 ? 0 : 0xFF;
    const uint32_t straight =
        0xFF000000u | uint32_t(x * 29 + 3) << 16 | uint32_t(y * 31 + 5) << 8 | uint32_t((x ^ y) * 17);
    return premultiplyWithAlpha(straight, a);
}

struct Bitmaps {
    BitmapTestHost host;

    std::unique_ptr<BitmapDataCore> make(int32_t w, int32_t h, bool transparent, uint32_t fill = 0) {
        return std::make_unique<BitmapDataCore>(&host, w, h, transparent, fill, false);
    }
    // A bitmap whose pixels are stored words from f.
    template <typename F>
    std::unique_ptr<BitmapDataCore> pattern(int32_t w, int32_t h, bool transparent, F f) {
        auto b = make(w, h, transparent);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) b->topRow()[int64_t(y) * b->rowStep() + x] = f(x, y);
        return b;
    }
    static uint32_t at(const BitmapDataCore& b, int32_t x, int32_t y) {
        return b.topRow()[int64_t(y) * b.rowStep() + x];
    }
    static std::vector<uint32_t> words(const BitmapDataCore& b) {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x) out.push_back(at(b, x, y));
        return out;
    }
};

class RecordingObserver : public BitmapObserver {
public:
    BitmapFillRef* shownBitmapRef() override { return showsCharacter ? &ref : nullptr; }
    void invalidateNode(uint32_t flags) override { invalidations.push_back(flags); }
    bool showsCharacter = false;
    BitmapFillRef ref;
    std::vector<uint32_t> invalidations;
};

class CountingHook : public BitmapMemoryHook {
public:
    void sizeChanged(const void*) override { ++changes; }
    void freed(const void* object) override { freedObjects.push_back(object); }
    int32_t changes = 0;
    std::vector<const void*> freedObjects;
};

// ---- The bitmap data core

TEST(BitmapDataCore, FillColoursArePremultipliedOrForcedOpaque) {
    Bitmaps b;
    struct Case {
        bool transparent;
        uint32_t fill, stored, read;
    } cases[] = {
        {true, 0x80FF0000, 0x80800000, 0x80FF0000},
        {false, 0x00FF0000, 0xFFFF0000, 0xFFFF0000},
        {true, 0x00FFFFFF, 0, 0},
        {true, 0xFF123456, 0xFF123456, 0xFF123456},
    };
    for (const Case& c : cases) {
        auto bitmap = b.make(1, 1, c.transparent, c.fill);
        ASSERT_TRUE(bitmap->hasPixels());
        EXPECT_EQ(Bitmaps::at(*bitmap, 0, 0), c.stored) << std::hex << c.fill;
        EXPECT_EQ(bitmap->getPixel32(0, 0), c.read) << std::hex << c.fill;
    }
    // Refused sizes leave an object without pixels.
    EXPECT_FALSE(b.make(0, 5, true)->hasPixels());
    b.host.maxPixels = 100;
    EXPECT_FALSE(b.make(20, 20, true)->hasPixels());
    EXPECT_EQ(b.make(20, 20, true)->width(), 0);
}

TEST(BitmapDataCore, DisposeLeavesNoPixelsAndLibraryImagesShareUntilWritten) {
    Bitmaps b;
    auto own = b.make(4, 3, true, 0xFF00FF00);
    own->dispose();
    EXPECT_EQ(own->width(), 0);
    EXPECT_EQ(own->height(), 0);
    EXPECT_FALSE(own->hasPixels());
    EXPECT_EQ(own->getPixel32(0, 0), 0u);

    b.host.builder.width = 30;
    b.host.builder.height = 20;
    BitmapTagRecord record;
    auto* library = new SBitmapCore(&b.host, record);
    library->takeHandle(); // the character's own hold
    SBitmapHandle* characterHold = library->handle();
    BitmapDataCore* first = BitmapDataCore::fromSymbol(&b.host, record, *library);
    BitmapDataCore* second = BitmapDataCore::fromSymbol(&b.host, record, *library);
    EXPECT_EQ(first->width(), 30);
    EXPECT_EQ(first->height(), 20);
    EXPECT_EQ(library->bits(), nullptr) << "nothing decoded for the size";
    EXPECT_EQ(library->sharerCount(), 2);
    const int32_t buildsBefore = b.host.builder.builds;

    first->ensureOwnPixels();
    first->setPixel32(3, 4, 0xFF010203);
    EXPECT_EQ(b.host.builder.builds, buildsBefore + 1) << "decoded once";
    EXPECT_NE(first->surface(), nullptr);
    EXPECT_EQ(first->sharedSource(), nullptr);
    EXPECT_EQ(first->getPixel32(3, 4), 0xFF010203u);
    EXPECT_EQ(first->getPixel32(7, 2), patternPixel(7, 2)) << "a copy of the image";
    EXPECT_EQ(second->sharedStore(), library);
    EXPECT_EQ(library->sharerCount(), 1);
    first->ensureOwnPixels();
    EXPECT_EQ(b.host.builder.builds, buildsBefore + 1);

    // A clone of a sharer shares too; a clone of an owner copies.
    BitmapDataCore* sharedClone = BitmapDataCore::clone(&b.host, *second, false);
    EXPECT_EQ(sharedClone->sharedStore(), library);
    BitmapDataCore* copy = BitmapDataCore::clone(&b.host, *first, false);
    EXPECT_EQ(Bitmaps::words(*copy), Bitmaps::words(*first));
    EXPECT_EQ(copy->release(nullptr), 0);
    EXPECT_EQ(sharedClone->release(nullptr), 0);
    EXPECT_EQ(second->release(nullptr), 0);
    EXPECT_EQ(first->release(nullptr), 0);
    EXPECT_EQ(library->sharerCount(), 0);
    SBitmapHandle::release(characterHold, false);
    delete library; // the character's store, with its own hold on the handle
}

TEST(BitmapDataCore, MarkDirtyWhileScriptLockedOnlyDropsTheCopies) {
    Bitmaps b;
    auto bitmap = b.make(8, 8, true, 0xFF336699);
    RecordingObserver character, shape;
    character.showsCharacter = true;
    BitmapFillRef::init(character.ref, bitmap.get(), &character);
    bitmap->addRef(&shape);
    EXPECT_EQ(bitmap->refCount(), 3);
    ASSERT_NE(bitmap->scaledCopy(4, 4, 1), nullptr);
    EXPECT_TRUE(bitmap->scaledCopyValid());
    EXPECT_EQ(bitmap->scaledCopy(4, 4, 1), bitmap->existingScaledCopy()) << "reused while valid";

    bitmap->setScriptLocked(true);
    bitmap->markDirty(SRECT{2, 3, 2, 3}, true);
    EXPECT_FALSE(bitmap->scaledCopyValid());
    EXPECT_TRUE(character.invalidations.empty());
    EXPECT_TRUE(shape.invalidations.empty());
    EXPECT_TRUE(character.ref.changed.isEmpty());

    bitmap->setScriptLocked(false);
    bitmap->markDirty(SRECT{2, 3, 2, 3}, false);
    EXPECT_EQ(character.invalidations, std::vector<uint32_t>{BitmapObserver::kBitmapChanged});
    EXPECT_EQ(shape.invalidations, std::vector<uint32_t>{BitmapObserver::kRedraw});
    EXPECT_EQ(character.ref.changed, (SRECT{1, 4, 1, 4}));
    bitmap->markDirty(SRECT{6, 7, 0, 1}, false);
    EXPECT_EQ(character.ref.changed, (SRECT{1, 8, -1, 4}));

    BitmapFillRef::release(character.ref);
    EXPECT_EQ(bitmap->release(&shape), 1);
    EXPECT_EQ(bitmap->observerCount(), 0);
}

TEST(BitmapDataCore, SurfacesAreChargedToTheCollectorAndReturned) {
    HXgc::GCHeapConfig config;
    config.initialPages = 64;
    HXgc::GCHeap::init(config);
    {
        HXgc::GC gc(HXgc::GCHeap::instance());
        struct Host : BitmapTestHost {
            HXgc::GC* collector() const override { return gc; }
            BitmapMemoryHook* bitmapMemoryHook() const override { return hook; }
            HXgc::GC* gc = nullptr;
            BitmapMemoryHook* hook = nullptr;
        } host;
        CountingHook hook;
        host.gc = &gc;
        host.hook = &hook;
        const int32_t before = gc.externalBytes[1];
        auto* bitmap = new BitmapDataCore(&host, 10, 4, true, 0, false);
        EXPECT_EQ(bitmap->accountedBytes(), 0u) << "accounting starts off";
        bitmap->setAccountingEnabled(true);
        bitmap->updateAccounting();
        const uint32_t bytes = uint32_t(bitmap->surface()->byteSize());
        EXPECT_EQ(bitmap->accountedBytes(), bytes);
        EXPECT_EQ(gc.externalBytes[1], before + int32_t(bytes));
        ASSERT_NE(bitmap->scaledCopy(20, 8, 1), nullptr);
        EXPECT_GT(bitmap->accountedBytes(), bytes);
        bitmap->dispose();
        EXPECT_EQ(bitmap->accountedBytes(), 0u);
        EXPECT_EQ(gc.externalBytes[1], before);
        bitmap->setAccountingEnabled(false);
        EXPECT_GT(hook.changes, 0);
        EXPECT_EQ(bitmap->release(nullptr), 0);
        EXPECT_EQ(hook.freedObjects, std::vector<const void*>{bitmap});
    }
    HXgc::GCHeap::destroy();
}

// ---- Copies

TEST(PixelCopy, ClipCopyRectsMovesEachRectByTheOthersCut) {
    TestRenderHost host;
    CpuBitmapSurface dst(&host, 20, 10, 2);
    struct Case {
        SRECT source, dest;
        bool ok;
        SRECT sourceOut, destOut;
    } cases[] = {
        {{-10, 10, 0, 5}, {0, 20, 0, 5}, true, {0, 8, 0, 5}, {10, 18, 0, 5}},
        {{0, 8, 0, 4}, {15, 23, 8, 12}, true, {0, 5, 0, 2}, {15, 20, 8, 10}},
        {{2, 6, 1, 3}, {-3, 1, 0, 2}, true, {5, 6, 1, 3}, {0, 1, 0, 2}},
        {{8, 12, 0, 2}, {0, 4, 0, 2}, false, {}, {}},
        {{0, 4, 0, 2}, {20, 24, 0, 2}, false, {}, {}},
        {{3, 3, 0, 2}, {0, 0, 0, 2}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SRECT s = c.source, d = c.dest;
        EXPECT_EQ(clipCopyRects(8, 6, dst, s, d), c.ok) << c.source.xmin << "," << c.dest.xmin;
        if (!c.ok) continue;
        EXPECT_EQ(s, c.sourceOut);
        EXPECT_EQ(d, c.destOut);
    }
}

TEST(PixelCopy, FormatPairsNegativeOriginsAndTheAlphaBitmap) {
    Bitmaps b;
    auto src = b.pattern(6, 4, true, mixedPixel);
    // From −10: column 0 lands at destPoint + 10.
    auto dst = b.make(20, 4, true);
    SRECT changed;
    copyPixelsCore(CopySource(src->surface()), *dst->surface(), SRECT{-10, 6, 0, 4}, SPOINT{1, 0}, nullptr,
                   nullptr, true, &changed);
    EXPECT_EQ(changed, (SRECT{11, 17, 0, 4}));
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_EQ(Bitmaps::at(*dst, x, 2), x >= 11 && x < 17 ? mixedPixel(x - 11, 2) : 0u) << x;

    // Opaque into transparent gives alpha 0xFF; transparent into opaque
    // blends onto the opaque colour.
    auto opaque = b.pattern(6, 4, false, [](int32_t x, int32_t y) { return 0x00102030u + uint32_t(x + y); });
    auto into = b.make(6, 4, true);
    copyPixelsCore(CopySource(opaque->surface()), *into->surface(), SRECT{0, 6, 0, 4}, SPOINT{0, 0}, nullptr,
                   nullptr, true, nullptr);
    EXPECT_EQ(Bitmaps::at(*into, 2, 1), 0xFF102033u);
    auto back = b.make(6, 4, false, 0xFF0000FF);
    copyPixelsCore(CopySource(src->surface()), *back->surface(), SRECT{0, 6, 0, 4}, SPOINT{0, 0}, nullptr,
                   nullptr, true, nullptr);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const uint32_t s = mixedPixel(x, y), a = s >> 24;
            uint32_t want = 0;
            for (int shift = 0; shift < 32; shift += 8)
                want |= ((((s >> shift) & 0xFF) + (((0xFF0000FFu >> shift) & 0xFF) * (256 - a) >> 8)) & 0xFF)
                        << shift;
            EXPECT_EQ(Bitmaps::at(*back, x, y), a == 255 ? s : a == 0 ? 0xFF0000FFu : want) << x << "," << y;
        }

    // 16-bit sources widen each 5-bit field to 8v + 7 (0 stays 0).
    CpuBitmapSurface narrow(&b.host, 3, 1, 0);
    ASSERT_TRUE(narrow.lock(nullptr, 0));
    const uint16_t fields[3] = {0x7C00, 12, 0};
    std::memcpy(narrow.storageRow(0), fields, sizeof fields);
    narrow.unlock(0);
    auto wide = b.make(3, 1, true);
    copyPixelsCore(CopySource(&narrow), *wide->surface(), SRECT{0, 3, 0, 1}, SPOINT{0, 0}, nullptr, nullptr,
                   true, nullptr);
    EXPECT_EQ(Bitmaps::words(*wide), (std::vector<uint32_t>{0xFFFF0000u, 0xFF000067u, 0xFF000000u}));

    // The alpha bitmap scales each source pixel by its alpha, then blends;
    // it is cut with the source.
    auto alpha = b.pattern(4, 4, true, [](int32_t x, int32_t) { return uint32_t(x * 85) << 24; });
    auto masked = b.make(6, 4, true);
    const SPOINT alphaPoint{-1, 0};
    copyPixelsCore(CopySource(opaque->surface()), *masked->surface(), SRECT{0, 6, 0, 4}, SPOINT{0, 0},
                   alpha->surface(), &alphaPoint, true, &changed);
    EXPECT_EQ(changed, (SRECT{1, 5, 0, 4}));
    for (int32_t x = 0; x < 6; ++x) {
        uint32_t want = 0;
        if (x >= 1 && x < 5) {
            uint32_t row = Bitmaps::at(*opaque, x, 3) | 0xFF000000u;
            const uint8_t a = uint8_t((x - 1) * 85);
            scaleRowByAlphaRow(&row, &a, 1);
            want = row;
        }
        EXPECT_EQ(Bitmaps::at(*masked, x, 3), want) << x;
    }
}

TEST(PixelCopy, SelfCopiesReadTheSourceAsItWasBefore) {
    Bitmaps b;
    for (bool merge : {false, true}) {
        for (SPOINT shift : {SPOINT{1, 1}, SPOINT{-2, 0}, SPOINT{3, -1}, SPOINT{0, 2}}) {
            auto bitmap = b.pattern(9, 7, true, mixedPixel);
            const std::vector<uint32_t> before = Bitmaps::words(*bitmap);
            const SRECT source{1, 8, 1, 6};
            copyPixelsCore(CopySource(bitmap->surface()), *bitmap->surface(), source,
                           SPOINT{source.xmin + shift.x, source.ymin + shift.y}, nullptr, nullptr, !merge,
                           nullptr);
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 9; ++x) {
                    const int32_t sx = x - shift.x, sy = y - shift.y;
                    const uint32_t d = before[size_t(y * 9 + x)];
                    uint32_t want = d;
                    if (sx >= source.xmin && sx < source.xmax && sy >= source.ymin && sy < source.ymax) {
                        const uint32_t s = before[size_t(sy * 9 + sx)], a = s >> 24;
                        if (!merge || a == 255) {
                            want = s;
                        } else if (a != 0) {
                            want = 0;
                            for (int k = 0; k < 32; k += 8)
                                want |= ((((s >> k) & 0xFF) + ((((d >> k) & 0xFF) * (256 - a)) >> 8)) & 0xFF)
                                        << k;
                        }
                    }
                    EXPECT_EQ(Bitmaps::at(*bitmap, x, y), want) << "merge " << merge << " shift " << shift.x
                                                                << "," << shift.y << " at " << x << "," << y;
                }
        }
    }
}

TEST(PixelCopy, ColourTransformsByAlphaOnlyAndByChannelTables) {
    Bitmaps b;
    auto run = [&](bool transparent, const ColorTransform& ct) {
        auto bitmap = b.pattern(5, 3, transparent, [&](int32_t x, int32_t y) {
            return transparent ? mixedPixel(x, y) : mixedPixel(x, y) | 0xFF000000u;
        });
        colorTransformRect(*bitmap->surface(), SRECT{0, 5, 0, 3}, ct);
        return Bitmaps::words(*bitmap);
    };
    auto original = [&](bool transparent) {
        return Bitmaps::words(*b.pattern(5, 3, transparent, [&](int32_t x, int32_t y) {
            return transparent ? mixedPixel(x, y) : mixedPixel(x, y) | 0xFF000000u;
        }));
    };
    ColorTransform doubled;
    doubled.aMul = 512;
    doubled.updateFlags();
    EXPECT_EQ(run(true, doubled), original(true)) << "512 acts as 256";
    ColorTransform half;
    half.aMul = 128;
    half.updateFlags();
    const std::vector<uint32_t> halved = run(true, half);
    for (size_t i = 0; i < halved.size(); ++i) {
        const uint32_t v = original(true)[i];
        uint32_t want = 0;
        for (int k = 0; k < 32; k += 8) want |= ((((v >> k) & 0xFF) * 128) >> 8) << k;
        EXPECT_EQ(halved[i], want) << i;
    }
    // A colour transform of an opaque bitmap: the channel table, alpha kept.
    ColorTransform redder;
    redder.rMul = 128;
    redder.bAdd = 40;
    redder.updateFlags();
    const std::vector<uint32_t> out = run(false, redder), in = original(false);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i] >> 24, 0xFFu);
        EXPECT_EQ((out[i] >> 16) & 0xFF, ((in[i] >> 16) & 0xFF) * 128 >> 8) << i;
        EXPECT_EQ(out[i] & 0xFF, std::min<uint32_t>((in[i] & 0xFF) + 40, 255)) << i;
        EXPECT_EQ((out[i] >> 8) & 0xFF, (in[i] >> 8) & 0xFF) << i;
    }
    // Nothing for the identity.
    EXPECT_EQ(run(true, ColorTransform{}), original(true));
}

TEST(PixelCopy, BandedCopiesAndTransformsEqualOneThread) {
    Bitmaps b;
    BandPool pool(b.host.globals());
    auto source = b.pattern(37, 61, true, mixedPixel);
    auto alpha =
        b.pattern(37, 61, true, [](int32_t x, int32_t y) { return uint32_t((x * 11 + y) & 0xFF) << 24; });
    ColorTransform ct;
    ct.rMul = 200, ct.gAdd = -30, ct.aMul = 220, ct.bAdd = 12;
    ct.updateFlags();
    const SPOINT alphaPoint{2, 1};
    auto paint = [&](int32_t bands) {
        const BandRequest request{&b.host, bands};
        auto dst = b.pattern(40, 64, true, [](int32_t x, int32_t y) { return mixedPixel(y, x); });
        copyPixelsCore(CopySource(source->surface()), *dst->surface(), SRECT{0, 37, 0, 61}, SPOINT{2, 1},
                       nullptr, nullptr, false, nullptr, request);
        copyPixelsCore(CopySource(source->surface()), *dst->surface(), SRECT{3, 30, 2, 50}, SPOINT{0, 10},
                       alpha->surface(), &alphaPoint, false, nullptr, request);
        // Overlapping self-copy, banded.
        copyPixelsCore(CopySource(dst->surface()), *dst->surface(), SRECT{0, 36, 0, 60}, SPOINT{3, 2},
                       nullptr, nullptr, false, nullptr, request);
        colorTransformRect(*dst->surface(), SRECT{1, 39, 3, 64}, ct, request);
        return Bitmaps::words(*dst);
    };
    const std::vector<uint32_t> one = paint(0);
    for (int32_t bands = 1; bands <= 15; ++bands) EXPECT_EQ(paint(bands), one) << bands << " bands";
}

TEST(PixelCopy, SinglePixelsScrollingAndAddresses) {
    Bitmaps b;
    auto bitmap = b.make(4, 3, true);
    bitmap->setPixel(1, 1, 0x123456);
    EXPECT_EQ(Bitmaps::at(*bitmap, 1, 1), 0u) << "alpha 0 keeps nothing";
    EXPECT_EQ(bitmap->getPixel32(1, 1), 0u);
    bitmap->setPixel32(2, 1, 0x80FF8000);
    EXPECT_EQ(Bitmaps::at(*bitmap, 2, 1), 0x80804000u);
    bitmap->setPixel(2, 1, 0x0000FF);
    EXPECT_EQ(Bitmaps::at(*bitmap, 2, 1), 0x80000080u);
    bitmap->setPixel32(9, 0, 0xFFFFFFFF);
    bitmap->setPixel32(-1, 0, 0xFFFFFFFF);
    EXPECT_EQ(bitmap->getPixel32(4, 0), 0u);
    auto opaque = b.make(2, 2, false);
    opaque->setPixel32(0, 0, 0x00ABCDEF);
    EXPECT_EQ(opaque->getPixel32(0, 0), 0xFFABCDEFu);

    // Scrolling moves the rows; the strip uncovered keeps its pixels.
    for (SPOINT d : {SPOINT{2, -1}, SPOINT{-1, 2}, SPOINT{0, 1}, SPOINT{5, 0}}) {
        auto scrolled = b.pattern(5, 4, true, mixedPixel);
        scrolled->scroll(d.x, d.y);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const int32_t sx = x - d.x, sy = y - d.y;
                const bool moved = d.x < 5 && sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
                EXPECT_EQ(Bitmaps::at(*scrolled, x, y), moved ? mixedPixel(sx, sy) : mixedPixel(x, y))
                    << d.x << "," << d.y << " at " << x << "," << y;
            }
    }

    // Bottom-up surfaces are addressed from their top row, stride negative.
    CpuBitmapSurface upside(&b.host, 3, 4, 2, true);
    ASSERT_TRUE(upside.lock(nullptr, 0));
    int64_t stride = 0;
    uint8_t* p = pixelAddress(upside, SPOINT{1, 0}, stride);
    EXPECT_EQ(stride, -upside.rowBytes());
    EXPECT_EQ(p, upside.storageRow(3) + 4);
    EXPECT_EQ(pixelAddress(upside, SRECT{2, 3, 3, 4}, stride), upside.storageRow(0) + 8);
    upside.unlock(0);
    EXPECT_EQ(gpuHandledCopy(nullptr, &upside, SRECT{0, 1, 0, 1}), 0);
    EXPECT_EQ(gpuHandledFill(nullptr, &upside), 0);
}

TEST(PixelCopy, CachedSurfacesBlendIntoTheDestinationCutToTheClip) {
    Bitmaps b;
    auto cached = b.pattern(4, 3, true, mixedPixel);
    auto dst = b.make(10, 6, false, 0xFF0000FF);
    RasterContext context(b.host.globals(), &b.host);
    context.setup(dst->surface(), nullptr, 2);
    CachedSurfaceState cache;
    cache.surface = cached->surface();
    cache.x = 5, cache.y = 2, cache.width = 8, cache.height = 6; // samples at factor 2
    EXPECT_EQ(drawCachedSurface(cache, context, SRECT{0, 8, 0, 6}, false, ColorTransform{}), 1);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            uint32_t want = 0xFF0000FF;
            if (x >= 5 && x < 8 && y >= 2 && y < 5) {
                const uint32_t s = mixedPixel(x - 5, y - 2), a = s >> 24;
                if (a == 255) {
                    want = s;
                } else if (a != 0) {
                    want = 0;
                    for (int k = 0; k < 32; k += 8)
                        want |=
                            ((((s >> k) & 0xFF) + ((((0xFF0000FFu >> k) & 0xFF) * (256 - a)) >> 8)) & 0xFF)
                            << k;
                }
            }
            EXPECT_EQ(Bitmaps::at(*dst, x, y), want) << x << "," << y;
        }
    // Nothing cached: done, nothing drawn.
    EXPECT_EQ(drawCachedSurface(CachedSurfaceState{}, context, SRECT{0, 8, 0, 6}, false, ColorTransform{}),
              1);
}

// ---- Drawing into bitmaps

TEST(BitmapDraw, MaterialiseDrawsStoresOfEveryFormat) {
    Bitmaps b;
    BitmapPalette palette;
    palette.count = 2;
    palette.colors[0] = 0x80400000;
    palette.colors[1] = 0xFF00FF00;
    SBitmapCore indexed(&b.host), narrow(&b.host), opaque(&b.host);
    ASSERT_TRUE(indexed.allocateBits(kBitmap8Bit, 3, 2, &palette, false, true));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) indexed.bits()[y * indexed.rowBytes() + x] = uint8_t((x + y) & 1);
    ASSERT_TRUE(narrow.allocateBits(kBitmap1555, 3, 2, nullptr, false, true));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            reinterpret_cast<uint16_t*>(narrow.bits() + y * narrow.rowBytes())[x] =
                uint16_t(x == y ? 0x1F : 0x3E0);
    ASSERT_TRUE(opaque.allocateBits(kBitmapArgb32, 3, 2, nullptr, false, true));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            reinterpret_cast<uint32_t*>(opaque.bits() + y * opaque.rowBytes())[x] =
                patternPixel(x, y) & 0x00FFFFFF;
    struct Case {
        SBitmapCore* store;
        uint32_t (*want)(int32_t x, int32_t y);
    } cases[] = {
        {&indexed, [](int32_t x, int32_t y) { return (x + y) & 1 ? 0xFF00FF00u : 0x80400000u; }},
        {&narrow, [](int32_t x, int32_t y) { return x == y ? 0xFF0000FFu : 0xFF00FF00u; }},
        {&opaque, [](int32_t x, int32_t y) { return patternPixel(x, y); }},
    };
    for (const Case& c : cases) {
        BitmapDataCore bitmap(&b.host);
        EXPECT_FALSE(bitmap.hasPixels());
        ASSERT_TRUE(bitmap.materialise(*c.store));
        EXPECT_EQ(bitmap.width(), 3);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(Bitmaps::at(bitmap, x, y), c.want(x, y))
                    << c.store->format() << " at " << x << "," << y;
        EXPECT_FALSE(bitmap.materialise(*c.store)) << "only into an object without a surface";
    }
    SBitmapCore empty(&b.host);
    BitmapDataCore bitmap(&b.host);
    EXPECT_FALSE(bitmap.materialise(empty));
}

bool sameMatrix(const MATRIX& m, const MATRIX& n) {
    return m.isFloat == n.isFloat && m.getA() == n.getA() && m.getB() == n.getB() && m.getC() == n.getC() &&
           m.getD() == n.getD() && m.tx == n.tx && m.ty == n.ty;
}

MATRIX twips(float a, float d, int32_t tx = 0, int32_t ty = 0) {
    return MATRIX::floating(a, 0, 0, d, tx, ty);
}

TEST(BitmapDraw, IdentityCopiesExactlyAndMovesByWholePixels) {
    Bitmaps b;
    auto source = b.pattern(12, 9, true, mixedPixel);
    for (int32_t q : {1, 4}) {
        auto dst = b.make(12, 9, true);
        DrawRecord identity;
        identity.matrix = twips(1, 1);
        dst->drawBitmap(*source, identity, SRECT{0, 12, 0, 9}, false, q);
        EXPECT_EQ(Bitmaps::words(*dst), Bitmaps::words(*source)) << q;
    }
    // Through the rasterizer: one pixel right and down, unsmoothed.
    auto opaque =
        b.pattern(12, 9, false, [](int32_t x, int32_t y) { return mixedPixel(x, y) | 0xFF000000u; });
    auto moved = b.make(14, 11, true);
    DrawRecord shift;
    shift.matrix = twips(1, 1, 20, 40);
    RecordingObserver shape;
    moved->addRef(&shape);
    moved->drawBitmap(*opaque, shift, SRECT{0, 14, 0, 11}, false, 1);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 14; ++x) {
            const bool in = x >= 1 && x < 13 && y >= 2 && y < 11;
            EXPECT_EQ(Bitmaps::at(*moved, x, y), in ? Bitmaps::at(*opaque, x - 1, y - 2) : 0u)
                << x << "," << y;
        }
    EXPECT_EQ(shape.invalidations.size(), 1u);
    moved->release(&shape);
}

TEST(BitmapDraw, HalfScaleSmoothsOnlyWhenAsked) {
    Bitmaps b;
    auto source = b.pattern(16, 16, false, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(((x & 1) ^ (y & 1)) ? 0xFF : 0) << 16 | uint32_t(x * 8) << 8;
    });
    DrawRecord half;
    half.matrix = twips(0.5f, 0.5f);
    auto sharp = b.make(8, 8, false), smooth = b.make(8, 8, false);
    sharp->drawBitmap(*source, half, SRECT{0, 8, 0, 8}, false, 4);
    smooth->drawBitmap(*source, half, SRECT{0, 8, 0, 8}, true, 4);
    int32_t sharpExtremes = 0, smoothMid = 0;
    for (int32_t y = 1; y < 7; ++y)
        for (int32_t x = 1; x < 7; ++x) {
            const uint32_t r = (Bitmaps::at(*sharp, x, y) >> 16) & 0xFF;
            const uint32_t s = (Bitmaps::at(*smooth, x, y) >> 16) & 0xFF;
            sharpExtremes += r == 0 || r == 255;
            smoothMid += s > 96 && s < 160;
        }
    EXPECT_EQ(sharpExtremes, 36) << "nearest samples keep the checker's values";
    EXPECT_EQ(smoothMid, 36) << "smoothed samples average the checker";
}

// A fake display tree: rectangles (twips, local) filled with a colour or a
// bitmap, drawn by the fake display list's render update walk.
struct FakeNode : DrawableSubtree {
    int32_t childCount() const override { return int32_t(children.size()); }
    DrawableSubtree* child(int32_t i) const override { return children[size_t(i)]; }
    LoadedContent loadedContent(SecurityContext** context, std::string* u) const override {
        *context = nullptr;
        *u = url;
        return content;
    }
    SecurityContext* securityContext() const override { return context; }
    int32_t securityManagerAnswer(SecurityContext*) const override { return managerAnswer; }
    DrawDisplayList& drawDisplayList() override { return *list; }
    MATRIX matrix() const override { return m; }
    void setMatrix(const MATRIX& value) override { m = value; }
    ColorTransform colorTransform() const override { return ct; }
    void setColorTransform(const ColorTransform& value) override { ct = value; }
    uint32_t flags() const override { return nodeFlags; }
    void setFlags(uint32_t value) override { nodeFlags = value; }
    SRECT deviceBounds() const override { return bounds; }
    void setDeviceBounds(const SRECT& value) override { bounds = value; }
    NodeThreeDState* threeD() override { return nullptr; }
    SRECT boundsThrough(const MATRIX& through) const override {
        SRECT out;
        through.transformRect(rect, out);
        for (FakeNode* c : children) SRECT::unionOf(out, out, c->boundsThrough(through));
        return out;
    }
    int32_t filterMargin() const override { return 0; }
    bool ancestorHasProjection() const override { return projectedAbove; }
    void* parentLink() const override { return parent; }
    void setParentLink(void* p) override { parent = p; }
    void invalidate() override { ++invalidations; }
    MATRIX identityMatrix() const override { return MATRIX::identity(true); }

    SRECT rect;
    uint32_t colour = 0;
    SBitmapCore* bitmap = nullptr;
    std::vector<FakeNode*> children;
    LoadedContent content = LoadedContent::None;
    std::string url;
    SecurityContext* context = nullptr;
    int32_t managerAnswer = 0;
    DrawDisplayList* list = nullptr;
    MATRIX m = MATRIX::floating(1, 0, 0, 1);
    ColorTransform ct;
    uint32_t nodeFlags = 0;
    SRECT bounds{1, 2, 3, 4};
    void* parent = nullptr;
    int32_t invalidations = 0;
    bool projectedAbove = false;
};

struct FakeList : DrawDisplayList {
    int32_t sampleFactor() const override { return 1; }
    int32_t qualityMode() const override { return 1; }
    MATRIX cameraMatrix() const override { return camera; }
    void setCameraMatrix(const MATRIX& value) override { camera = value; }
    bool rendersThroughGpu() const override { return false; }
    void setFallbackPerspective(const DrawPerspective* p) override {
        hasPerspective = p != nullptr;
        if (p) perspective = *p;
    }
    void updateTree(DrawableSubtree& root, RasterContext& context, GpuSurfaceMirror*) override {
        seenParent = root.parentLink();
        seenPerspective = hasPerspective;
        if (hasPerspective) seenCentre = perspective.centre;
        seenVisible = root.flags() & DrawableSubtree::kVisible;
        if (throwWhileDrawing) {
            static_cast<FakeNode&>(root).children[0]->bounds = SRECT{0, 0, 0, 0};
            throw std::runtime_error("aborted");
        }
        add(static_cast<FakeNode&>(root), camera, context);
    }
    void add(FakeNode& node, const MATRIX& outer, RasterContext& context) {
        MATRIX local = node.m, through;
        MATRIX outerCopy = outer;
        MATRIX::concat(local, outerCopy, through);
        if (!node.rect.isEmpty()) {
            fills.push_back(std::make_unique<RColor>());
            RColor* f = fills.back().get();
            SRECT r;
            through.transformRect(node.rect, r);
            const int32_t q = context.aaFactor;
            if (node.bitmap) {
                // Upright scale only: one bitmap pixel per twenty twips.
                const double sx = through.getA() * 20 / q, sy = through.getD() * 20 / q;
                const double ox = double(r.xmin) / q, oy = double(r.ymin) / q;
                f->setBitmap(nullptr, node.bitmap, 3, MATRIX(),
                             MATRIX::fixed(int32_t(65536 / sx), 0, 0, int32_t(65536 / sy),
                                           int32_t(-ox / sx * 65536), int32_t(-oy / sy * 65536)));
            } else {
                f->setSolid(nullptr, uint8_t(node.colour >> 16), uint8_t(node.colour >> 8),
                            uint8_t(node.colour), uint8_t(node.colour >> 24));
            }
            f->orderKey = uint32_t(fills.size());
            f->setup(&context);
            REdge* head = nullptr;
            EdgeSink sink(context.player, nullptr, &head);
            sink.fill1 = f;
            sink.rule = REdge::kRuleEvenOdd;
            const SPOINT p[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
            for (int i = 0; i < 4; ++i) {
                SCURVE s;
                s.setLine(p[i], p[(i + 1) % 4]);
                REdge::add(sink, s);
            }
            lists.push_back(head);
            context.addShape(head, f, nullptr, nullptr);
        }
        for (FakeNode* c : node.children) add(*c, through, context);
    }
    ~FakeList() override {
        for (REdge* l : lists) REdge::freeList(l);
    }
    MATRIX camera = MATRIX::floating(3, 0, 0, 3, 7, 9);
    bool throwWhileDrawing = false;
    void* seenParent = reinterpret_cast<void*>(1);
    bool seenVisible = false;
    bool hasPerspective = false, seenPerspective = false;
    DrawPerspective perspective;
    FPOINT seenCentre{-1, -1};
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<REdge*> lists;
};

struct Tree {
    explicit Tree(SBitmapCore* picture) {
        for (FakeNode* n : {&root, &solid, &picturePart}) n->list = &list;
        root.children = {&solid, &picturePart};
        root.m = MATRIX::floating(1, 0, 0, 1, 40, 0);
        root.parent = &root; // any non-null link
        root.ct.rMul = 100;
        root.ct.updateFlags();
        solid.rect = SRECT{0, 80, 0, 60};
        solid.colour = 0xFF2050A0;
        picturePart.rect = SRECT{100, 180, 20, 100};
        picturePart.bitmap = picture;
    }
    FakeList list;
    FakeNode root, solid, picturePart;
};

TEST(BitmapDraw, DisplayObjectsPaintTheirSubtreeAndComeBackUnchanged) {
    Bitmaps b;
    SBitmapCore picture;
    ASSERT_TRUE(picture.allocateBits(kBitmapArgb32, 4, 4, nullptr, false, true));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(picture.bits() + y * picture.rowBytes())[x] = patternPixel(x, y);
    Tree tree(&picture);
    const MATRIX rootMatrix = tree.root.m;
    const ColorTransform rootTransform = tree.root.ct;
    const MATRIX camera = tree.list.camera;
    auto dst = b.make(12, 8, true);
    DrawAccessError error;
    EXPECT_EQ(
        dst->drawDisplayObject(nullptr, tree.root, twips(1, 1), SRECT{0, 12, 0, 8}, error, 1, false, false),
        0);
    // The draw's matrix stands in for the root's own: the solid covers 4 × 3
    // pixels, the picture 4 × 4 from (5, 1).
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            uint32_t want = 0;
            if (x < 4 && y < 3) want = 0xFF2050A0;
            if (x >= 5 && x < 9 && y >= 1 && y < 5) want = patternPixel(x - 5, y - 1);
            EXPECT_EQ(Bitmaps::at(*dst, x, y), want) << x << "," << y;
        }
    EXPECT_EQ(tree.list.seenParent, nullptr) << "detached while drawn";
    EXPECT_TRUE(tree.list.seenVisible);
    // Without a projection above, 3-D children look at the clip's middle.
    EXPECT_TRUE(tree.list.seenPerspective);
    EXPECT_EQ(tree.list.seenCentre, (FPOINT{6, 4}));
    EXPECT_FALSE(tree.list.hasPerspective) << "taken back after the draw";
    EXPECT_EQ(tree.root.parent, &tree.root);
    EXPECT_TRUE(sameMatrix(tree.root.m, rootMatrix));
    EXPECT_EQ(tree.root.ct, rootTransform);
    EXPECT_EQ(tree.root.nodeFlags, 0u);
    EXPECT_TRUE(sameMatrix(tree.list.camera, camera));
    EXPECT_EQ(tree.solid.invalidations, 1);

    // A projection above keeps the list's own perspective.
    tree.root.projectedAbove = true;
    dst->drawDisplayObject(nullptr, tree.root, twips(1, 1), SRECT{0, 12, 0, 8}, error, 1, false, false);
    EXPECT_FALSE(tree.list.seenPerspective);
    tree.root.projectedAbove = false;

    // An abort while painting leaves the tree as it was, too.
    tree.list.throwWhileDrawing = true;
    tree.solid.bounds = SRECT{5, 6, 7, 8};
    EXPECT_THROW(
        dst->drawDisplayObject(nullptr, tree.root, twips(1, 1), SRECT{0, 12, 0, 8}, error, 1, false, false),
        std::runtime_error);
    EXPECT_EQ(tree.root.parent, &tree.root);
    EXPECT_TRUE(sameMatrix(tree.root.m, rootMatrix));
    EXPECT_EQ(tree.root.ct, rootTransform);
    EXPECT_EQ(tree.root.nodeFlags, 0u);
    EXPECT_TRUE(sameMatrix(tree.list.camera, camera));
    EXPECT_FALSE(tree.list.hasPerspective);
    EXPECT_EQ(tree.solid.bounds, (SRECT{5, 6, 7, 8}));
}

TEST(BitmapDraw, UnreadableChildrenFailTheDrawAndChangeNothing) {
    Bitmaps b;
    struct Case {
        DrawableSubtree::LoadedContent content;
        std::string url;
        int32_t managerAnswer;
        int32_t kind;
        std::string wantUrl;
    } cases[] = {
        {DrawableSubtree::LoadedContent::UnreadableUrl, "http://elsewhere/a.png", 0, 4,
         "http://elsewhere/a.png"},
        {DrawableSubtree::LoadedContent::NothingUnreadable, "", 0, 4, "unknown URL"},
        {DrawableSubtree::LoadedContent::None, "", 7, 7, "unknown URL"},
    };
    for (const Case& c : cases) {
        Tree tree(nullptr);
        tree.picturePart.content = c.content;
        tree.picturePart.url = c.url;
        tree.picturePart.managerAnswer = c.managerAnswer;
        auto dst = b.make(12, 8, true, 0x40102030);
        const std::vector<uint32_t> before = Bitmaps::words(*dst);
        DrawAccessError error;
        EXPECT_EQ(checkDrawAccess(nullptr, tree.root, error), -1);
        EXPECT_EQ(dst->drawDisplayObject(nullptr, tree.root, twips(1, 1), SRECT{0, 12, 0, 8}, error, -1,
                                         false, false),
                  -5);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.url, c.wantUrl);
        EXPECT_EQ(Bitmaps::words(*dst), before);
    }
    // A caller whose context differs from the node's is asked about: here
    // the node has none, which refuses with 2.
    Tree tree(nullptr);
    DrawAccessError error;
    EXPECT_EQ(checkDrawAccess(nullptr, tree.root, error), 3);
    auto* caller = reinterpret_cast<SecurityContext*>(&tree);
    EXPECT_EQ(checkDrawAccess(caller, tree.root, error), -1);
    EXPECT_EQ(error.kind, 2);
    EXPECT_EQ(error.securityContext, caller);
}

} // namespace
} // namespace player
