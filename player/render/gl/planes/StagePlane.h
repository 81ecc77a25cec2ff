// A stage plane: a surface the platform shows under or over the display
// list (a stage video's frames, a 3D context's back buffer). It keeps what
// script asked of it (viewport, zoom, pan), the frame's size, crop insets
// and colour space, and the source and destination rectangles last worked
// out; an update works them out again and tells the implementation only
// when something changed. BufferedStagePlane adds a ring of at most 24
// frame buffers for planes the renderer fills itself.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace player {

// What a plane asks of the view that owns it.
class StagePlaneOwner {
public:
    virtual ~StagePlaneOwner() = default;
    // The view client's drawing rectangle and origin offset.
    virtual void drawingRect(SRECT& rect, int32_t& offsetX, int32_t& offsetY) = 0;
    // The view client's plain rectangle.
    virtual SRECT plainRect() = 0;
    virtual bool isFullScreen() = 0;
    // The stage rectangle in pixels; empty when unknown.
    virtual SRECT stageRect() = 0;
    // Whether the display list draws through a GPU interface.
    virtual bool drawsOnGpu() = 0;
};

// The frames' colour conversion (eight values and a flag word).
struct PlaneColourConversion {
    int32_t values[8] = {};
    uint32_t flags = 0;
    bool operator==(const PlaneColourConversion&) const = default;
};

class StagePlane {
public:
    // Flags of the implementation.
    static constexpr uint32_t kKeepWindowPosition = 1;
    static constexpr uint32_t kClipToWindow = 2;
    static constexpr uint32_t kFlipVertically = 4;
    // A rectangle whose xmin is this is empty (moveTo leaves it alone).
    static constexpr int32_t kEmptySide = 134217727;

    explicit StagePlane(StagePlaneOwner* owner) : owner_(owner) {}
    virtual ~StagePlane() = default;
    StagePlane(const StagePlane&) = delete;
    StagePlane& operator=(const StagePlane&) = delete;

    virtual uint32_t flags() const = 0;
    // Told when the rectangles, the result or the layer index changed.
    virtual void notify() = 0;

    void setFormat(int32_t a, int32_t b) {
        formatA = a;
        formatB = b;
    }
    void setAperture(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        aperture[0] = left;
        aperture[1] = top;
        aperture[2] = right;
        aperture[3] = bottom;
    }
    // Copies conversion (null clears it), keeps range and maps code (0 to
    // 3, plus 16 for full-range frames) to the colour space, else -1.
    void setColourInfo(const PlaneColourConversion* conversion, float range, int32_t code);
    // The colour space; full is set for full-range frames (range 0).
    int32_t colourSpace(bool& full) const {
        full = range == 0;
        return colourSpace_;
    }
    // The supported codes in order (0, 16, 1, 17, 2, 18, 3, 19); false past
    // index 7.
    static bool colourSpaceAt(int32_t index, int32_t& code);

    void setViewport(const SRECT& rect) { viewport = rect; }
    void setZoomAndPan(double zx, double zy, double px, double py) {
        zoomX = float(zx);
        zoomY = float(zy);
        panX = float(px);
        panY = float(py);
    }
    void setSourceRect(const SRECT& rect) { lastSource = rect; }
    // Works the rectangles out again and notifies on a change (always when
    // forced); mapViewport maps the viewport's far corner too (else it keeps
    // the stage's size). The result: 1 when the plane shows.
    int32_t update(bool force, bool mapViewport);
    // The stage fitted into rect, centred; false without an owner, a stage
    // or full screen.
    bool letterbox(const SRECT& rect, SRECT& out) const;
    // rect moved so that its top-left corner is (x, y), its size kept.
    static void moveTo(SRECT& rect, int32_t x, int32_t y);

    int32_t formatA = 0, formatB = 0;
    int32_t width = 0, height = 0;
    int32_t kind = 1;
    // left, top, right, bottom insets of the frame.
    int32_t aperture[4] = {};
    uint8_t lastResult = 0;
    // left (xmin), right (xmax), top (ymin), bottom (ymax) in frame pixels.
    SRECT lastSource{0, 0, 0, 0};
    SRECT lastDest{0, 0, 0, 0};
    PlaneColourConversion colourConversion;
    float range = 0;
    SRECT viewport{0, 0, 0, 0};
    SRECT viewRect{0, 0, 0, 0};
    float zoomX = 1, zoomY = 1;
    float panX = 0, panY = 0;
    int32_t layerIndex = 0;
    int32_t appliedLayerIndex = -1;
    uint8_t flag = 0;
    // Notifications made.
    int32_t notifications = 0;

private:
    int32_t compute(bool mapViewport, SRECT& dest, SRECT& source);

    StagePlaneOwner* owner_;
    int8_t colourSpace_ = -1;
};

class BufferedStagePlane : public StagePlane {
public:
    static constexpr int32_t kMaxBuffers = 24;
    using StagePlane::StagePlane;

    // A free buffer of w x h from the slot after the current one (a slot
    // added when all are in use), marked in use; 0 when all 24 are.
    uintptr_t acquireBuffer(int32_t w, int32_t h);
    // Index -1: the slot after the current one; 0 outside the slots.
    uintptr_t bufferAt(int32_t index) const;
    void releaseBuffer(int32_t index) {
        if (index >= 0 && index < kMaxBuffers) inUse[index] = 0;
    }
    // Destroys every buffer not in use.
    void releaseIdleBuffers();
    // Every slot's buffer made anew at w x h; no current buffer.
    void resizeBuffers(int32_t w, int32_t h);

    int32_t bufferCount = 2;
    int32_t current = -1;
    uint8_t inUse[kMaxBuffers] = {};
    uintptr_t handles[kMaxBuffers] = {};

protected:
    virtual uintptr_t createBuffer(int32_t slot, int32_t w, int32_t h) = 0;
    virtual void destroyBuffer(int32_t slot, uintptr_t handle) = 0;
    // The slot's buffer at a new size; the base makes a new one.
    virtual uintptr_t resetBuffer(int32_t slot, int32_t w, int32_t h) {
        destroyBuffer(slot, handles[slot]);
        return createBuffer(slot, w, h);
    }

private:
    uintptr_t fill(int32_t slot, int32_t w, int32_t h) {
        return handles[slot] ? resetBuffer(slot, w, h) : createBuffer(slot, w, h);
    }
};

} // namespace player
