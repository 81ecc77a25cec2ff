// The colour, channel, bounds, hit-test, noise, dissolve and flood-fill
// operations of bitmap data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player/geometry/PixelOps.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/surface/SurfaceLock.h"
#include "player/render/soft/tests/BitmapTestSupport.h"
#include "tests/support/peer/Peer.h"

namespace player {
namespace {

struct Ops {
    BitmapTestHost host;
    using Ptr = std::unique_ptr<BitmapDataCore, void (*)(BitmapDataCore*)>;
    static void drop(BitmapDataCore* b) { b->release(nullptr); }
    Ptr make(int32_t w, int32_t h, bool transparent, uint32_t fill = 0) {
        return Ptr(new BitmapDataCore(&host, w, h, transparent, fill, false), drop);
    }
    template <typename F>
    Ptr pattern(int32_t w, int32_t h, bool transparent, F f) {
        Ptr b = make(w, h, transparent);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) b->topRow()[int64_t(y) * b->rowStep() + x] = f(x, y);
        return b;
    }
    static uint32_t at(const BitmapDataCore& b, int32_t x, int32_t y) {
        return b.topRow()[int64_t(y) * b.rowStep() + x];
    }
};

const SRECT kAll4{0, 4, 0, 4};

// ---- Colour and channel operations

TEST(BitmapOps, ThresholdOperationsMaskAndCopySource) {
    Ops t;
    auto source = t.pattern(4, 4, false, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 0x40) << 16 | uint32_t(y) << 8;
    });
    struct Case {
        int32_t operation;
        uint32_t expected;
    } cases[] = {{0, 8}, {1, 4}, {2, 4}, {3, 12}, {4, 12}, {5, 8}};
    for (const Case& c : cases) {
        auto dest = t.make(4, 4, true, 0x11223344);
        // Red bytes are 0, 0x40, 0x80, 0xC0 by column; the threshold 0x80.
        const uint32_t n = BitmapDataCore::threshold(*source, dest->surface(), kAll4, SPOINT{0, 0},
                                                     0x12805678, 0xFFABCDEF, 0x00FF0000, c.operation, false);
        EXPECT_EQ(n, c.expected) << c.operation;
        if (c.operation == 2) {
            EXPECT_EQ(Ops::at(*dest, 2, 3), 0xFFABCDEFu);
            EXPECT_EQ(Ops::at(*dest, 1, 3), Ops::at(*t.make(1, 1, true, 0x11223344), 0, 0))
                << "the others stay";
        }
    }
    auto dest = t.make(4, 4, true, 0);
    BitmapDataCore::threshold(*source, dest->surface(), kAll4, SPOINT{1, 0}, 0x800000, 0xFF0000FF, 0xFF0000,
                              2, true);
    EXPECT_EQ(Ops::at(*dest, 3, 1), 0xFF0000FFu) << "source column 2 lands at 3";
    EXPECT_EQ(Ops::at(*dest, 1, 2), Ops::at(*source, 0, 2)) << "copySource takes the stored pixel";
    EXPECT_EQ(Ops::at(*dest, 0, 2), 0u) << "outside the placed rectangle";
    // Unknown operations set nothing; a sixteen-bit-less bitmap counts 0.
    EXPECT_EQ(BitmapDataCore::threshold(*source, dest->surface(), kAll4, SPOINT{0, 0}, 0, 0, 0, 6, false),
              0u);
    BitmapDataCore empty(&t.host);
    EXPECT_EQ(BitmapDataCore::threshold(empty, dest->surface(), kAll4, SPOINT{0, 0}, 0, 0, 0, 2, false), 0u);
}

TEST(BitmapOps, PaletteMapAddsItsEntries) {
    Ops t;
    auto source = t.make(2, 2, false, 0xFF102030);
    std::vector<uint32_t> red(256), blue(256);
    for (uint32_t i = 0; i < 256; ++i) {
        red[i] = (255 - i) << 16;
        blue[i] = 0x100 | i; // overflows into green
    }
    auto dest = t.make(2, 2, false);
    BitmapDataCore::paletteMap(*source, dest->surface(), SRECT{0, 2, 0, 2}, SPOINT{0, 0}, red.data(), nullptr,
                               nullptr, nullptr);
    EXPECT_EQ(Ops::at(*dest, 1, 1), 0xFFEF2030u) << "green, blue and alpha kept";
    BitmapDataCore::paletteMap(*source, dest->surface(), SRECT{0, 2, 0, 2}, SPOINT{0, 0}, nullptr, nullptr,
                               blue.data(), nullptr);
    EXPECT_EQ(Ops::at(*dest, 0, 0), 0xFF102130u) << "the entry's 0x100 adds into green";
    // A transparent destination premultiplies by the summed alpha.
    std::vector<uint32_t> alpha(256, 0x80000000u);
    auto clear = t.make(2, 2, true);
    BitmapDataCore::paletteMap(*source, clear->surface(), SRECT{0, 2, 0, 2}, SPOINT{0, 0}, nullptr, nullptr,
                               nullptr, alpha.data());
    EXPECT_EQ(Ops::at(*clear, 0, 0), scalePixelByAlpha(0xFF102030, 0x80));
}

