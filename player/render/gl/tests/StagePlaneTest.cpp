// Stage planes: the source part of the frame by zoom and pan, where it goes
// in the window (letterboxed, clipped, flipped), notifications only on a
// change, the colour spaces, and the ring of frame buffers.
#include <gtest/gtest.h>

#include <vector>

#include "player/render/gl/planes/StagePlane.h"

namespace player {
namespace {

class Owner : public StagePlaneOwner {
public:
    void drawingRect(SRECT& rect, int32_t& x, int32_t& y) override {
        rect = drawing;
        x = offsetX;
        y = offsetY;
    }
    SRECT plainRect() override { return plain; }
    bool isFullScreen() override { return fullScreen; }
    SRECT stageRect() override { return stage; }
    bool drawsOnGpu() override { return gpu; }

    SRECT drawing{0, 1280, 0, 720}, plain{0, 1280, 0, 720}, stage{0, 1280, 0, 720};
    int32_t offsetX = 0, offsetY = 0;
    bool fullScreen = false, gpu = true;
};

class Plane : public BufferedStagePlane {
public:
    explicit Plane(StagePlaneOwner* owner, uint32_t f = 0) : BufferedStagePlane(owner), f_(f) {
        width = 640;
        height = 360;
        viewport = SRECT{0, 640, 0, 360};
    }
    uint32_t flags() const override { return f_; }
    void notify() override {}
    std::vector<int32_t> destroyed;

protected:
    uintptr_t createBuffer(int32_t slot, int32_t, int32_t) override { return uintptr_t(100 + slot); }
    void destroyBuffer(int32_t slot, uintptr_t) override { destroyed.push_back(slot); }

private:
    uint32_t f_;
};

TEST(StagePlane, ZoomAndPanChooseTheSourceWithinTheirLimits) {
    Owner owner;
    struct Case {
        double zx, zy, px, py;
        SRECT source;
    };
    const Case cases[] = {
        {1, 1, 0, 0, {0, 640, 0, 360}},       {0.5, 0.5, 0, 0, {0, 640, 0, 360}}, // below 1 is 1
        {20, 20, 0, 0, {280, 360, 157, 202}},                                     // above 8 is 8
        {2, 2, 1, 0, {320, 640, 90, 270}}, // the right half, centred down
        {2, 2, 3, 0, {320, 640, 90, 270}}, // pan past 1 is 1
        {2, 2, -1, -1, {0, 320, 0, 180}},
    };
    for (const Case& k : cases) {
        Plane plane(&owner);
        plane.setZoomAndPan(k.zx, k.zy, k.px, k.py);
        EXPECT_EQ(plane.update(false, true), 1);
        EXPECT_EQ(plane.lastSource, k.source) << k.zx << " " << k.px;
    }
    // Crop insets shrink the frame first.
    Plane inset(&owner);
    inset.setAperture(10, 20, 30, 40);
    inset.update(false, true);
    EXPECT_EQ(inset.lastSource, (SRECT{10, 610, 20, 320}));
}

TEST(StagePlane, OnlyAChangeNotifiesAndAViewportOutsideTheWindowShowsNothing) {
    Owner owner;
    Plane plane(&owner);
    EXPECT_EQ(plane.update(false, true), 1);
    EXPECT_EQ(plane.update(false, true), 1);
    EXPECT_EQ(plane.notifications, 1);
    EXPECT_EQ(plane.update(true, true), 1);
    EXPECT_EQ(plane.notifications, 2);
    // A new place in the stack notifies.
    plane.layerIndex = 1;
    plane.update(false, true);
    EXPECT_EQ(plane.notifications, 3);
    // Wholly left of the window: result 0, stored and told once.
    plane.setViewport(SRECT{-500, -100, 0, 100});
    EXPECT_EQ(plane.update(false, true), 0);
    EXPECT_EQ(plane.update(false, true), 0);
    EXPECT_EQ(plane.notifications, 4);
    EXPECT_EQ(plane.lastResult, 0);
    EXPECT_EQ(plane.lastDest, (SRECT{-500, -100, 0, 100}));
    // Not placed by its view: nothing shows.
    plane.layerIndex = -1;
    EXPECT_EQ(plane.update(false, true), 0);
}

TEST(StagePlane, TheDestinationIsLetterboxedClippedFlippedAndOffset) {
    Owner owner;
    // Full screen without a GPU interface: the stage fitted into the
    // window, the viewport mapped with it.
    owner.fullScreen = true;
    owner.gpu = false;
    owner.stage = SRECT{0, 640, 0, 360};
    owner.drawing = SRECT{0, 1280, 0, 1024};
    Plane boxed(&owner);
    SRECT fitted;
    ASSERT_TRUE(boxed.letterbox(owner.drawing, fitted));
    EXPECT_EQ(fitted, (SRECT{0, 1280, 152, 872}));
    boxed.setViewport(SRECT{0, 320, 0, 180});
    boxed.update(false, true);
    EXPECT_EQ(boxed.lastDest, (SRECT{0, 640, 152, 512}));
    // Without mapping the far corner the stage's size is kept.
    boxed.update(false, false);
    EXPECT_EQ(boxed.lastDest, (SRECT{0, 640, 152, 512}));
    // A stage of no size is not fitted (nothing divides by it).
    owner.stage = SRECT{0, 0, 0, 360};
    EXPECT_FALSE(boxed.letterbox(owner.drawing, fitted));
    EXPECT_EQ(boxed.update(false, true), 1);

    // Clipped to a window of 1280 x 720: the part outside leaves the source
    // in proportion.
    Owner window;
    Plane clipped(&window, StagePlane::kClipToWindow);
    clipped.setViewport(SRECT{-320, 960, 0, 720});
    EXPECT_EQ(clipped.update(false, true), 1);
    EXPECT_EQ(clipped.lastDest, (SRECT{0, 960, 0, 720}));
    EXPECT_EQ(clipped.lastSource, (SRECT{160, 640, 0, 360}));
    // A destination of no width shows nothing and divides by nothing.
    clipped.setViewport(SRECT{10, 10, 0, 100});
    EXPECT_EQ(clipped.update(false, true), 0);

    // Flipped within the window, then moved by the view's offset.
    window.offsetX = 5;
    window.offsetY = 7;
    Plane flipped(&window, StagePlane::kFlipVertically | StagePlane::kKeepWindowPosition);
    flipped.setViewport(SRECT{0, 100, 0, 50});
    flipped.update(false, true);
    EXPECT_EQ(flipped.lastDest, (SRECT{5, 105, 677, 727}));
}

TEST(StagePlane, ColourSpacesByCode) {
    Owner owner;
    Plane plane(&owner);
    bool full = false;
    EXPECT_EQ(plane.colourSpace(full), -1);
    PlaneColourConversion conversion;
    conversion.values[0] = 7;
    plane.setColourInfo(&conversion, 16, 17);
    EXPECT_EQ(plane.colourSpace(full), 1);
    EXPECT_FALSE(full);
    EXPECT_EQ(plane.colourConversion, conversion);
    plane.setColourInfo(nullptr, 0, 3);
    EXPECT_EQ(plane.colourSpace(full), 3);
    EXPECT_TRUE(full);
    EXPECT_EQ(plane.colourConversion, PlaneColourConversion());
    plane.setColourInfo(nullptr, 0, 20);
    EXPECT_EQ(plane.colourSpace(full), -1);
    int32_t code = -1;
    const int32_t codes[8] = {0, 16, 1, 17, 2, 18, 3, 19};
    for (int32_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(StagePlane::colourSpaceAt(i, code));
        EXPECT_EQ(code, codes[i]);
    }
    EXPECT_FALSE(StagePlane::colourSpaceAt(8, code));
}

TEST(BufferedStagePlane, TheRingGrowsToTwentyFourBuffersAndNoFurther) {
    Owner owner;
    Plane plane(&owner);
    std::vector<uintptr_t> got;
    for (int32_t i = 0; i < BufferedStagePlane::kMaxBuffers; ++i) got.push_back(plane.acquireBuffer(64, 32));
    EXPECT_EQ(got.front(), 100u);
    EXPECT_EQ(got.back(), 123u);
    EXPECT_EQ(plane.bufferCount, 24);
    EXPECT_EQ(plane.acquireBuffer(64, 32), 0u);
    // A slot let go is taken again; the one after the current buffer first.
    plane.current = 4;
    plane.releaseBuffer(9);
    plane.releaseBuffer(5);
    EXPECT_EQ(plane.bufferAt(-1), 105u);
    EXPECT_EQ(plane.acquireBuffer(64, 32), 105u);
    EXPECT_EQ(plane.bufferAt(24), 0u);
    EXPECT_EQ(plane.bufferAt(-2), 0u);
    // Idle buffers go; a resize makes every slot's anew.
    plane.releaseIdleBuffers();
    EXPECT_EQ(plane.destroyed, (std::vector<int32_t>{5, 9}));
    plane.resizeBuffers(128, 64);
    EXPECT_EQ(plane.current, -1);
    EXPECT_EQ(plane.width, 128);
    EXPECT_EQ(plane.bufferAt(9), 109u);
}

} // namespace
} // namespace player
