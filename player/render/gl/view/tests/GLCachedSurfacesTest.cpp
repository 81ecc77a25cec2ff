// Cached sprites on the GPU, played from a timeline on Mesa: the sprite's
// texture is drawn again only where its content changed, two changed
// places in one pass over their union, not at all in a steady frame; a
// texture the compositing refuses leaves the sprite drawn directly from
// then on, showing the same pixels, and a filtered node drawn directly
// still blends its filtered image by its blend mode.
#include <string>

#include "player/core/PlayerEntry.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/render/gl/compositing/GLCompositingContext.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/filters/BlurFilterCore.h"

namespace player::testing {
namespace {

constexpr uint32_t kSpriteBlue = 0xFF2040C0, kSpriteRed = 0xFFE02020, kStageColour = 0xFF336699,
                   kUnderYellow = 0xFFF0E040;

// The root timeline, cached: a blue 56 × 40 rectangle at (2, 2) with two
// red 6 × 6 squares in far corners, which both move 3 pixels right in the
// second frame; the third changes nothing.
std::string cachedSprite() {
    return R"({"type": "background", "color": "#336699"}, )" + rectShapeTag(1, 6, 6, "#E02020") +
           rectShapeTag(2, 56, 40, "#2040C0") + R"({"type": "place", "id": 2, "depth": 1, )" +
           placedAt(2, 2) + R"(}, {"type": "place", "id": 1, "depth": 2, )" + placedAt(6, 6) +
           R"(}, {"type": "place", "id": 1, "depth": 3, )" + placedAt(46, 32) +
           R"(}, {"type": "showFrame"}, {"type": "place", "move": true, "depth": 2, )" + placedAt(9, 6) +
           R"(}, {"type": "place", "move": true, "depth": 3, )" + placedAt(49, 32) +
           R"(}, {"type": "showFrame"}, {"type": "showFrame"})";
}

class GLCachedSurfacesTest : public GLViewTest {
protected:
    GLCompositingContext* start(const std::string& tags) {
        loadTags(tags, kRenderingEngineGPU, {64, 48});
        cacheRoot();
        EXPECT_EQ(headless->drawFrame(), 1);
        gpu = dynamic_cast<GPUDisplayContext*>(context());
        return gpu ? gpu->compositingContext() : nullptr;
    }
    // The root timeline's node drawn through its own surface.
    void cacheRoot() {
        SObject* root = rootTimeline ? rootTimeline->node() : nullptr;
        ASSERT_NE(root, nullptr);
        enterPlayer(*player(), [&] {
            RenderStateRecord* state = DisplayList::ensureSurfaceRecord(root);
            ASSERT_NE(state, nullptr);
            player()->displayHost().setSurfacesPresent();
            state->features |= RenderStateRecord::kCacheAsBitmap;
            root->invalidate(kNodeChanged);
        });
    }
    void nextFrame() {
        enterPlayer(*player(), [&] { rootTimeline->advanceFrame(1); });
        ASSERT_EQ(headless->drawFrame(), 1);
    }
    RenderStateRecord* spriteRecord() {
        SObject* root = rootTimeline ? rootTimeline->node() : nullptr;
        const SObjectAuxiliaryData* aux = root ? root->auxRead() : nullptr;
        return aux ? aux->surfaceState : nullptr;
    }
    // The squares where frame 1 (0) or frame 2 (3) puts them, the blue
    // they uncover, the stage outside the sprite.
    void expectSprite(int32_t moved) {
        EXPECT_EQ(shown(2 + 4 + moved + 2, 2 + 4 + 2), kSpriteRed);
        EXPECT_EQ(shown(2 + 44 + moved + 5, 2 + 30 + 5), kSpriteRed);
        if (moved) {
            EXPECT_EQ(shown(2 + 4 + 1, 2 + 4 + 2), kSpriteBlue);
            EXPECT_EQ(shown(2 + 44 + 1, 2 + 30 + 5), kSpriteBlue);
        }
        EXPECT_EQ(shown(30, 20), kSpriteBlue);
        EXPECT_EQ(shown(60, 46), kStageColour);
        EXPECT_EQ(shown(0, 0), kStageColour);
    }

