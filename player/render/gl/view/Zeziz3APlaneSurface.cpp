#include "player/render/gl/view/Zeziz3APlaneSurface.h"

#include <cstring>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/gl/view/Zeziz3ADisplayPlane.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

Zeziz3APlaneSurface::Zeziz3APlaneSurface(GLDisplayContext* display, int32_t index)
    : display_(display), plane_(new Zeziz3ADisplayPlane(display, index)) {}

Zeziz3APlaneSurface::~Zeziz3APlaneSurface() {
    plane_->dispose();
}

void Zeziz3APlaneSurface::attachContext(BackBufferDriver* context) {
    plane_->setContext3D(context);
}

void Zeziz3APlaneSurface::detachContext(BackBufferDriver*) {
    plane_->setContext3D(nullptr);
}

bool Zeziz3APlaneSurface::isAvailable() {
    return display_ && display_->surfaceGL() && !plane_->isLost();
}

hostgl::GlContext* Zeziz3APlaneSurface::gl() {
    return display_ ? display_->surfaceGL() : nullptr;
}

bool Zeziz3APlaneSurface::makeCurrent(bool) {
    hostgl::GlContext* g = gl();
    return g && g->makeCurrent();
}

void Zeziz3APlaneSurface::lockEnter() {
    display_->gpuLock().section.lock();
}

void Zeziz3APlaneSurface::lockLeave() {
    display_->gpuLock().section.unlock();
}

void Zeziz3APlaneSurface::lastOwner(uint32_t& kind, const void*& owner) const {
    kind = uint32_t(display_->gpuLock().lastOperation);
    owner = display_->gpuLock().lastPerformer;
}

void Zeziz3APlaneSurface::setLastOwner(uint32_t kind, const void* owner) {
    display_->gpuLock().lastOperation = int32_t(kind);
    display_->gpuLock().lastPerformer = owner;
}

bool Zeziz3APlaneSurface::requiresPowerOfTwo() const {
    return plane_->needsPowerOfTwo();
}

bool Zeziz3APlaneSurface::configureBackBuffer(uint32_t width, uint32_t, uint32_t, bool depthAndStencil) {
    return plane_->configureBackBuffer(int32_t(width), depthAndStencil);
}

void Zeziz3APlaneSurface::bindBackBuffer() {
    plane_->bindDefaultFramebuffer();
}

bool Zeziz3APlaneSurface::isLost() const {
    return plane_->isLost() || !display_ || !display_->surfaceGL() || display_->surfaceGL()->isLost();
}

bool Zeziz3APlaneSurface::hasExtension(const char* name) const {
    return plane_->hasExtension(name);
}

void Zeziz3APlaneSurface::placeBackBuffer(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    plane_->place(SRECT{left, right, top, bottom});
}

bool Zeziz3APlaneSurface::present(BackBufferDriver*) {
    return plane_->present();
}

bool Zeziz3APlaneSurface::drawToBitmap(BackBufferDriver* context, BitmapSurface* bitmap) {
    if (!context || !bitmap || plane_->isLost() || (bitmap->format() != 1 && bitmap->format() != 2))
        return false;
    if (!context->enterGLScope()) {
        context->leaveGLScope();
        return false;
    }
    bool read = false;
    if (bitmap->lock(nullptr, 1)) {
        // The context's own framebuffer holds the image upright from its
        // first row: rows in memory order, the first the top one.
        const int64_t rowBytes = bitmap->rowBytes();
        const int64_t stride = rowBytes < 0 ? -rowBytes : rowBytes;
        uint8_t* pixels = bitmap->pixels();
        const int32_t w = bitmap->width(), h = bitmap->height();
        read = pixels && context->readBackBuffer(pixels, w, h, stride, bitmap->format() == 1);
        if (read && bitmap->isBottomUp()) {
            std::vector<uint8_t> row(static_cast<size_t>(stride));
            for (int32_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
                uint8_t* a = pixels + int64_t(top) * stride;
                uint8_t* b = pixels + int64_t(bottom) * stride;
                std::memcpy(row.data(), a, size_t(stride));
                std::memcpy(a, b, size_t(stride));
                std::memcpy(b, row.data(), size_t(stride));
            }
        }
        bitmap->unlock(0);
    }
    context->leaveGLScope();
    return read;
}

} // namespace player