TEST(BitmapOps, MergeAndCopyChannel) {
    Ops t;
    auto source = t.pattern(
        3, 2, true, [](int32_t x, int32_t) { return scalePixelByAlpha(0xFF4080C0u + uint32_t(x), 0x90); });
    auto original = [&] {
        return t.pattern(3, 2, true, [](int32_t x, int32_t y) {
            return scalePixelByAlpha(0xFF20A060u - uint32_t(x + y), 0xC0);
        });
    };
    auto copied = original();
    BitmapDataCore::merge(*copied, source->surface(), SRECT{0, 3, 0, 2}, SPOINT{0, 0}, 256, 256, 256, 256);
    auto kept = original();
    BitmapDataCore::merge(*kept, source->surface(), SRECT{0, 3, 0, 2}, SPOINT{0, 0}, 0, 0, 0, 0);
    auto reference = original();
    for (int32_t x = 0; x < 3; ++x) {
        EXPECT_EQ(Ops::at(*copied, x, 1),
                  scalePixelByAlpha(unpremultiplyPixel(Ops::at(*source, x, 1)) | 0xFF000000u, 0x90))
            << x;
        EXPECT_EQ(Ops::at(*kept, x, 1),
                  scalePixelByAlpha(unpremultiplyPixel(Ops::at(*reference, x, 1)) | 0xFF000000u, 0xC0))
            << x;
    }
    // Half and half on opaque bitmaps.
    auto a = t.make(1, 1, false, 0xFF000000), b = t.make(1, 1, false, 0xFF80FF40);
    BitmapDataCore::merge(*a, b->surface(), SRECT{0, 1, 0, 1}, SPOINT{0, 0}, 128, 64, 0, 128);
    EXPECT_EQ(Ops::at(*a, 0, 0), 0xFF403F00u);

    // copyChannel: red into blue; into alpha of an opaque bitmap nothing.
    auto opaque = t.make(2, 2, false, 0xFF112233);
    auto red = t.make(2, 2, false, 0xFFAA0000);
    BitmapDataCore::copyChannel(*opaque, red->surface(), SRECT{0, 2, 0, 2}, SPOINT{0, 0}, 1, 4);
    EXPECT_EQ(Ops::at(*opaque, 1, 1), 0xFF1122AAu);
    BitmapDataCore::copyChannel(*opaque, red->surface(), SRECT{0, 2, 0, 2}, SPOINT{0, 0}, 4, 8);
    EXPECT_EQ(Ops::at(*opaque, 1, 1), 0xFF1122AAu) << "copying into alpha of an opaque bitmap";
    auto clear = t.make(2, 2, true, 0xFF112233);
    BitmapDataCore::copyChannel(*clear, red->surface(), SRECT{0, 2, 0, 2}, SPOINT{0, 0}, 1, 8);
    EXPECT_EQ(Ops::at(*clear, 0, 0), scalePixelByAlpha(0xFF112233, 0xAA));
    BitmapDataCore::copyChannel(*clear, red->surface(), SRECT{0, 2, 0, 2}, SPOINT{0, 0}, 1, 3);
    EXPECT_EQ(Ops::at(*clear, 0, 0),
              scalePixelByAlpha(unpremultiplyPixel(scalePixelByAlpha(0xFF112233, 0xAA)) | 0xFF000000u, 0xAA))
        << "an unknown channel only round-trips";
}

// ---- Bounds and hit tests

