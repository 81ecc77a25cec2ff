// Edit-text nodes in the render walk: when the text engine draws straight
// into the direct drawing context and when it takes glyph edges (content
// version, colour transform, mask shape, open layers, the surface), and the
// engine's background and text-area clip under the generic path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/display/RenderSupport.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/REdge.h"
#include "player/render/soft/raster/RasterContext.h"

namespace player {
namespace {

constexpr uint32_t kRed = 0xFFFF0000;

// Records what the walk asks of the engine.
struct RecordingEngine : RichEdit {
    void checkScrollChange(uint32_t, uint8_t* out) override {
        if (out) *out = 0;
    }
    void updateGlyphCache() override {}
    void freeLineCaches() override {}
    void setOwner(SObject*) override {}
    bool directDrawingAllowed() const override { return allowed; }
    RColor* clipFill() const override { return area; }
    void setDrawTransform(const ColorTransform& transform) override { drawTransform = transform; }
    void drawDirect(SurfaceDrawingContext*, const SRECT* clip) override {
        calls.push_back("direct");
        directClip = clip ? *clip : SRECT{};
    }
    void buildGlyphEdges(RasterContext*, const DrawState&, RColor*) override { calls.push_back("glyphs"); }

    bool allowed = true;
    RColor* area = nullptr;
    std::vector<std::string> calls;
    SRECT directClip;
    ColorTransform drawTransform;
};

struct SurfaceContext : SurfaceDrawingContext {
    BitmapSurface* surface() const override { return over; }
    bool refusesDirectDrawing() const override { return refuses; }
    BitmapSurface* over = nullptr;
    bool refuses = false;
};

class TextNodeTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        text.kind = kEditTextChar;
        text.shapeBounds = SRECT{0, 400, 0, 200};
        text.edgeBounds = text.shapeBounds;
        field = place(&text, 5);
        field->timeline = &timeline;
        ASSERT_TRUE(field->setRichEdit(&engine));
        list->hasTextNodes = 1;
        context.over = &surface;
    }
    void TearDown() override {
        field->setRichEdit(nullptr);
        field->timeline = nullptr;
        RenderTest::TearDown();
    }
    // The raster over the surface, the field's bounds known, and the clip of
    // the mask (a triangle or a rectangle, pixels) when one is asked for.
    RasterContext* prepare(const char* mask, RColor*& clip) {
        RasterContext* raster = list->raster;
        const SRECT all{0, kWidth, 0, kHeight};
        raster->setup(&surface, &all, 1);
        raster->reset();
        field->boundsCache = SRECT{0, 20, 0, 10};
        clip = nullptr;
        const std::string shape = mask;
        if (shape.empty()) return raster;
        CharacterRecord* c =
            shape == "triangle" ? polygon({{0, 0}, {400, 0}, {0, 400}}, kRed) : rect(2, 2, 12, 8, kRed);
        SObject* m = place(c, 9 + masks++);
        field->setMask(m);
        field->applyMask(raster, m, clip, nullptr);
        return raster;
    }

    CharacterRecord text;
    FakeTimeline timeline;
    RecordingEngine engine;
    SurfaceContext context;
    SObject* field = nullptr;
    int32_t masks = 0;
};

TEST_F(TextNodeTest, TheVersionTheTransformAndTheMaskDecideBetweenStraightTextAndGlyphEdges) {
    struct Case {
        const char* what;
        int32_t version;
        int16_t alphaMul, redMul;
        const char* mask;
        const char* drawn;
    } cases[] = {
        {"version 9 under a triangle mask", 9, 256, 256, "triangle", "direct"},
        {"version 9 faded, under a triangle mask", 9, 128, 256, "triangle", "direct"},
        {"version 10 under a triangle mask", 10, 256, 256, "triangle", "glyphs"},
        {"version 10 faded", 10, 128, 256, "", "glyphs"},
        {"version 10 tinted red, alpha untouched", 10, 256, 128, "", "direct"},
        {"version 10 under a rectangular mask", 10, 256, 256, "rectangle", "direct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timeline.version = c.version;
        engine.calls.clear();
        field->setMask(nullptr);
        RColor* clip = nullptr;
        RasterContext* raster = prepare(c.mask, clip);
        DrawState state;
        state.colorTransform.aMul = c.alphaMul;
        state.colorTransform.rMul = c.redMul;
        state.colorTransform.updateFlags();
        EXPECT_TRUE(field->renderTextDirect(raster, state, &context, clip));
        ASSERT_EQ(engine.calls, std::vector<std::string>{c.drawn});
        if (std::string(c.drawn) == "direct") {
            EXPECT_EQ(engine.drawTransform, state.colorTransform);
        }
    }
    // Straight text under a mask is clipped to the mask's bounds (pixels).
    EXPECT_EQ(engine.directClip, (SRECT{2, 12, 2, 8}));
}

TEST_F(TextNodeTest, LayersSixteenBitSurfacesAndRefusingContextsTakeGlyphEdges) {
    RColor* clip = nullptr;
    RasterContext* raster = prepare("", clip);
    DrawState layered;
    layered.blendStack.depth = 1;
    EXPECT_TRUE(field->renderTextDirect(raster, layered, &context, nullptr));
    CpuBitmapSurface shallow{&renderHost, kWidth, kHeight, 0};
    SurfaceContext sixteen;
    sixteen.over = &shallow;
    DrawState plain;
    EXPECT_TRUE(field->renderTextDirect(raster, plain, &sixteen, nullptr));
    context.refuses = true;
    EXPECT_TRUE(field->renderTextDirect(raster, plain, &context, nullptr));
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"glyphs", "glyphs", "glyphs"}));
    // Without a context the caller builds the glyph edges.
    EXPECT_FALSE(field->renderTextDirect(raster, plain, nullptr, nullptr));
    EXPECT_EQ(engine.calls.size(), 3u);
}

TEST_F(TextNodeTest, TheNodeGoesStraightOnlyWhenTheListAndTheEngineAllowIt) {
    RColor* clip = nullptr;
    RasterContext* raster = prepare("", clip);
    DrawState state;
    field->renderTextNode(raster, state, nullptr, &context, nullptr);
    EXPECT_EQ(engine.calls, std::vector<std::string>{"direct"});
    for (int blocked = 0; blocked < 2; ++blocked) {
        engine.calls.clear();
        list->hasTextNodes = blocked == 0 ? 0 : 1;
        engine.allowed = blocked == 0;
        field->renderTextNode(raster, state, nullptr, &context, nullptr);
        EXPECT_TRUE(engine.calls.empty());
    }
    // The generic path registers the engine's text-area clip, nested in the
    // incoming one.
    RColor area;
    area.kind = RColor::kMask;
    engine.area = &area;
    raster->reset();
    field->renderTextNode(raster, state, nullptr, &context, nullptr);
    EXPECT_EQ(area.clipper, RColor::chainEnd());
    engine.area = nullptr;
}

TEST_F(TextNodeTest, TheRenderWalkDrawsEditTextThroughTheEngine) {
    timeline.version = 10;
    list->render();
    EXPECT_NE(field->flags & kDrawn, 0u);
    // With text nodes on the list the walk hands the engine its drawing
    // context over the stage.
    EXPECT_EQ(engine.calls, std::vector<std::string>{"direct"});
    // Without, the text is left to its edges.
    engine.calls.clear();
    list->hasTextNodes = 0;
    list->invalidateStage();
    list->render();
    EXPECT_TRUE(engine.calls.empty());
}

} // namespace
} // namespace player
