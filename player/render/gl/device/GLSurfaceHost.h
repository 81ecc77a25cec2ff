// What the GL surfaces, the blitter and the video textures need of the
// display context that made them: its GL context and window device, its
// kind, whether a compositing context drives its render targets, its
// resource list, its pool of render targets, the window's default target,
// its projection and the scratch copy texture. GLDisplayContext implements
// it; the renderer's device objects know nothing else of the view.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"

namespace hostgl {
class GlContext;
}

namespace player {

class Telemetry;
class GLRenderTarget;
class GPUResourceOwner;
class GpuDevice;

class GLSurfaceHost {
public:
    virtual ~GLSurfaceHost() = default;
    // Null before the window's device is attached.
    virtual hostgl::GlContext* surfaceGL() const = 0;
    virtual GpuDevice* surfaceDevice() const = 0;
    // 2 "gpu", 1 "direct".
    virtual int32_t surfaceRenderKind() const = 0;
    // Whether the compositing back end drives render targets.
    virtual bool hasCompositingContext() const { return false; }
    virtual bool makeSurfaceCurrent() = 0;
    // The first GL error pending (0 for none); out of memory tells the player.
    virtual uint32_t checkSurfaceErrors() = 0;
    // The player is closing or stopped by a content error: GL objects are
    // left to the context's teardown.
    virtual bool playerStopping() const { return false; }
    virtual GPUResourceOwner* surfaceResources() = 0;
    // The player's telemetry session, null when none.
    virtual Telemetry* surfaceTelemetry() const { return nullptr; }
    virtual GLRenderTarget* takeRenderTarget(bool depthStencil, int32_t width, int32_t height) = 0;
    virtual void giveBackRenderTarget(GLRenderTarget* target) = 0;
    // Binds the window's target with rect (null: whole) as viewport.
    virtual bool bindScreenTarget(const SRECT* rect) = 0;
    // {sx, sy, tx, ty} of the window.
    virtual const float* surfaceProjection() const = 0;
    // The scratch texture grown to at least width × height; 0 when there
    // is none (the context keeps none, or it cannot be made).
    virtual uint32_t ensureScratchTexture(int32_t width, int32_t height) {
        (void)width;
        (void)height;
        return 0;
    }

    // The rectangle a surface drawn into sets for its target (GL rows, y
    // from the bottom), and whether one is set.
    SRECT targetRect{0, 0, 0, 0};
    uint8_t targetRectSet = 0;
};

// Sizes of textures: the next power of two not below value (1 at least),
// and value rounded up to a multiple of 32.
int32_t powerOfTwoAtLeast(int32_t value);
int32_t roundUpTo32(int32_t value);
// The texture size of a surface side: a power of two first when required.
int32_t textureSide(int32_t value, bool powerOfTwo);

} // namespace player