TEST(BitmapOps, ColorBounds) {
    Ops t;
    struct Case {
        std::vector<SPOINT> marked;
        bool findColor;
        SRECT expected;
    } cases[] = {
        {{{0, 0}}, true, {0, 1, 0, 1}},
        {{}, true, {0, 0, 0, 0}},
        {{{3, 1}, {1, 4}, {5, 2}}, true, {1, 6, 1, 5}},
        // Pixels in columns left of both scan ends still widen the box.
        {{{2, 0}, {0, 3}, {4, 5}, {2, 5}}, true, {0, 5, 0, 6}},
        {{{0, 0}}, false, {0, 6, 0, 6}},
    };
    for (const Case& c : cases) {
        auto b = t.make(6, 6, true, 0);
        for (SPOINT p : c.marked) b->topRow()[int64_t(p.y) * b->rowStep() + p.x] = 0x80FF0000;
        SRECT out;
        ASSERT_TRUE(b->getColorBoundsRect(0xFFFF0000, 0x80FF0000, c.findColor, out));
        EXPECT_EQ(out, c.expected) << c.marked.size() << " " << c.findColor;
    }
    // Opaque surfaces match with the alpha forced into mask and colour.
    auto opaque = t.make(3, 3, false, 0xFF00FF00);
    SRECT out;
    opaque->getColorBoundsRect(0x0000FF00, 0x0000FF00, true, out);
    EXPECT_EQ(out, (SRECT{0, 3, 0, 3}));
}

TEST(BitmapOps, HitTests) {
    Ops t;
    auto opaque = t.make(10, 5, false, 0xFF000000);
    EXPECT_TRUE(opaque->hitTestPoint(0, SPOINT{2, 3}, SPOINT{12, 8})) << "firstPoint + size included";
    EXPECT_FALSE(opaque->hitTestPoint(0, SPOINT{2, 3}, SPOINT{13, 8}));
    EXPECT_FALSE(opaque->hitTestPoint(0, SPOINT{2, 3}, SPOINT{1, 3}));
    auto clear = t.make(10, 5, true, 0);
    clear->topRow()[2 * clear->rowStep() + 4] = 0x80000000;
    EXPECT_TRUE(clear->hitTestPoint(0x7F, SPOINT{0, 0}, SPOINT{4, 2}));
    EXPECT_FALSE(clear->hitTestPoint(0x80, SPOINT{0, 0}, SPOINT{4, 2})) << "greater, not equal";
    EXPECT_FALSE(clear->hitTestPoint(0, SPOINT{0, 0}, SPOINT{10, 5})) << "the far edge reads 0";

    EXPECT_TRUE(clear->hitTestRect(0x80, SPOINT{0, 0}, SRECT{4, 5, 2, 3})) << "at least the threshold";
    EXPECT_FALSE(clear->hitTestRect(0x81, SPOINT{0, 0}, SRECT{0, 10, 0, 5}));
    EXPECT_TRUE(clear->hitTestRect(1, SPOINT{-4, -2}, SRECT{0, 1, 0, 1}))
        << "moved into the bitmap's own place";
    EXPECT_FALSE(opaque->hitTestRect(0, SPOINT{0, 0}, SRECT{10, 12, 0, 5})) << "zero-size overlap";

    auto other = t.make(3, 3, true, 0);
    other->topRow()[1 * other->rowStep() + 1] = 0xFF000000;
    EXPECT_TRUE(clear->hitTestBitmap(0x40, SPOINT{0, 0}, *other, 0x40, SPOINT{3, 1}));
    EXPECT_FALSE(clear->hitTestBitmap(0x40, SPOINT{0, 0}, *other, 0x40, SPOINT{2, 1}));
    auto small = t.make(2, 2, false, 0xFF000000);
    EXPECT_TRUE(opaque->hitTestBitmap(0, SPOINT{0, 0}, *small, 0, SPOINT{10, 5})) << "touching opaque bounds";
    EXPECT_FALSE(opaque->hitTestBitmap(0, SPOINT{0, 0}, *small, 0, SPOINT{11, 5}));
    EXPECT_TRUE(small->hitTestBitmap(0, SPOINT{4, 2}, *clear, 0x7F, SPOINT{0, 0}))
        << "opaque against transparent";
    EXPECT_FALSE(small->hitTestBitmap(0, SPOINT{6, 2}, *clear, 0x7F, SPOINT{0, 0}));
}

