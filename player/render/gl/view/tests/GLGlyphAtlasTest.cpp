// The glyph atlas: the packer's free rectangles, glyphs queued and placed
// into pages, the pages' uploads and draws on Mesa, the merging of small
// pages at the end of a frame and a batch past what 16-bit indices address.
#include <memory>
#include <vector>

#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/text/GlyphAtlas.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/glyph/GlyphEntry.h"

namespace player::testing {
namespace {

struct Free {
    int32_t x, y, w, h;
    bool operator==(const Free&) const = default;
};

std::vector<Free> freeRects(const AtlasPacker& p) {
    std::vector<Free> out;
    for (AtlasFreeRect* r = p.freeList(); r; r = r->next) out.push_back({r->x, r->y, r->w, r->h});
    return out;
}

TEST(AtlasPacker, PlacesFromTheLargestFreeRectangleAndDiscardsNarrowLeftovers) {
    AtlasPacker p;
    // A whole page fits once.
    AtlasFreeRect* whole = p.allocate(512, 512);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->x, 0);
    EXPECT_EQ(whole->y, 0);
    EXPECT_TRUE(freeRects(p).empty());
    EXPECT_EQ(p.allocate(1, 1), nullptr);

    // 20 x 30 at the origin: a strip below and a block beside it.
    p.reset(512, 512);
    AtlasFreeRect* small = p.allocate(20, 30);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->x, 0);
    EXPECT_EQ(small->y, 0);
    EXPECT_EQ(freeRects(p), (std::vector<Free>{{0, 30, 512, 482}, {20, 0, 492, 30}}));
    EXPECT_EQ(p.used(), (SRECT{0, 20, 0, 30}));
    // The next glyph goes into the smallest rectangle it fits before the
    // walk stops.
    AtlasFreeRect* next = p.allocate(10, 10);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->x, 20);
    EXPECT_EQ(next->y, 0);
    // Both free rectangles reach the used extent's edges: pruned.
    p.prune();
    EXPECT_TRUE(freeRects(p).empty());

    // 508 wide: the 4-texel column beside it is not kept.
    p.reset(512, 512);
    ASSERT_NE(p.allocate(508, 10), nullptr);
    EXPECT_EQ(freeRects(p), (std::vector<Free>{{0, 10, 512, 502}}));
}

TEST(RecordPool, TakesFromTheFirstBlockThenChainsBlocksOfSixteen) {
    RecordPool<PendingGlyphQuad> pool;
    std::vector<PendingGlyphQuad*> taken;
    for (int i = 0; i < 16; ++i) taken.push_back(pool.take());
    EXPECT_EQ(pool.chainedBlocks(), 0);
    // A freed record in the middle is taken again before a new block.
    pool.give(taken[5]);
    EXPECT_EQ(pool.take(), taken[5]);
    EXPECT_EQ(pool.chainedBlocks(), 0);
    PendingGlyphQuad* seventeenth = pool.take();
    ASSERT_NE(seventeenth, nullptr);
    EXPECT_EQ(pool.chainedBlocks(), 1);
    // The last one handed out of a block just lowers its count.
    pool.give(seventeenth);
    EXPECT_EQ(pool.take(), seventeenth);
    pool.reset();
    EXPECT_EQ(pool.chainedBlocks(), 0);
}

// A coverage image of one byte a pixel, rows bottom first.
struct Image {
    Image(int32_t w, int32_t h, uint8_t value = 255) : bytes(size_t(w) * size_t(h), value) {
        bitmap.width = uint16_t(w);
        bitmap.height = uint16_t(h);
        bitmap.format = GlyphBitmap::kMask8;
        bitmap.pixels = bytes.data();
        bitmap.refCount = 1;
    }
    std::vector<uint8_t> bytes;
    GlyphBitmap bitmap;
};