    void checkRefusal(bool fromStart);
    uint32_t multipliedFilteredNode(bool refuse);
    static void expectMultiplied(uint32_t inside);

    GPUDisplayContext* gpu = nullptr;
};

TEST_F(GLCachedSurfacesTest, TwoChangedPlacesAreOnePassAndASteadyFrameNone) {
    GLCompositingContext* c = start(cachedSprite());
    ASSERT_NE(c, nullptr);
    RenderStateRecord* record = spriteRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->drawFailed, 0);
    EXPECT_NE(record->gpuSurface, 0u);
    EXPECT_TRUE(c->holdsSurface(record->gpuSurface));
    // The first frame draws the texture whole, once.
    EXPECT_EQ(c->surfacePasses(), 1);
    expectSprite(0);

    // Both squares moved: their old and new places, far apart, two dirty
    // rectangles of the texture drawn in one pass.
    enterPlayer(*player(), [&] {
        rootTimeline->advanceFrame(1);
        headless->view()->displayList()->calcDirty();
    });
    EXPECT_EQ(record->dirty.count, 2);
    ASSERT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(record->dirty.count, 0);
    EXPECT_EQ(c->surfacePasses(), 2);
    expectSprite(3);

    // Nothing changed inside: the texture is shown as it stands.
    nextFrame();
    EXPECT_EQ(c->surfacePasses(), 2);
    EXPECT_EQ(c->surfaceTextures(), 1u);
    expectSprite(3);