TEST(BitmapOps, Compare) {
    Ops t;
    auto a = t.make(3, 2, true, 0xFF102030), b = t.make(3, 2, true, 0xFF102030);
    EXPECT_EQ(a->compare(*b), nullptr) << "equal";
    EXPECT_EQ(a->compare(*t.make(2, 3, true)), nullptr) << "sizes differ";
    b->setPixel32(1, 0, 0xFF0F2535);
    b->setPixel32(2, 1, 0x80102030);
    BitmapDataCore* d = a->compare(*b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getPixel32(1, 0), 0xFF01FBFBu) << "this minus other, per channel";
    EXPECT_EQ(d->getPixel32(2, 1), 0x7FFFFFFFu) << "alpha-only difference";
    EXPECT_EQ(d->getPixel32(0, 0), 0u);
    d->release(nullptr);
    // An opaque bitmap compares with its alpha forced.
    auto opaque = t.make(3, 2, false, 0xFF102030);
    EXPECT_EQ(opaque->compare(*a), nullptr);
}

// ---- Noise

TEST(BitmapNoise, SeedsAndGenerator) {
    struct Case {
        int32_t seed, state;
    } cases[] = {{0, 1},           {-1, 2},        {1, 1},  {0x7FFFFFFF, 0x7FFFFFFE},
                 {-0x7FFFFFFE, 1}, {INT32_MIN, 3}, {99, 99}};
    for (const Case& c : cases) EXPECT_EQ(normaliseSeed(c.seed), c.state) << c.seed;
    // Sequences against Node's double arithmetic, which is exact here.
    NIMBRA_REQUIRE_PEER(nimbra::test::programPresent("node"), "node (nodejs)");
    const char* script =
        "node -e 'for (const s0 of [1, 2, 42, 2147483646, 127773, 16807]) { let s = s0, out = [];"
        " for (let i = 0; i < 50; i++) { s = 16807 * (s % 127773) - 2836 * Math.floor(s / 127773);"
        " if (s < 1) s += 2147483647; out.push(s); } console.log(out.join(\" \")); }'";
    std::FILE* p = ::popen(script, "r");
    ASSERT_NE(p, nullptr);
    char line[4096];
    for (int32_t seed : {1, 2, 42, 2147483646, 127773, 16807}) {
        ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
        std::istringstream theirs(line);
        int32_t s = seed;
        for (int i = 0; i < 50; ++i) {
            int64_t expected = 0;
            theirs >> expected;
            s = parkMillerNext(s);
            ASSERT_EQ(s, expected) << seed << " step " << i;
        }
    }
    ::pclose(p);
}

TEST(BitmapNoise, NoiseChannels) {
    Ops t;
    auto grey = t.make(5, 4, false);
    grey->noise(SRECT{0, 5, 0, 4}, 3, 7, 7, 7, true);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(Ops::at(*grey, x, y), 0xFF070707u);
    // Options without red leave red 0; no alpha option stays opaque.
    auto clear = t.make(6, 3, true);
    clear->noise(SRECT{0, 6, 0, 3}, 11, 0, 255, 2 | 4, false);
    for (int32_t x = 0; x < 6; ++x) {
        EXPECT_EQ(Ops::at(*clear, x, 1) >> 24, 0xFFu);
        EXPECT_EQ((Ops::at(*clear, x, 1) >> 16) & 0xFF, 0u);
    }
    // The first pixel takes the first draws in order red, green, blue,
    // alpha from the normalised seed.
    auto one = t.make(1, 1, true);
    one->noise(SRECT{0, 1, 0, 1}, 0, 0, 255, 15, false);
    int32_t s = 1;
    uint32_t v[4];
    for (uint32_t& c : v) c = uint32_t(s = parkMillerNext(s)) % 256;
    EXPECT_EQ(Ops::at(*one, 0, 0), scalePixelByAlpha(0xFF000000u | v[0] << 16 | v[1] << 8 | v[2], v[3]));
    // Seeds 0x7FFFFFFF and 0x7FFFFFFE give the same pixels.
    auto p = t.make(4, 4, false), q = t.make(4, 4, false);
    p->noise(kAll4, 0x7FFFFFFF, 0, 255, 7, false);
    q->noise(kAll4, 0x7FFFFFFE, 0, 255, 7, false);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(Ops::at(*p, i % 4, i / 4), Ops::at(*q, i % 4, i / 4));
}

