// The 3D plane of a direct display context on Mesa: the bars around it
// cleared after a present, the back buffer of a test driver presented in
// place of the display's own present, and read back into a top-down
// surface.
#include <algorithm>
#include <vector>

#include "host/gl/GlConstants.h"
#include "player/render/gl/view/Zeziz3ADisplayPlane.h"
#include "player/render/gl/view/tests/GLViewFixture.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player::testing {
namespace {

// A 3D driver drawing into the window: it clears the window's renderbuffer
// and keeps the rows it cleared to (bottom first) as its back buffer's
// read-back gives them (the window's renderbuffer itself may be
// multisampled, which no read-back reads).
class TestDriver : public BackBufferDriver {
public:
    TestDriver(GLDisplayContext* display, hostgl::GlContext& gl) : display_(display), gl_(gl) {}
    int32_t backBufferWidth() const override { return display_->width(); }
    int32_t backBufferHeight() const override { return display_->height(); }
    bool enterGLScope() override {
        ++scopes;
        return display_->makeCurrent();
    }
    void leaveGLScope() override {}
    bool readBackBuffer(uint8_t* pixels, int32_t w, int32_t h, int64_t rowBytes, bool) override {
        if (w != display_->width() || h != display_->height() || rows_.empty()) return false;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                *reinterpret_cast<uint32_t*>(pixels + y * rowBytes + x * 4) = rows_[size_t(y)];
        return true;
    }
    // The lower half (rows 0 to h / 2 from the bottom) in one colour, the
    // upper in another.
    void draw(uint32_t lower, uint32_t upper) {
        auto clear = [&](uint32_t argb) {
            gl_.ClearColor(float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255,
                           float(argb & 0xFF) / 255, float(argb >> 24) / 255);
            gl_.Clear(hostgl::kColorBufferBit);
        };
        const int32_t w = display_->width(), h = display_->height();
        gl_.Enable(hostgl::kScissorTest);
        gl_.Scissor(0, 0, w, h / 2);
        clear(lower);
        gl_.Scissor(0, h / 2, w, h - h / 2);
        clear(upper);
        gl_.Disable(hostgl::kScissorTest);
        display_->invalidateStateCache();
        rows_.assign(size_t(h), upper);
        std::fill(rows_.begin(), rows_.begin() + h / 2, lower);
    }
    int32_t scopes = 0;

private:
    GLDisplayContext* display_;
    hostgl::GlContext& gl_;
    std::vector<uint32_t> rows_;
};

class GLZeziz3APlaneTest : public GLViewTest {
protected:
    GLDisplayContext* start(ViewSize size) {
        load("#000000", kRenderingEngineDirect, size);
        // The first frame makes the context and presents the stage; later
        // presents draw only what of the display changed (nothing here).
        EXPECT_EQ(headless->drawFrame(), 1);
        GLDisplayContext* c = context();
        if (!c || !c->makeCurrent()) return nullptr;
        return c;
    }
};

using Bar = Zeziz3ADisplayPlane::Bar;

TEST_F(GLZeziz3APlaneTest, AfterAPresentTheBarsAroundThePlaneAreCleared) {
    GLDisplayContext* c = start({100, 100});
    ASSERT_NE(c, nullptr);
    TestDriver driver(c, gl());
    auto* plane = new Zeziz3ADisplayPlane(c, 0);
    EXPECT_EQ(c->zeziz3APlane(), plane);
    EXPECT_EQ(c->zeziz3APlaneCount(), 1);
    plane->width = plane->height = 100;
    // Nothing to draw through before a driver is set.
    EXPECT_FALSE(plane->beginBackBufferFrame(false));
    EXPECT_FALSE(plane->present());
    ASSERT_TRUE(plane->setContext3D(&driver));

    struct Case {
        SRECT rect;
        std::vector<Bar> bars;
    };
    const Case cases[] = {
        {{0, 100, 0, 100}, {}},
        {{10, 90, 20, 70}, {{0, 80, 100, 20}, {0, 0, 100, 30}, {0, 30, 10, 50}, {90, 30, 10, 50}}},
    };
    for (const Case& k : cases) {
        plane->setViewport(k.rect);
        EXPECT_EQ(plane->update(false, true), 1);
        EXPECT_TRUE(c->zeziz3APresenting());
        // Before any present nothing is cleared.
        plane->barCount = 0;
        EXPECT_TRUE(plane->beginBackBufferFrame(false));
        EXPECT_EQ(plane->barCount, 0);
        ASSERT_TRUE(plane->present());
        EXPECT_TRUE(plane->beginBackBufferFrame(false));
        EXPECT_EQ(std::vector<Bar>(plane->bars, plane->bars + plane->barCount), k.bars);
        EXPECT_EQ(plane->presented, 0);
    }
    // With a video plane shown the display's present is begun instead:
    // no bar is cleared around (10, 90, 20, 70).
    GLVideoPlane video;
    c->setPlane(&video);
    ASSERT_TRUE(plane->present());
    plane->barCount = 0;
    EXPECT_TRUE(plane->beginBackBufferFrame(false));
    EXPECT_EQ(plane->barCount, 0);
    c->setPlane(nullptr);
    EXPECT_EQ(plane->originX(), 10);
    EXPECT_EQ(plane->originY(), 30);
    EXPECT_FALSE(plane->hasExtension("GL_NOT_AN_EXTENSION"));

    // A back buffer the window cannot show directly: the display presents,
    // and the plane counts among the others, so a present's next frame
    // begins the display's present instead of clearing bars.
    const bool direct = plane->configureBackBuffer(2, true);
    EXPECT_EQ(direct, c->wantsDepthAndStencil());
    EXPECT_EQ(c->zeziz3APresenting(), direct);
    EXPECT_EQ(plane->backBufferValue, 2);
    if (!direct) {
        ASSERT_TRUE(plane->present());
        plane->barCount = 0;
        EXPECT_TRUE(plane->beginBackBufferFrame(false));
        EXPECT_EQ(plane->barCount, 0);
    }
    plane->dispose();
    EXPECT_EQ(c->zeziz3APlane(), nullptr);
    EXPECT_EQ(c->zeziz3APlaneCount(), 0);
    EXPECT_FALSE(c->zeziz3APresenting());
}

TEST_F(GLZeziz3APlaneTest, TheDriversBackBufferIsPresentedAndReadBackTopDown) {
    GLDisplayContext* c = start({64, 48});
    ASSERT_NE(c, nullptr);
    TestDriver driver(c, gl());
    auto* plane = new Zeziz3ADisplayPlane(c, 0);
    plane->width = 64;
    plane->height = 48;
    ASSERT_TRUE(plane->setContext3D(&driver));
    plane->setViewport(SRECT{0, 64, 0, 48});
    plane->update(false, true);
    ASSERT_TRUE(plane->configureBackBuffer(0, false));
    ASSERT_TRUE(plane->bindDefaultFramebuffer());
    // Red below, blue above (GL rows count from the bottom).
    driver.draw(0xFFFF0000, 0xFF0000FF);
    CpuBitmapSurface top(nullptr, 64, 48, 2);
    ASSERT_TRUE(plane->drawToBitmap(&driver, &top));
    EXPECT_EQ(driver.scopes, 1);
    ASSERT_TRUE(top.lock(nullptr, 0));
    auto word = [&](int32_t x, int32_t y) {
        return *reinterpret_cast<const uint32_t*>(top.pixels() + y * top.rowBytes() + x * 4);
    };
    // Row 0 of a top-down surface is the top of the picture.
    EXPECT_EQ(word(5, 0), 0xFF0000FFu);
    EXPECT_EQ(word(5, 47), 0xFFFF0000u);
    top.unlock(0);
    // A bottom-up surface takes the rows as they come.
    CpuBitmapSurface bottomUp(nullptr, 64, 48, 2, true);
    ASSERT_TRUE(plane->drawToBitmap(&driver, &bottomUp));
    ASSERT_TRUE(bottomUp.lock(nullptr, 0));
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(bottomUp.pixels()), 0xFFFF0000u);
    bottomUp.unlock(0);

