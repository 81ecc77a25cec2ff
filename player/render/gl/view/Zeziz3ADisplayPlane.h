// The plane through which a 3D context draws into the window of a direct
// display context: the driver clears, binds the window's framebuffer,
// configures and presents its back buffer and reads it back through the
// plane, under the display's lock. While the 3D content presents the frame
// the display context's own present does nothing.
#pragma once

#include <cstdint>

#include "player/render/gl/planes/StagePlane.h"

namespace player {

class BitmapSurface;
class GLDisplayContext;

// The 3D driver's side: its back buffer and its GL scope.
class BackBufferDriver {
public:
    virtual ~BackBufferDriver() = default;
    virtual int32_t backBufferWidth() const = 0;
    virtual int32_t backBufferHeight() const = 0;
    // Takes the display's lock and makes the driver's context current;
    // false on a GL error (the scope is then not entered).
    virtual bool enterGLScope() = 0;
    virtual void leaveGLScope() = 0;
    // The back buffer's rows, bottom row first, into pixels.
    virtual bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int64_t rowBytes,
                                bool opaque) = 0;
    // The texture that holds the back buffer's colour, top row first, and
    // its allocated size; false when the back buffer is the window's
    // own framebuffer or not made yet.
    virtual bool backBufferTexture(uint32_t& texture, int32_t& allocatedWidth,
                                   int32_t& allocatedHeight) const {
        (void)texture, (void)allocatedWidth, (void)allocatedHeight;
        return false;
    }
};

class Zeziz3ADisplayPlane : public StagePlane, private StagePlaneOwner {
public:
    // secondary 0: the display's registered plane.
    Zeziz3ADisplayPlane(GLDisplayContext* display, int32_t secondary);
    ~Zeziz3ADisplayPlane() override;

    // ---- StagePlane
    uint32_t flags() const override { return 0; }
    // The 3D content presents the frame while the plane has an area.
    void notify() override;
    static constexpr bool presentsDirectly() { return true; }

    // ---- The back-buffer interface the 3D driver holds
    bool setContext3D(BackBufferDriver* driver);
    // Clears presenting and the driver, then destroys the plane.
    void dispose();
    // False when lost or without a driver. After a present: the bars
    // around the plane cleared when nothing else is shown, else the
    // display's present begun.
    bool beginBackBufferFrame(bool invalidateAll);
    // Whether the display shows the back buffer directly.
    bool configureBackBuffer(int32_t value, bool depthAndStencil);
    bool bindDefaultFramebuffer();
    // Where the back buffer shows in the display's surface (pixels from
    // its top left); the display is told whether it now shows any.
    void place(const SRECT& destination);
    // Draws the back buffer into its place in the display's bound
    // framebuffer, unblended or (under) under what is there; false when
    // there is nothing to draw.
    bool drawBackBuffer(bool under = false);
    // Whether there is a back buffer to draw at a place.
    bool shows() const;
    // On a "gpu" display the list is drawn into the window itself: the
    // back buffer goes under it in the display's present, which the plane
    // never does itself.
    bool underTheList() const;
    // Draws the back buffer under the display's frame and shows the window.
    bool present();
    // The back buffer read into a 32-bit surface, flipped into a top-down
    // one.
    bool drawToBitmap(BackBufferDriver* driver, BitmapSurface* surface);
    bool needsPowerOfTwo() const;
    bool hasExtension(const char* name) const;
    bool isLost() const { return lost_ != 0; }
    // Whether the 3D content has presented a frame through the plane.
    bool presentedOnce() const { return presentedOnce_ != 0; }
    int32_t originX() const { return lastDest.xmin; }
    int32_t originY() const;
    void markLost() { lost_ = 1; }

    // The bars the last beginBackBufferFrame cleared: x, y (from the
    // bottom), width, height.
    struct Bar {
        int32_t x, y, w, h;
        bool operator==(const Bar&) const = default;
    };
    int32_t barCount = 0;
    Bar bars[4] = {};
    int32_t backBufferValue = 0;
    uint8_t presented = 0;
    uint8_t redraw = 0;
    // Set while the last present failed: the display draws the software
    // copy of the back buffer with its frame instead of the back buffer.
    uint8_t softwareFlag = 0;

private:
    // ---- StagePlaneOwner: the display's whole surface.
    void drawingRect(SRECT& rect, int32_t& offsetX, int32_t& offsetY) override;
    SRECT plainRect() override;
    bool isFullScreen() override { return false; }
    SRECT stageRect() override {
        SRECT none;
        none.setEmpty();
        return none;
    }
    bool drawsOnGpu() override { return false; }

    GLDisplayContext* display_;
    BackBufferDriver* driver_ = nullptr;
    int32_t secondary_;
    uint8_t lost_ = 0;
    // Whether the plane presented the window before its presents failed.
    uint8_t presentingBeforeFailure_ = 0;
    uint8_t presentedOnce_ = 0;
};

} // namespace player