TEST(BitmapNoise, PerlinNoise) {
    Ops t;
    const double zeros[5] = {0, 0, 0, 0, 0};
    // Base 0: every octave samples the same lattice point, constant 0.
    auto flat = t.make(6, 6, true);
    ASSERT_EQ(flat->perlinNoise(SRECT{0, 6, 0, 6}, 0, 0, 3, 5, false, true, 1 | 4, false, zeros, zeros), 1);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(Ops::at(*flat, x, y), 0xFF7F007Fu);
    // Turbulence stays within 0..255 and varies; fractal colour never
    // exceeds its generated alpha.
    auto turbulent = t.make(32, 32, false);
    turbulent->perlinNoise(SRECT{0, 32, 0, 32}, 8, 8, 4, 7, false, false, 7, false, zeros, zeros);
    std::set<uint32_t> values;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) values.insert(Ops::at(*turbulent, x, y));
    EXPECT_GT(values.size(), 100u);
    auto fractal = t.make(16, 16, true);
    fractal->perlinNoise(SRECT{0, 16, 0, 16}, 5, 3, 2, 9, false, true, 15, false, zeros, zeros);
    bool clamped = false;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t p = Ops::at(*fractal, x, y), a = p >> 24;
            for (int s = 0; s < 24; s += 8) {
                ASSERT_LE((p >> s) & 0xFF, a);
                clamped |= ((p >> s) & 0xFF) == a;
            }
        }
    EXPECT_TRUE(clamped);
    // Offsets move the pattern: one octave offset by (3, 0) equals the
    // unshifted pattern three pixels on.
    const double dx[2] = {3, 0};
    auto base = t.make(12, 4, false), moved = t.make(12, 4, false);
    base->perlinNoise(SRECT{0, 12, 0, 4}, 6, 6, 1, 2, false, true, 7, true, zeros, zeros);
    moved->perlinNoise(SRECT{0, 12, 0, 4}, 6, 6, 1, 2, false, true, 7, true, dx, zeros);
    for (int32_t x = 0; x < 9; ++x) EXPECT_EQ(Ops::at(*moved, x, 2), Ops::at(*base, x + 3, 2)) << x;
    // Stitching makes the tile seamless: the column just right of the tile
    // (the last column with every offset 1) repeats column 0, in every
    // octave; without stitching it does not.
    const double one[4] = {1, 1, 1, 1};
    for (bool stitch : {true, false}) {
        auto tile = t.make(20, 20, false), next = t.make(20, 20, false);
        tile->perlinNoise(SRECT{0, 20, 0, 20}, 7, 9, 3, 4, stitch, true, 1, false, zeros, zeros);
        next->perlinNoise(SRECT{0, 20, 0, 20}, 7, 9, 3, 4, stitch, true, 1, false, one, zeros);
        int32_t worst = 0;
        for (int32_t y = 0; y < 20; ++y)
            worst = std::max(worst, std::abs(int32_t(Ops::at(*tile, 0, y) >> 16 & 0xFF) -
                                             int32_t(Ops::at(*next, 19, y) >> 16 & 0xFF)));
        if (stitch)
            EXPECT_LE(worst, 1);
        else
            EXPECT_GT(worst, 4);
    }
}

// ---- Dissolve and flood fill

TEST(BitmapNoise, PixelDissolve) {
    Ops t;
    auto source = t.make(2, 2, false, 0xFF00FF00);
    auto dest = t.make(2, 2, false, 0xFF000000);
    // 2 × 2: two state bits, taps 0x3; seed 0 starts at the taps. States
    // 3 → 2 → 1 → 3 visit (1,1), (0,1), (1,0).
    const uint32_t next =
        pixelDissolveSurface(source->surface(), SRECT{0, 2, 0, 2}, dest->surface(), SPOINT{0, 0}, 0, 3, 0);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Ops::at(*dest, i % 2, i / 2), 0xFF00FF00u) << i;
    EXPECT_EQ(next, 3u);
    auto partial = t.make(2, 2, false, 0xFF000000);
    EXPECT_EQ(
        pixelDissolveSurface(source->surface(), SRECT{0, 2, 0, 2}, partial->surface(), SPOINT{0, 0}, 0, 1, 0),
        2u);
    EXPECT_EQ(Ops::at(*partial, 0, 0), 0xFF00FF00u) << "the corner always";
    EXPECT_EQ(Ops::at(*partial, 1, 1), 0xFF00FF00u);
    EXPECT_EQ(Ops::at(*partial, 1, 0), 0xFF000000u);
    // One pixel wide: nothing, the seed comes back.
    auto line = t.make(1, 5, false, 0xFF000000);
    EXPECT_EQ(
        pixelDissolveSurface(source->surface(), SRECT{0, 1, 0, 2}, line->surface(), SPOINT{0, 0}, 77, 9, 0),
        77u);
    EXPECT_EQ(Ops::at(*line, 0, 0), 0xFF000000u);
    // Within one surface it fills; successive calls never repeat a pixel
    // until the whole area is done.
    auto same = t.make(7, 5, true, 0);
    uint32_t seed = 0;
    for (int32_t round = 0; round < 34; ++round)
        seed = pixelDissolveSurface(same->surface(), SRECT{0, 7, 0, 5}, same->surface(), SPOINT{0, 0}, seed,
                                    1, 0x80FF0000);
    int32_t filled = 0;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) filled += Ops::at(*same, x, y) != 0;
    EXPECT_EQ(filled, 35);
    // Counts beyond one period end in the state the plain register walk
    // reaches (the walk below, 7 × 5: three and three state bits, taps 0x30).
    auto walk = [](uint32_t s, uint64_t count) {
        for (uint64_t done = 0; done < count;) {
            if ((s & 7) < 7 && (s >> 3) < 5) ++done;
            s = (s & 1) ? (s >> 1) ^ 0x30 : s >> 1;
        }
        return s;
    };
    const SRECT wide{0, 7, 0, 5};
    auto big = t.make(7, 5, false);
    for (uint32_t count : {33u, 34u, 35u, 100u, 34u * 7 + 5}) {
        EXPECT_EQ(pixelDissolveSurface(same->surface(), wide, big->surface(), SPOINT{0, 0}, 5, count, 0),
                  walk(5, count))
            << count;
    }
    // A huge count on a small area ends promptly, in the same state.
    EXPECT_EQ(pixelDissolveSurface(same->surface(), wide, big->surface(), SPOINT{0, 0}, 9, 0xFFFFFFFFu, 0),
              pixelDissolveSurface(same->surface(), wide, big->surface(), SPOINT{0, 0}, 9,
                                   34 + (0xFFFFFFFFu - 34) % 34, 0));
}

