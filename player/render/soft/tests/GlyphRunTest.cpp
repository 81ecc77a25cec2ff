#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "GlyphFixture.h"

namespace player {
namespace {

int32_t encode18(int32_t v) {
    return int32_t(std::floor(255.0 * std::pow(v / 255.0, 1.0 / 1.8) + 0.5));
}

TEST(GlyphRun, ConstructionReserveAndSharedSettings) {
    GlyphRun run;
    EXPECT_EQ(run.glyphCapacity, 32);
    EXPECT_EQ(run.activeCapacity, 8);
    EXPECT_EQ(run.currentRow, 0x7FFF);
    EXPECT_EQ(run.settingsCapacity, 2);
    EXPECT_EQ(run.settingsCount, 0);
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(run.index[i].entry, &run.glyphs[i]);

    GlyphSettings a, b, negativeZero, c;
    a.words[3] = std::bit_cast<uint32_t>(0.0f);
    negativeZero.words[3] = std::bit_cast<uint32_t>(-0.0f);
    c.words[6] = 1;
    GlyphEntry e;
    for (int32_t i = 0; i < 40; ++i) {
        e.top = 40 - i;
        const GlyphSettings& s = i % 4 == 0 ? a : i % 4 == 1 ? b : i % 4 == 2 ? negativeZero : c;
        ASSERT_TRUE(run.addGlyph(e, s));
    }
    // +0 and -0 in the fourth word are one record; the default and the
    // changed seventh word are two more.
    EXPECT_EQ(run.settingsCount, 3);
    EXPECT_EQ(run.settingsCapacity, 4);
    EXPECT_EQ(run.glyphs[0].settingsIndex, run.glyphs[2].settingsIndex);
    EXPECT_NE(run.glyphs[1].settingsIndex, run.glyphs[3].settingsIndex);
    EXPECT_EQ(run.glyphCapacity, 64); // doubled from 32

    run.reserve(100);
    EXPECT_EQ(run.glyphCapacity, 140);
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(run.glyphs[i].top, 40 - i);
        EXPECT_EQ(run.index[i].entry, &run.glyphs[i]);
    }
    EXPECT_EQ(run.addPlacement({}), 1);
    EXPECT_EQ(run.placementCapacity, 8);
}

TEST(GlyphRunDeathTest, TooManyGlyphsEndTheProcess) {
    GlyphRun run;
    EXPECT_DEATH(run.reserve(GlyphRun::kMaxGlyphs + 1), "");
}

// Memory rows count from the bottom: image row r (from the top) has
// coverage 20 (r + 1), so each row paints a value of its own.
TEST(GlyphRun, TenRowGlyphCoversItsRowsTopRowFromTheLastMemoryRow) {
    GlyphScene g(RColor::kGlyphRun);
    const GlyphBitmap* image =
        g.source.addWords(1, 1, 10, [](int32_t, int32_t r, int32_t) { return uint8_t(20 * (r + 1)); });
    g.add(glyphAt(1, *image, 5, 20, 0xFF000000));
    EXPECT_EQ(image->wordRow(9)[0] & 0xFF, 20u);
    for (int32_t y = 18; y < 32; ++y) {
        const WidePixel p = g.paint(y, 0, 16, kWhite)[5];
        if (y < 20 || y > 29) {
            EXPECT_EQ(p, kWhite) << y;
            continue;
        }
        const int32_t c = 20 * (y - 20 + 1);
        EXPECT_EQ(p.b, 255 + ((c * (0 - 254)) >> 8)) << y;
        EXPECT_EQ(p.a, 255);
    }
    EXPECT_EQ(g.source.fetches, 1);
}

TEST(GlyphRun, GreyCoverageTable) {
    // L + ((c × (C − ((L × A) >> 8))) >> 8): full coverage of an opaque
    // colour lands within 1 of it, none keeps the lane; alpha never changes.
    struct Case {
        uint8_t coverage;
        uint32_t color;
        WidePixel start;
        WidePixel expected;
        int32_t tolerance;
    };
    const Case cases[] = {
        {255, 0xFF102030, {200, 100, 0, 255}, {0x30, 0x20, 0x10, 255}, 1},
        {255, 0xFFFFFFFF, {0, 0, 0, 128}, {254, 254, 254, 128}, 0},
        {0, 0xFF102030, {200, 100, 0, 255}, {200, 100, 0, 255}, 0},
        {128, 0xFF000000, kWhite, {128, 128, 128, 255}, 0},
        {255, 0x80404040, {0, 0, 0, 255}, {0x3F, 0x3F, 0x3F, 255}, 0},
    };
    for (const Case& c : cases) {
        GlyphScene g(RColor::kGlyphRun);
        const GlyphBitmap* image =
            g.source.addWords(1, 4, 1, [&](int32_t, int32_t, int32_t) { return c.coverage; });
        g.add(glyphAt(1, *image, 2, 0, c.color));
        const auto row = g.paint(0, 0, 8, c.start);
        const WidePixel p = row[3];
        EXPECT_NEAR(p.b, c.expected.b, c.tolerance) << int(c.coverage) << " " << std::hex << c.color;
        EXPECT_NEAR(p.g, c.expected.g, c.tolerance) << int(c.coverage) << " " << std::hex << c.color;
        EXPECT_NEAR(p.r, c.expected.r, c.tolerance) << int(c.coverage) << " " << std::hex << c.color;
        EXPECT_EQ(p.a, c.expected.a);
        EXPECT_EQ(row[6], c.start);
    }
}

TEST(GlyphRun, EmptyRunsSkipPixelsAndSpansPastTheLimitPaintNothing) {
    GlyphScene g(RColor::kGlyphRun, 64, 64);
    // Columns 1 to 5 empty (one marked run), the rest full.
    const GlyphBitmap* image = g.source.addWords(
        1, 8, 1, [](int32_t x, int32_t, int32_t) { return uint8_t(x >= 1 && x <= 5 ? 0 : 255); });
    EXPECT_EQ(image->wordRow(0)[1] >> 24, 4u);
    g.add(glyphAt(1, *image, 0, 0, 0xFF000000));
    auto row = g.paint(0, 0, 8, kWhite);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(row[x].g, x >= 1 && x <= 5 ? 255 : 1) << x;

    GlyphScene far(RColor::kGlyphRun);
    far.add(glyphAt(1, *far.source.addWords(1, 4, 1, [](int32_t, int32_t, int32_t) { return 255; }), 40000, 0,
                    0xFF000000));
    row = far.paint(0, 40000, 40004, kWhite);
    for (const WidePixel& p : row) EXPECT_EQ(p, kWhite);
    EXPECT_EQ(far.source.fetches, 0);
}

// Subpixel glyph of 2 columns at x = 10, each channel full: phase 1 moves
// red one pixel right (column 0's blue byte becomes pixel 11's red... and the
// last column's tints pixel 12), phase 2 moves green and red.
TEST(GlyphRun, SubpixelPhasesTintThePixelAfterTheGlyph) {
    const int32_t k127 = encode18(127);
    struct Case {
        uint8_t phase;
        bool red12, green12;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        for (int32_t split : {0, 11, 12}) {
            GlyphScene g(RColor::kGlyphRun);
            const GlyphBitmap* image = g.source.addWords(
                1, 2, 1, [](int32_t, int32_t, int32_t) { return 128; }, false);
            GlyphEntry e = glyphAt(1, *image, 10, 0, 0xFF000000);
            e.subpixel = 1;
            e.phase = c.phase;
            g.add(e);
            std::vector<WidePixel> row(8, kWhite); // pixels 8..15
            if (split) {
                g.paintOnto(0, 8, split, row.data());
                g.paintOnto(0, split, 16, row.data() + (split - 8));
            } else {
                g.paintOnto(0, 8, 16, row.data());
            }
            const WidePixel p12 = row[4];
            EXPECT_EQ(p12.r, c.red12 ? k127 : 255) << int(c.phase) << " split " << split;
            EXPECT_EQ(p12.g, c.green12 ? k127 : 255) << int(c.phase) << " split " << split;
            EXPECT_EQ(p12.b, 255);
            // Inside the glyph every lane is covered, except pixel 10's
            // lanes that phases 1 and 2 take from the column before it.
            EXPECT_EQ(row[3].b, k127);
            EXPECT_EQ(row[3].r, k127);
            EXPECT_EQ(row[2].r, c.phase ? 255 : k127);
            EXPECT_EQ(row[1], kWhite);
            EXPECT_EQ(row[5], kWhite);
        }
    }
}

TEST(GlyphRun, SubpixelOverTranslucentColourMixesTheTargetWithTheLane) {
    // K = T1[(C + ((L × (256 − A)) >> 8)) & 0xFF]: a half-alpha black over
    // white targets 127 (gamma-decoded); full coverage lands on it.
    GlyphScene g(RColor::kGlyphRun);
    const GlyphBitmap* image = g.source.addWords(
        1, 1, 1, [](int32_t, int32_t, int32_t) { return 255; }, false);
    GlyphEntry e = glyphAt(1, *image, 0, 0, 0x80000000);
    e.subpixel = 1;
    g.add(e);
    const WidePixel p = g.paint(0, 0, 1, kWhite)[0];
    const int32_t t1 = int32_t(std::floor(255.0 * std::pow(127 / 255.0, 1.8) + 0.5));
    const int32_t moved = 255 + (((t1 - 255) * 255) >> 8);
    EXPECT_EQ(p.b, encode18(moved));
}

TEST(GlyphRun, TextColorClass) {
    struct Case {
        uint32_t argb;
        int32_t expected;
    };
    for (const Case& c : {Case{0xFFFFFFFF, 7}, Case{0xFF000000, 1}, Case{0xFF00FF00, 5}, Case{0xFF000054, 1},
                          Case{0xFF0000FE, 1}, Case{0xFFFE0002, 2}, Case{0xFF0000FF, 2}, Case{0xFFFF0000, 3},
                          Case{0xFF55FF55, 6}, Case{0xFF00FF54, 5}, Case{0xFF55FF00, 6}, Case{0xFF808080, 4}})
        EXPECT_EQ(textColorClass(c.argb), c.expected) << std::hex << c.argb;
}

// Rows walk down past glyphs of several tops: each glyph is fetched once,
// the active list holds exactly the glyphs whose rows include y, and the
// list is rebuilt only where a glyph starts.
TEST(GlyphRun, SelectRowKeepsTheActiveListWhileNoGlyphStarts) {
    GlyphScene g(RColor::kGlyphMask);
    const GlyphBitmap* image = g.source.addMask(1, 4, 5, [](int32_t, int32_t) { return 255; });
    const int32_t tops[] = {30, 2, 10, 10, 20, 3};
    for (int32_t i = 0; i < 6; ++i) g.add(glyphAt(1, *image, 6 * i, tops[i], 0xFF000000));
    GlyphEntry missing = glyphAt(99, *image, 50, 4, 0xFF000000);
    g.add(missing);
    g.fill.addedToShape();
    for (int32_t y = 0; y < 40; ++y) {
        g.run->selectRow(y);
        int32_t expected = 0;
        for (int32_t t : tops) expected += t <= y && y < t + 5;
        int32_t live = 0;
        for (int32_t i = 0; i < g.run->activeCount; ++i) {
            const GlyphEntry& e = *g.run->active[i].entry;
            live += e.top <= y && y < e.bottom;
            if (i) {
                EXPECT_LE(g.run->active[i - 1].key, g.run->active[i].key);
            }
        }
        EXPECT_EQ(live, expected) << y;
        EXPECT_EQ(g.run->active[g.run->activeCount].entry, nullptr);
        EXPECT_LE(g.run->validFrom, y);
        EXPECT_GT(g.run->validTo, y);
    }
    // The glyph without an image was asked for once.
    EXPECT_EQ(g.source.fetches, 7);
    EXPECT_EQ(g.source.outstanding, 6);
    EXPECT_EQ(g.source.unlockedCalls, 0);
}

// Many glyphs of random tops and lefts: every row's active list is sorted
// by key and holds each live glyph once, however many runs of tops it was
// merged from.
TEST(GlyphRun, ActiveListsOfManyTopsAreSortedAndComplete) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 20; ++trial) {
        GlyphScene g(RColor::kGlyphMask);
        const GlyphBitmap* image = g.source.addMask(1, 3, 6, [](int32_t, int32_t) { return 9; });
        const int32_t count = 5 + int32_t(rng() % 300);
        for (int32_t i = 0; i < count; ++i)
            g.add(
                glyphAt(1, *image, int32_t(rng() % 200) - 20, int32_t(rng() % (1 + trial * 3)), 0xFF000000));
        g.fill.addedToShape();
        for (int32_t y = 0; y < trial * 3 + 8; ++y) {
            g.run->selectRow(y);
            std::vector<const GlyphEntry*> live, listed;
            for (int32_t i = 0; i < g.run->glyphCount; ++i)
                if (g.run->glyphs[i].top <= y && y < g.run->glyphs[i].bottom)
                    live.push_back(&g.run->glyphs[i]);
            for (int32_t i = 0; i < g.run->activeCount; ++i) {
                const GlyphKeyPair& p = g.run->active[i];
                if (i) {
                    ASSERT_LE(g.run->active[i - 1].key, p.key) << "trial " << trial << " row " << y;
                }
                if (p.entry->top <= y && y < p.entry->bottom) listed.push_back(p.entry);
            }
            std::sort(live.begin(), live.end());
            std::sort(listed.begin(), listed.end());
            ASSERT_EQ(listed, live) << "trial " << trial << " row " << y;
        }
    }
}