    // The plane's present swaps the window (the display's frame drawn over
    // the back buffer); while it presents, the display's own does nothing.
    const int32_t swaps = contexts.window()->layer().presentCount();
    ASSERT_TRUE(plane->present());
    EXPECT_EQ(contexts.window()->layer().presentCount(), swaps + 1);
    EXPECT_EQ(plane->lastSource, (SRECT{0, 64, 0, 48}));
    EXPECT_EQ(plane->presented, 1);
    const int32_t presents = c->presents();
    EXPECT_FALSE(c->presentFrame());
    EXPECT_EQ(c->presents(), presents);
    EXPECT_EQ(contexts.window()->layer().presentCount(), swaps + 1);
    // Only 32-bit surfaces are read.
    CpuBitmapSurface sixteen(nullptr, 64, 48, 0);
    EXPECT_FALSE(plane->drawToBitmap(&driver, &sixteen));
    // A lost plane draws nothing.
    plane->markLost();
    EXPECT_FALSE(plane->present());
    EXPECT_FALSE(plane->drawToBitmap(&driver, &top));
    plane->dispose();
}

// On a "gpu" display the list is drawn into the window itself: the plane's
// present only marks the frame, the display's own present draws the back
// buffer (a texture of the driver's) under what the list left transparent.
TEST_F(GLZeziz3APlaneTest, OnAGpuDisplayTheBackBufferGoesUnderTheListInTheDisplaysPresent) {
    load("#000000", kRenderingEngineGPU, {100, 100});
    ASSERT_EQ(headless->drawFrame(), 1);
    GLDisplayContext* c = context();
    ASSERT_TRUE(c && c->makeCurrent());
    hostgl::GlContext& g = gl();
    struct TextureDriver : TestDriver {
        using TestDriver::TestDriver;
        int32_t backBufferWidth() const override { return 80; }
        int32_t backBufferHeight() const override { return 50; }
        bool backBufferTexture(uint32_t& name, int32_t& w, int32_t& h) const override {
            name = texture;
            w = 128;
            h = 64;
            return texture != 0;
        }
        uint32_t texture = 0;
    } driver(c, g);
    const std::vector<uint32_t> green(size_t(128) * 64, 0xFF00FF00u);
    g.GenTextures(1, &driver.texture);
    g.BindTexture(hostgl::kTexture2D, driver.texture);
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMinFilter, int32_t(hostgl::kNearest));
    g.TexParameteri(hostgl::kTexture2D, hostgl::kTextureMagFilter, int32_t(hostgl::kNearest));
    g.TexImage2D(hostgl::kTexture2D, 0, int32_t(hostgl::kRGBA), 128, 64, 0, hostgl::kRGBA,
                 hostgl::kUnsignedByte, green.data());
    g.BindTexture(hostgl::kTexture2D, 0);

    auto* plane = new Zeziz3ADisplayPlane(c, 0);
    ASSERT_TRUE(plane->setContext3D(&driver));
    plane->place(SRECT{10, 90, 20, 70});
    EXPECT_TRUE(plane->configureBackBuffer(0, false));
    EXPECT_FALSE(c->zeziz3APresenting());
    // No hole before a frame was presented.
    std::vector<SRECT> holes;
    c->planeHoles(holes);
    EXPECT_TRUE(holes.empty());
    const int32_t swaps = contexts.window()->layer().presentCount();
    ASSERT_TRUE(plane->present());
    EXPECT_EQ(contexts.window()->layer().presentCount(), swaps);
    EXPECT_EQ(plane->lastSource, (SRECT{0, 80, 0, 50}));
    // The next frame touches nothing of the window.
    plane->barCount = 0;
    EXPECT_TRUE(plane->beginBackBufferFrame(false));
    EXPECT_EQ(plane->barCount, 0);
    c->planeHoles(holes);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0], (SRECT{10, 90, 20, 70}));

    // The list's frame: blue with the hole left transparent.
    ASSERT_TRUE(c->bindDefaultTarget(false, nullptr, true));
    g.ClearColor(0, 0, 1, 1);
    g.Clear(hostgl::kColorBufferBit);
    g.Enable(hostgl::kScissorTest);
    g.Scissor(10, 100 - 70, 80, 50);
    g.ClearColor(0, 0, 0, 0);
    g.Clear(hostgl::kColorBufferBit);
    g.Disable(hostgl::kScissorTest);
    c->invalidateStateCache();
    ASSERT_TRUE(c->presentFrame());
    EXPECT_EQ(contexts.window()->layer().presentCount(), swaps + 1);
    EXPECT_EQ(shown(11, 21), 0xFF00FF00u);
    EXPECT_EQ(shown(88, 68), 0xFF00FF00u);
    EXPECT_EQ(shown(9, 21), 0xFF0000FFu);
    EXPECT_EQ(shown(50, 71), 0xFF0000FFu);
    plane->dispose();
    g.DeleteTextures(1, &driver.texture);
}

} // namespace
} // namespace player::testing
