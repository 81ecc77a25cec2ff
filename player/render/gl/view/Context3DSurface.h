// What a 3D context draws through: a surface of the GPU renderer that
// shares its GL context (and usually the screen's framebuffer) with the 2D
// renderer. The context takes the surface's lock around every GL sequence;
// the lock remembers who held it last, which is how the context learns
// that another user changed GL state since.
#pragma once

#include <cstdint>
#include <string>

namespace hostgl {
class GlContext;
}

namespace player {

class BackBufferDriver;
class BitmapSurface;

class Context3DSurface {
public:
    virtual ~Context3DSurface() = default;

    // The 3D context that draws through the surface (null: none now).
    virtual void attachContext(BackBufferDriver* context) = 0;
    virtual void detachContext(BackBufferDriver* context) = 0;
    // Whether the runtime lets GL be used now (not in the background).
    virtual bool mayUseGL() const { return true; }
    virtual bool isAvailable() = 0;
    // The shared GL context the surface calls through; null when gone.
    virtual hostgl::GlContext* gl() = 0;
    // Makes the shared context current; false when the surface is gone.
    virtual bool makeCurrent(bool ownerChanged) = 0;
    virtual void releaseCurrent() {}
    virtual void endUse() {}
    virtual bool prepareForDelete() { return true; }

    // The lock shared with the 2D renderer, and its last owner.
    virtual void lockEnter() = 0;
    virtual void lockLeave() = 0;
    virtual void lastOwner(uint32_t& kind, const void*& owner) const = 0;
    virtual void setLastOwner(uint32_t kind, const void* owner) = 0;

    // The 3D back buffer is the surface's framebuffer (shared), or a
    // framebuffer of the context's own.
    virtual bool isSharedSurface() const = 0;
    virtual bool requiresPowerOfTwo() const = 0;
    // The shared back buffer: configured and bound by the surface.
    virtual bool configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
                                     bool depthAndStencil) = 0;
    virtual void bindBackBuffer() = 0;
    // The origin of the 3D context's rectangle in the shared framebuffer,
    // from its bottom left (0 when not shared).
    virtual int32_t originX() const = 0;
    virtual int32_t originY() const = 0;
    virtual bool isLost() const = 0;
    virtual bool hasExtension(const char* name) const = 0;
    // The device model; false when the platform has none.
    virtual bool deviceModel(std::string& model) const {
        (void)model;
        return false;
    }
    // Where the display shows the back buffer, in pixels of the view
    // (left, top, right, bottom; empty: nowhere).
    virtual void placeBackBuffer(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        (void)left, (void)top, (void)right, (void)bottom;
    }
    // Shows the frame the context drew.
    virtual bool present(BackBufferDriver* context) = 0;
    // The back buffer read into a locked 32-bit surface, upright.
    virtual bool drawToBitmap(BackBufferDriver* context, BitmapSurface* bitmap) = 0;
};

} // namespace player