TEST(GlyphAtlas, CountsEachImageOnceAndIgnoresImagesPastAPage) {
    Image wide(513, 4), glyph(8, 8), empty(0, 4);
    {
        GlyphAtlas atlas(nullptr);
        atlas.addGlyph(&wide.bitmap, nullptr, SRECT{0, 513, 0, 4}, 0xFF000000);
        atlas.addGlyph(&empty.bitmap, nullptr, SRECT{0, 0, 0, 4}, 0xFF000000);
        EXPECT_EQ(atlas.hasPending, 0);
        EXPECT_EQ(atlas.entryCount(), 0);
        atlas.addGlyph(&glyph.bitmap, nullptr, SRECT{0, 8, 0, 8}, 0xFF000000);
        atlas.addGlyph(&glyph.bitmap, nullptr, SRECT{8, 16, 0, 8}, 0xFF000000);
        EXPECT_EQ(atlas.entryCount(), 1);
        EXPECT_EQ(glyph.bitmap.refCount, 2);
        EXPECT_EQ(wide.bitmap.refCount, 1);
    }
    // Purged with the atlas: the count it held is given back.
    EXPECT_EQ(glyph.bitmap.refCount, 1);
}

class GLGlyphAtlasTest : public GLViewTest {
protected:
    GLCompositingContext* start(ViewSize size = {64, 48}) {
        load("#000000", kRenderingEngineGPU, size);
        EXPECT_EQ(headless->drawFrame(), 1);
        gpu = dynamic_cast<GPUDisplayContext*>(context());
        if (!gpu || !gpu->makeCurrent()) return nullptr;
        GLCompositingContext* c = gpu->compositingContext();
        if (c) {
            gpu->compositingSwitches_.fullClears = 0;
            c->setAntiAliasFactor(1);
        }
        width = size.width;
        height = size.height;
        return c;
    }
    bool begin(GLCompositingContext* c) {
        const SRECT whole{0, width, 0, height};
        return c->beginGpuFrameWithClear(&whole, 1, 0xFF000000);
    }
    uint32_t presented(int32_t x, int32_t y) {
        gpu->presentFrame();
        return shown(x, y);
    }
    GPUDisplayContext* gpu = nullptr;
    int32_t width = 0, height = 0;
};

TEST_F(GLGlyphAtlasTest, TwoQuadsOfAGlyphUploadItOnceAndDrawInOneCall) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    // One column: coverage in its first (bottom) row only.
    Image glyph(2, 2, 0);
    glyph.bytes[0] = glyph.bytes[1] = 255;
    GlyphAtlas& atlas = c->glyphAtlas();
    ASSERT_TRUE(begin(c));
    c->drawGlyphImage(glyph.bitmap, nullptr, SRECT{10, 12, 10, 12}, 0xFF00FF00);
    c->drawGlyphImage(glyph.bitmap, nullptr, SRECT{20, 22, 10, 12}, 0xFFFF0000);
    c->flushGlyphs();
    c->endPaint();
    ASSERT_EQ(atlas.pageCount(), 1);
    EXPECT_EQ(atlas.entryCount(), 1);
    EXPECT_EQ(atlas.pages->uploads, 1);
    EXPECT_EQ(atlas.pages->draws, 1);
    // The image's first row is the quad's lower one; each quad its colour.
    EXPECT_EQ(presented(10, 11), 0xFF00FF00u);
    EXPECT_EQ(presented(10, 10), 0xFF000000u);
    EXPECT_EQ(presented(21, 11), 0xFFFF0000u);

    // The next frame draws the same glyph from the page: nothing uploaded,
    // no record allocated.
    const int32_t blocks = atlas.chainedEntryBlocks() + atlas.chainedQuadBlocks();
    ASSERT_TRUE(begin(c));
    c->drawGlyphImage(glyph.bitmap, nullptr, SRECT{30, 32, 10, 12}, 0xFF0000FF);
    c->flushGlyphs();
    c->endPaint();
    EXPECT_EQ(atlas.pages->uploads, 1);
    EXPECT_EQ(atlas.pages->draws, 2);
    EXPECT_EQ(atlas.pages->texturesMade, 1);
    EXPECT_EQ(atlas.chainedEntryBlocks() + atlas.chainedQuadBlocks(), blocks);
    EXPECT_EQ(presented(31, 11), 0xFF0000FFu);
    // The images are this test's: the atlas lets go of them first.
    atlas.purge();
    EXPECT_EQ(glyph.bitmap.refCount, 1);
}