TEST(BitmapNoise, FloodFill) {
    Ops t;
    // A one-pixel vertical line filled from its middle.
    auto line = t.make(5, 9, false, 0xFF000000);
    for (int32_t y = 0; y < 9; ++y) line->topRow()[y * line->rowStep() + 2] = 0xFFFFFFFF;
    SRECT changed;
    ASSERT_TRUE(floodFillSurface(line->surface(), SRECT{0, 5, 0, 9}, 2, 4, 0xFF0000FF, changed));
    for (int32_t y = 0; y < 9; ++y) EXPECT_EQ(Ops::at(*line, 2, y), 0xFF0000FFu) << y;
    EXPECT_EQ(Ops::at(*line, 1, 4), 0xFF000000u);
    EXPECT_EQ(changed, (SRECT{2, 2, 0, 8})) << "the points included";
    SRECT none;
    EXPECT_FALSE(floodFillSurface(line->surface(), SRECT{0, 5, 0, 9}, 2, 4, 0x000000FF, none))
        << "an opaque bitmap forces the alpha: the colour is already there";
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(floodFillSurface(line->surface(), SRECT{0, 2, 0, 9}, 2, 4, 0xFF00FF00, none))
        << "outside rect";

    // Twenty thousand one-pixel tubes hanging from a white top row: the scan
    // of the top row leaves a segment per tube on the stack at once, more
    // than sixteen thousand. The fill still completes.
    const int32_t w = 40001, h = 3;
    auto comb = t.pattern(
        w, h, false, [](int32_t x, int32_t y) { return y > 0 && x % 2 == 1 ? 0xFF000000u : 0xFFFFFFFFu; });
    SRECT all;
    ASSERT_TRUE(floodFillSurface(comb->surface(), SRECT{0, w, 0, h}, 0, 0, 0xFFFF0000, all));
    int32_t white = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) white += Ops::at(*comb, x, y) == 0xFFFFFFFFu;
    EXPECT_EQ(white, 0) << "every connected pixel filled";
    EXPECT_EQ(Ops::at(*comb, w - 1, 2), 0xFFFF0000u);
    EXPECT_EQ(Ops::at(*comb, 1, 2), 0xFF000000u);
    EXPECT_EQ(all, (SRECT{0, w - 1, 0, h - 1}));
    // A fill limited to a rectangle stays inside it.
    auto square = t.make(6, 6, true, 0);
    SRECT part;
    ASSERT_TRUE(floodFillSurface(square->surface(), SRECT{1, 4, 1, 4}, 2, 2, 0x80808080, part));
    EXPECT_EQ(Ops::at(*square, 0, 0), 0u);
    EXPECT_EQ(Ops::at(*square, 3, 3), 0x80808080u);
    EXPECT_EQ(Ops::at(*square, 4, 3), 0u);
}

} // namespace
} // namespace player
