// What the compositing context needs of the display context that made it:
// its GL context and device, making it current, the scissor and its scaling
// (with the flag an empty scissor raises), full clears, the state cache, the
// anti-aliasing level, the lock of the shared GL context for the length of a
// frame and the screen target. The GL display context implements it.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace hostgl {
class GlContext;
}

namespace player {

class GpuDevice;
class RenderTargetOwner;
class RenderTargetState;

// Device switches the compositing follows; what each changes is fixed by
// the compositing context, the values are the device's.
struct CompositingSwitches {
    // Clip rectangles are always drawn into the stencil.
    uint8_t stencilClipRects = 0;
    // The stencil is cleared at every frame's start.
    uint8_t stencilClearEachFrame = 0;
    // A frame over the whole rescaled screen is cleared with one clear.
    uint8_t fullClears = 1;
    // The owner's state cache is forgotten before the first target of a
    // frame.
    uint8_t invalidateAtFrameStart = 0;
    // Cached nodes' textures are refused (their nodes are drawn directly),
    // as when a texture cannot be made.
    uint8_t refuseSurfaces = 0;
    // The device class: 3 keeps every gradient ramp it made (chained per
    // home slot) instead of reusing ramps of a home run.
    int32_t deviceClass = 0;
};

class CompositingOwner {
public:
    virtual ~CompositingOwner() = default;
    // Null before the device is attached.
    virtual hostgl::GlContext* compositingGL() const = 0;
    virtual GpuDevice* compositingDevice() const = 0;
    virtual const CompositingSwitches& compositingSwitches() const = 0;
    virtual bool makeCurrent() = 0;
    // rect null: no scissor; a rectangle whose xmin is the empty marker
    // raises scissorEmpty.
    virtual void applyScissor(const SRECT* rect) = 0;
    virtual bool scissorEmpty() const = 0;
    // Whether the scissor test is on, and the rectangle last applied.
    virtual bool scissorOn() const = 0;
    virtual SRECT appliedScissor() const = 0;
    virtual void setScissorScale(int32_t width, int32_t height, bool enable) = 0;
    virtual void clearBuffers(float red, float green, float blue, float alpha, bool withDepth, float depth,
                              bool withStencil, int32_t stencil) = 0;
    virtual void invalidateStateCache() = 0;
    virtual bool setAntialiasLevel(int32_t quality, bool apply) = 0;
    // The shared GL context's lock, held from a frame's begin to its end.
    virtual void lockForFrame() = 0;
    virtual void unlockAfterFrame() = 0;
    // The screen's target; null when there is none.
    virtual RenderTargetState* screenTarget() = 0;
    // What the offscreen layers' render targets belong to.
    virtual RenderTargetOwner* layerTargetOwner() = 0;
    // The GPU ran out of memory (an upload failed with it).
    virtual void reportGpuOutOfMemory() {}
};

} // namespace player