TEST(GlyphRun, ReleaseReturnsEveryImageOnceUnderTheLock) {
    TestGlyphSource source;
    {
        GlyphScene g(RColor::kGlyphRun);
        const GlyphBitmap* image = g.source.addWords(1, 3, 3, [](int32_t, int32_t, int32_t) { return 200; });
        for (int32_t i = 0; i < 50; ++i) g.add(glyphAt(1, *image, i, i % 7, 0xFF000000));
        for (int32_t y = 0; y < 10; ++y) g.paint(y, 0, 64, kWhite);
        EXPECT_EQ(g.source.outstanding, 50);
        g.fill.releasePaint();
        EXPECT_EQ(g.source.outstanding, 0);
        EXPECT_EQ(g.source.badReleases, 0);
        EXPECT_EQ(g.source.unlockedCalls, 0);
        EXPECT_EQ(g.run->glyphCount, 0);
        for (int32_t i = 0; i < g.run->glyphCapacity; ++i)
            EXPECT_EQ(g.run->index[i].entry, &g.run->glyphs[i]);
        // A run dropped with images still fetched gives them back.
        g.fill.setup(&g.scene.context);
        g.sorted = false;
        for (int32_t i = 0; i < 5; ++i) g.add(glyphAt(1, *image, i, 0, 0xFF000000));
        g.paint(0, 0, 64, kWhite);
        EXPECT_EQ(g.source.outstanding, 5);
        g.fill.setType(RColor::kSolid);
        EXPECT_EQ(g.source.outstanding, 0);
        EXPECT_EQ(g.source.badReleases, 0);
    }
}