    // Taken off the stage, its texture goes.
    dropRootTimeline();
    ASSERT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(c->surfaceTextures(), 0u);
    EXPECT_EQ(shown(30, 20), kStageColour);
}

// A scroll of the node's content moves the texture's pixels (right and
// up here) and draws nothing again when nothing is dirty: the squares show
// moved, and so does the blue beside them.
TEST_F(GLCachedSurfacesTest, AScrollMovesTheTexturesPixelsWithoutDrawingThemAgain) {
    GLCompositingContext* c = start(cachedSprite());
    ASSERT_NE(c, nullptr);
    RenderStateRecord* record = spriteRecord();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(c->holdsSurface(record->gpuSurface));
    const int32_t passes = c->surfacePasses();
    enterPlayer(*player(), [&] {
        record->pendingScrollX = 5;
        record->pendingScrollY = -2;
        // The stage drawn again, the node's content not dirty.
        headless->view()->displayList()->invalidateStage();
    });
    ASSERT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(c->surfacePasses(), passes);
    EXPECT_EQ(record->pendingScrollX, 0);
    // The squares' texels, from (6, 6) and (46, 32), now at (11, 4) and
    // (51, 30); where they stood, blue moved over them.
    EXPECT_EQ(shown(11 + 2, 4 + 2), kSpriteRed);
    EXPECT_EQ(shown(51 + 5, 30 + 3), kSpriteRed);
    EXPECT_EQ(shown(6 + 1, 6 + 4), kSpriteBlue);
    EXPECT_EQ(shown(46 + 1, 32 + 5), kSpriteBlue);
    EXPECT_EQ(c->scrollSurface(record->gpuSurface, 1, 1), false) << "only inside a frame";
}

// Refused from the start, or on a later frame after a texture was drawn:
// either way the same pixels, no pass, no texture kept, and drawn directly
// once textures are allowed again.
void GLCachedSurfacesTest::checkRefusal(bool fromStart) {
    loadTags(cachedSprite(), kRenderingEngineGPU, {64, 48});
    headless->client()->contextMaker = [this, fromStart](int32_t e, View* v, const ViewSize& s,
                                                         const ViewSize& p) {
        auto made = contexts.make(e, v, s, p);
        if (auto* g = dynamic_cast<GPUDisplayContext*>(made))
            g->compositingSwitches_.refuseSurfaces = fromStart;
        return made;
    };
    cacheRoot();
    ASSERT_EQ(headless->drawFrame(), 1);
    gpu = dynamic_cast<GPUDisplayContext*>(context());
    ASSERT_NE(gpu, nullptr);
    GLCompositingContext* c = gpu->compositingContext();
    ASSERT_NE(c, nullptr);
    RenderStateRecord* record = spriteRecord();
    ASSERT_NE(record, nullptr);
    expectSprite(0);
    EXPECT_EQ(c->surfacePasses(), fromStart ? 0 : 1);
    EXPECT_EQ(record->drawFailed, fromStart ? 1 : 0);
    gpu->compositingSwitches_.refuseSurfaces = 1;
    nextFrame();
    EXPECT_EQ(record->drawFailed, 1);
    EXPECT_EQ(record->surfaceActive, 0);
    EXPECT_EQ(c->surfaceTextures(), 0u);
    // The frame that was refused draws the content directly, moved.
    expectSprite(3);
    // Allowed again, it stays drawn directly.
    gpu->compositingSwitches_.refuseSurfaces = 0;
    const int32_t passes = c->surfacePasses();
    nextFrame();
    EXPECT_EQ(c->surfacePasses(), passes);
    EXPECT_EQ(record->surfaceActive, 0);
    expectSprite(3);
}

TEST_F(GLCachedSurfacesTest, ATextureRefusedFromTheStartLeavesTheNodeDrawnDirectly) {
    checkRefusal(true);
}

TEST_F(GLCachedSurfacesTest, ATextureRefusedLaterLeavesTheNodeDrawnDirectlyFromThenOn) {
    checkRefusal(false);
}

// A blue 40 × 24 rectangle blurred a little and multiplied over yellow,
// through its texture or, refused, through a filter layer: the filtered
// image is multiplied, not drawn over what lies beneath.
uint32_t GLCachedSurfacesTest::multipliedFilteredNode(bool refuse) {
    const std::string tags = R"({"type": "background", "color": "#336699"}, )" +
                             rectShapeTag(1, 40, 24, "#2040C0") + rectShapeTag(2, 56, 40, "#F0E040") +
                             R"({"type": "place", "id": 2, "depth": 1, )" + placedAt(4, 4) +
                             R"(}, {"type": "place", "form": 3, "id": 1, "depth": 2, "blend": 3, )" +
                             placedAt(12, 12) + R"(}, {"type": "showFrame"})";
    loadTags(tags, kRenderingEngineGPU, {64, 48});
    headless->client()->contextMaker = [this, refuse](int32_t e, View* v, const ViewSize& s,
                                                      const ViewSize& p) {
        auto made = contexts.make(e, v, s, p);
        if (auto* g = dynamic_cast<GPUDisplayContext*>(made)) g->compositingSwitches_.refuseSurfaces = refuse;
        return made;
    };
    SObject* root = rootTimeline ? rootTimeline->node() : nullptr;
    SObject* node = root && root->firstChild ? root->firstChild->nextSibling : nullptr;
    EXPECT_NE(node, nullptr);
    if (!node) return 0;
    enterPlayer(*player(), [&] {
        RenderStateRecord* state = DisplayList::ensureSurfaceRecord(node);
        auto* blur = new BlurFilterCore();
        blur->blurX = blur->blurY = 2;
        blur->quality = 1;
        state->filterList.append(new RasterFilterRecord(blur));
        state->features |= RenderStateRecord::kFilters;
        state->surfaceFlags |= RenderStateRecord::kFiltersChanged;
        player()->displayHost().setSurfacesPresent();
        node->invalidate(kNodeChanged);
    });
    EXPECT_EQ(headless->drawFrame(), 1);
    // Drawn again once refused, through the layer.
    enterPlayer(*player(), [&] { headless->view()->displayList()->invalidateStage(); });
    EXPECT_EQ(headless->drawFrame(), 1);
    gpu = dynamic_cast<GPUDisplayContext*>(context());
    EXPECT_NE(gpu, nullptr);
    if (!gpu) return 0;
    EXPECT_EQ(gpu->compositingContext()->surfacePasses(), refuse ? 0 : 1);
    EXPECT_EQ(shown(6, 6), kUnderYellow);
    return shown(30, 22);
}

void GLCachedSurfacesTest::expectMultiplied(uint32_t inside) {
    const uint32_t r = (0xF0 * 0x20 + 127) / 255, g = (0xE0 * 0x40 + 127) / 255,
                   b = (0x40 * 0xC0 + 127) / 255;
    EXPECT_NEAR(int32_t((inside >> 16) & 0xFF), int32_t(r), 3) << std::hex << inside;
    EXPECT_NEAR(int32_t((inside >> 8) & 0xFF), int32_t(g), 3) << std::hex << inside;
    EXPECT_NEAR(int32_t(inside & 0xFF), int32_t(b), 3) << std::hex << inside;
}

TEST_F(GLCachedSurfacesTest, AFilteredNodeBlendsItsFilteredImageFromItsTexture) {
    expectMultiplied(multipliedFilteredNode(false));
}

TEST_F(GLCachedSurfacesTest, AFilteredNodeDrawnThroughALayerBlendsItsFilteredImage) {
    expectMultiplied(multipliedFilteredNode(true));
}

// The GL textures the window's context holds, by asking GL of each name.
int32_t liveGlTextures(hostgl::GlContext& g) {
    int32_t live = 0;
    for (uint32_t name = 1; name < 4096; ++name) live += g.IsTexture(name) ? 1 : 0;
    return live;
}

// A cached node taken off the stage by script keeps its texture (it may come
// back); once the collector sweeps it, the texture goes at the next frame.
TEST_F(GLCachedSurfacesTest, ASweptCachedNodeFreesItsTexture) {
    GLCompositingContext* c =
        start(R"({"type": "background", "color": "#336699"}, )" + rectShapeTag(1, 20, 16, "#2040C0") +
              R"({"type": "place", "id": 1, "depth": 1, )" + placedAt(4, 4) + R"(}, {"type": "showFrame"})");
    ASSERT_NE(c, nullptr);
    SObject* root = rootTimeline->node();
    ASSERT_NE(root->firstChild, nullptr);
    enterPlayer(*player(), [&] {
        RenderStateRecord* state = DisplayList::ensureSurfaceRecord(root->firstChild);
        ASSERT_NE(state, nullptr);
        player()->displayHost().setSurfacesPresent();
        state->features |= RenderStateRecord::kCacheAsBitmap;
        root->firstChild->invalidate(kNodeChanged);
    });
    ASSERT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(shown(10, 10), kSpriteBlue);
    const uint32_t number = root->firstChild->auxRead()->surfaceState->gpuSurface;
    ASSERT_TRUE(c->holdsSurface(number));

    enterPlayer(*player(), [&] { DisplayList::removeChild(root->firstChild, false); });
    ASSERT_EQ(headless->drawFrame(), 1);
    EXPECT_EQ(shown(10, 10), kStageColour);
    // Off the stage but not yet collected: kept.
    EXPECT_TRUE(c->holdsSurface(number));
    const size_t textures = c->surfaceTextures();
    const int32_t held = liveGlTextures(gl());

    enterPlayer(*player(), [&] {
        gc->collect(false, true);
        root->invalidate(kNodeChanged);
    });
    ASSERT_EQ(headless->drawFrame(), 1);
    EXPECT_FALSE(c->holdsSurface(number));
    EXPECT_EQ(c->surfaceTextures(), textures - 1);
    EXPECT_EQ(liveGlTextures(gl()), held - 1);
}

} // namespace
} // namespace player::testing
