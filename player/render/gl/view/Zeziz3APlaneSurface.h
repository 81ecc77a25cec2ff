// The surface a 3D context draws through on a GL display context: the
// display's Zeziz3A plane under the surface's names. It shares the
// display's GL context and lock; the 3D back buffer is a framebuffer of the
// context's own, read back for bitmaps and for the plane's presents.
#pragma once

#include "player/render/gl/view/Context3DSurface.h"

namespace player {

class GLDisplayContext;
class Zeziz3ADisplayPlane;

class Zeziz3APlaneSurface : public Context3DSurface {
public:
    // A new plane of display for the Zeziz3A of index.
    Zeziz3APlaneSurface(GLDisplayContext* display, int32_t index);
    // Disposes the plane.
    ~Zeziz3APlaneSurface() override;

    void attachContext(BackBufferDriver* context) override;
    void detachContext(BackBufferDriver* context) override;
    bool isAvailable() override;
    hostgl::GlContext* gl() override;
    bool makeCurrent(bool ownerChanged) override;
    void lockEnter() override;
    void lockLeave() override;
    void lastOwner(uint32_t& kind, const void*& owner) const override;
    void setLastOwner(uint32_t kind, const void* owner) override;
    bool isSharedSurface() const override { return false; }
    bool requiresPowerOfTwo() const override;
    bool configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
                             bool depthAndStencil) override;
    void bindBackBuffer() override;
    int32_t originX() const override { return 0; }
    int32_t originY() const override { return 0; }
    bool isLost() const override;
    bool hasExtension(const char* name) const override;
    void placeBackBuffer(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool present(BackBufferDriver* context) override;
    bool drawToBitmap(BackBufferDriver* context, BitmapSurface* bitmap) override;

    Zeziz3ADisplayPlane* plane() const { return plane_; }

private:
    GLDisplayContext* display_;
    Zeziz3ADisplayPlane* plane_;
};

} // namespace player