// The index after sorting runs by top, glyphs of one top in the order they
// were added: for tops a few rows apart (counted into place) and for tops
// spread too far to count (sorted by comparison).
TEST(GlyphRun, SortedIndexOrdersByTopThenByAddition) {
    std::mt19937 rng(11);
    for (const int32_t spread : {3, 1 << 20}) {
        GlyphRun run;
        GlyphEntry e;
        for (int32_t i = 0; i < 500; ++i) {
            e.top = int32_t(rng() % uint32_t(spread)) - spread / 2;
            ASSERT_TRUE(run.addGlyph(e, GlyphSettings{}));
        }
        run.sortIndex();
        for (int32_t i = 1; i < run.glyphCount; ++i) {
            const GlyphKeyPair &a = run.index[i - 1], &b = run.index[i];
            ASSERT_EQ(a.key, a.entry->top);
            ASSERT_TRUE(a.key < b.key || (a.key == b.key && a.entry < b.entry)) << spread << " at " << i;
        }
        std::vector<GlyphEntry*> entries;
        for (int32_t i = 0; i < run.glyphCount; ++i) entries.push_back(run.index[i].entry);
        std::sort(entries.begin(), entries.end());
        for (int32_t i = 0; i < run.glyphCount; ++i) ASSERT_EQ(entries[i], &run.glyphs[i]);
    }
}