TEST_F(GLGlyphAtlasTest, AGlyphNewAfterAPageIsDrawnOpensAnotherMergedAtTheFrameEnd) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    Image a(6, 6), b(4, 4);
    GlyphAtlas& atlas = c->glyphAtlas();
    ASSERT_TRUE(begin(c));
    c->drawGlyphImage(a.bitmap, nullptr, SRECT{2, 8, 2, 8}, 0xFFFFFFFF);
    c->flushGlyphs();
    c->drawGlyphImage(b.bitmap, nullptr, SRECT{20, 24, 2, 6}, 0xFFFFFFFF);
    c->flushGlyphs();
    EXPECT_EQ(atlas.pageCount(), 2);
    c->endPaint();
    EXPECT_EQ(atlas.pageCount(), 1);
    EXPECT_EQ(atlas.entryCount(), 2);
    // Both glyphs draw from the merged page in one call, uploaded anew.
    const int32_t uploads = atlas.pages->uploads, draws = atlas.pages->draws;
    ASSERT_TRUE(begin(c));
    c->drawGlyphImage(a.bitmap, nullptr, SRECT{2, 8, 2, 8}, 0xFFFFFFFF);
    c->drawGlyphImage(b.bitmap, nullptr, SRECT{20, 24, 2, 6}, 0xFFFFFFFF);
    c->flushGlyphs();
    c->endPaint();
    EXPECT_EQ(atlas.pages->uploads - uploads, 2);
    EXPECT_EQ(atlas.pages->draws - draws, 1);
    EXPECT_EQ(presented(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(presented(21, 3), 0xFFFFFFFFu);
    EXPECT_EQ(presented(12, 4), 0xFF000000u);
    atlas.purge();
}

TEST_F(GLGlyphAtlasTest, PagesMergeOnlyWhenBothExtentsStayBelowAPage) {
    GLCompositingContext* c = start();
    ASSERT_NE(c, nullptr);
    struct Case {
        int32_t w0, h0, w1, h1;
        int32_t pages;
    };
    for (const Case& k : {Case{300, 200, 250, 100, 2}, Case{200, 100, 300, 100, 1}}) {
        Image first(k.w0, k.h0), second(k.w1, k.h1);
        GlyphAtlas& atlas = c->glyphAtlas();
        atlas.purge();
        ASSERT_TRUE(begin(c));
        c->drawGlyphImage(first.bitmap, nullptr, SRECT{0, k.w0, 0, k.h0}, 0xFFFFFFFF);
        c->flushGlyphs();
        c->drawGlyphImage(second.bitmap, nullptr, SRECT{0, k.w1, 0, k.h1}, 0xFFFFFFFF);
        c->flushGlyphs();
        c->endPaint();
        EXPECT_EQ(atlas.pageCount(), k.pages) << k.w0 << " x " << k.h0 << " and " << k.w1 << " x " << k.h1;
        EXPECT_EQ(atlas.entryCount(), 2);
        atlas.purge();
        EXPECT_EQ(first.bitmap.refCount, 1);
        EXPECT_EQ(second.bitmap.refCount, 1);
    }
}

TEST_F(GLGlyphAtlasTest, ABatchPastSixteenThousandQuadsIsDrawnEarlyAndRight) {
    GLCompositingContext* c = start({160, 120});
    ASSERT_NE(c, nullptr);
    Image dot(1, 1);
    GlyphAtlas& atlas = c->glyphAtlas();
    constexpr int32_t kQuads = GlyphAtlasPage::kMaxQuads + 1;
    // Place the glyph, then queue the quads on its page.
    ASSERT_TRUE(begin(c));
    c->drawGlyphImage(dot.bitmap, nullptr, SRECT{0, 1, 0, 1}, 0xFFFFFFFF);
    c->flushGlyphs();
    c->endPaint();
    ASSERT_TRUE(begin(c));
    for (int32_t i = 0; i < kQuads; ++i) {
        const int32_t x = i % 160, y = i / 160;
        c->drawGlyphImage(dot.bitmap, nullptr, SRECT{x, x + 1, y, y + 1},
                          i == kQuads - 1 ? 0xFFFF0000 : 0xFFFFFFFF);
    }
    c->flushGlyphs();
    c->endPaint();
    // The first frame's draw, then the full batch and the one quad left.
    EXPECT_EQ(atlas.pages->draws, 3);
    const int32_t last = kQuads - 1;
    EXPECT_EQ(presented(last % 160, last / 160), 0xFFFF0000u);
    EXPECT_EQ(presented(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(presented(159, 50), 0xFFFFFFFFu);
    EXPECT_EQ(presented(last % 160 + 1, last / 160), 0xFF000000u);
    atlas.purge();
}

} // namespace
} // namespace player::testing