void* sortOnSmallStack(void* arg) {
    auto* pairs = static_cast<std::vector<GlyphKeyPair>*>(arg);
    sortKeyPairs(pairs->data(), 0, int32_t(pairs->size()) - 1);
    return nullptr;
}

// Sorting results on several orders, and an order that makes the middle
// element the largest of every part: sorting it on a 256 KB stack works
// only when the recursion stays shallow.
TEST(SortKeyPairs, SortsEveryOrderWithShallowRecursion) {
    std::mt19937 rng(5);
    auto check = [](std::vector<GlyphKeyPair> pairs) {
        std::vector<int32_t> keys;
        for (const auto& p : pairs) keys.push_back(p.key);
        std::sort(keys.begin(), keys.end());
        sortKeyPairs(pairs.data(), 0, int32_t(pairs.size()) - 1);
        for (size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(pairs[i].key, keys[i]) << i;
    };
    std::vector<GlyphKeyPair> random(5000), equal(5000, {7, nullptr}), organ(5000);
    for (auto& p : random) p.key = int32_t(rng() % 100) - 50;
    for (int32_t i = 0; i < 5000; ++i) organ[i].key = i < 2500 ? i : 5000 - i;
    check(random);
    check(equal);
    check(organ);
    check({{3, nullptr}});

    constexpr int32_t kCount = 20000;
    std::vector<int32_t> position(kCount);
    for (int32_t i = 0; i < kCount; ++i) position[i] = i;
    std::vector<GlyphKeyPair> crafted(kCount);
    int32_t next = kCount;
    for (int32_t lo = 0, hi = kCount - 1; lo <= hi; --hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        std::swap(position[mid], position[hi]);
        crafted[position[hi]].key = --next;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, sortOnSmallStack, &crafted), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    for (int32_t i = 0; i < kCount; ++i) ASSERT_EQ(crafted[i].key, i);
}

} // namespace
} // namespace player
