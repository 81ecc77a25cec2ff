#include "player/render/gl/view/Zeziz3ADisplayPlane.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/core/View.h"
#include "player/display/DisplayList.h"
#include "player/render/gl/device/GLBlitter.h"
#include "player/render/gl/view/GLDisplayContext.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/telemetry/TelemetrySpan.h"

namespace player {

Zeziz3ADisplayPlane::Zeziz3ADisplayPlane(GLDisplayContext* display, int32_t secondary)
    : StagePlane(this), display_(display), secondary_(secondary) {
    if (display_ && secondary_ == 0) {
        if (display_->zeziz3APlane_) --display_->zeziz3APlaneCount_;
        display_->zeziz3APlane_ = this;
        ++display_->zeziz3APlaneCount_;
    }
}

Zeziz3ADisplayPlane::~Zeziz3ADisplayPlane() {
    if (!display_) return;
    display_->zeziz3APresenting_ = 0;
    if (display_->zeziz3APlane_ == this) {
        display_->zeziz3APlane_ = nullptr;
        --display_->zeziz3APlaneCount_;
    }
}

void Zeziz3ADisplayPlane::drawingRect(SRECT& rect, int32_t& offsetX, int32_t& offsetY) {
    rect = plainRect();
    offsetX = offsetY = 0;
}

SRECT Zeziz3ADisplayPlane::plainRect() {
    return display_ ? SRECT{0, display_->width(), 0, display_->height()} : SRECT{0, 0, 0, 0};
}

bool Zeziz3ADisplayPlane::underTheList() const {
    return display_ && display_->renderKind() == 2;
}

void Zeziz3ADisplayPlane::notify() {
    // Under a list the GPU draws into the window the display's present
    // shows the back buffer, never the plane's own.
    if (!display_ || underTheList()) return;
    const SRECT& r = lastDest;
    const uint8_t presenting = !r.isEmpty() && r.xmin != r.xmax && r.ymin != r.ymax ? 1 : 0;
    (softwareFlag ? presentingBeforeFailure_ : display_->zeziz3APresenting_) = presenting;
}

bool Zeziz3ADisplayPlane::setContext3D(BackBufferDriver* driver) {
    if (display_) {
        display_->takeLock(GLDisplayContext::kLockPresent);
        display_->resetGLState();
        display_->beginPresent();
        display_->dropLock();
    }
    driver_ = driver;
    return true;
}

void Zeziz3ADisplayPlane::dispose() {
    if (display_) display_->zeziz3APresenting_ = 0;
    driver_ = nullptr;
    delete this;
}

bool Zeziz3ADisplayPlane::beginBackBufferFrame(bool invalidateAll) {
    if (lost_ || !driver_ || !display_) return false;
    if (invalidateAll) display_->dirtyBits_ |= GLDisplayContext::kDirtyAll;
    if (!presented) return true;
    presented = 0;
    // The window holds the list the GPU drew: nothing of it is cleared.
    if (underTheList()) return true;
    const int32_t others =
        display_->videoPlaneCount() + (display_->zeziz3APresenting_ ? 0 : display_->zeziz3APlaneCount_);
    if (others != 0) {
        display_->beginPresent();
        return true;
    }
    // The window around the plane shows the background.
    const int32_t w = display_->width(), h = display_->height();
    const int32_t x0 = lastDest.xmin, x1 = lastDest.xmax, y0 = lastDest.ymin, y1 = lastDest.ymax;
    barCount = 0;
    if (y0 > 0) bars[barCount++] = {0, h - y0, w, y0};
    if (h - y1 > 0) bars[barCount++] = {0, 0, w, h - y1};
    if (x0 > 0) bars[barCount++] = {0, h - y1, x0, y1 - y0};
    if (w - x1 > 0) bars[barCount++] = {x1, h - y1, w - x1, y1 - y0};
    hostgl::GlContext* g = display_->surfaceGL();
    if (!g || barCount == 0) return true;
    g->Enable(hostgl::kScissorTest);
    for (int32_t i = 0; i < barCount; ++i) {
        g->Scissor(bars[i].x, bars[i].y, bars[i].w, bars[i].h);
        display_->clearBackground();
    }
    g->Disable(hostgl::kScissorTest);
    // The display's scissor cache no longer holds.
    display_->invalidateStateCache();
    return true;
}

bool Zeziz3ADisplayPlane::configureBackBuffer(int32_t value, bool depthAndStencil) {
    backBufferValue = value;
    // A depth and stencil buffer the window does not have cannot be shown
    // directly.
    const bool direct = !depthAndStencil || (display_ && display_->wantsDepthAndStencil());
    if (underTheList()) return direct;
    if (display_) (softwareFlag ? presentingBeforeFailure_ : display_->zeziz3APresenting_) = direct ? 1 : 0;
    return direct;
}

bool Zeziz3ADisplayPlane::bindDefaultFramebuffer() {
    if (!display_) return false;
    display_->dirtyBits_ |= GLDisplayContext::kDirtyFramebuffer;
    display_->bindDefaultTarget(false, nullptr, false);
    return true;
}

void Zeziz3ADisplayPlane::place(const SRECT& destination) {
    lastDest = destination;
    notify();
}

bool Zeziz3ADisplayPlane::shows() const {
    uint32_t texture = 0;
    int32_t tw = 0, th = 0;
    const SRECT& d = lastDest;
    // Under the list, once a frame was presented.
    if (underTheList() && !presentedOnce_) return false;
    return !lost_ && driver_ && display_ && !d.isEmpty() && d.xmin < d.xmax && d.ymin < d.ymax &&
           driver_->backBufferTexture(texture, tw, th) && texture && tw > 0 && th > 0;
}

bool Zeziz3ADisplayPlane::drawBackBuffer(bool under) {
    if (lost_ || !driver_ || !display_) return false;
    uint32_t texture = 0;
    int32_t tw = 0, th = 0;
    const SRECT& d = lastDest;
    if (d.isEmpty() || d.xmin >= d.xmax || d.ymin >= d.ymax) return false;
    if (!driver_->backBufferTexture(texture, tw, th) || !texture || tw <= 0 || th <= 0) return false;
    const int32_t w = driver_->backBufferWidth(), h = driver_->backBufferHeight();
    hostgl::GlContext* g = display_->surfaceGL();
    if (!g || w <= 0 || h <= 0) return false;
    // The context draws its own framebuffer upright from the texture's
    // first row: the top of the place samples row 0.
    const float u1 = float(w) / float(tw), v1 = float(h) / float(th);
    const float x0 = float(d.xmin), x1 = float(d.xmax), y0 = float(d.ymin), y1 = float(d.ymax);
    const float quad[16] = {x0, y0, 0, 0, x1, y0, u1, 0, x0, y1, 0, v1, x1, y1, u1, v1};
    const float proj[4] = {2.0f / float(display_->width()), -2.0f / float(display_->height()), -1.0f, 1.0f};
    g->Viewport(0, 0, display_->width(), display_->height());
    g->ActiveTexture(hostgl::kTexture0);
    g->BindTexture(hostgl::kTexture2D, texture);
    if (under) {
        // Under what the list drew; the 3D colour shows as it was drawn,
        // whatever alpha the back buffer holds, and covers what lies
        // further down.
        display_->blitter().draw(proj, quad, nullptr, 0, false, GLBlitter::kCopy, true);
        g->BindTexture(hostgl::kTexture2D, 0);
        display_->coverPlaneArea(d);
        redraw = 0;
        return true;
    }
    // The window keeps the alpha of its background: the 3D colour shows as
    // it was drawn, whatever alpha the back buffer holds.
    g->ColorMask(1, 1, 1, 0);
    display_->blitter().draw(proj, quad, nullptr, 0, false, GLBlitter::kCopy);
    g->ColorMask(1, 1, 1, 1);
    g->BindTexture(hostgl::kTexture2D, 0);
    redraw = 0;
    return true;
}

bool Zeziz3ADisplayPlane::present() {
    if (lost_ || !driver_ || !display_) return false;
    if (display_->failingZeziz3APresents > 0) {
        // The display's own present shows the frame, the software copy
        // of the back buffer under it.
        --display_->failingZeziz3APresents;
        if (!softwareFlag) presentingBeforeFailure_ = display_->zeziz3APresenting_;
        softwareFlag = 1;
        display_->zeziz3APresenting_ = 0;
        return false;
    }
    if (softwareFlag) {
        softwareFlag = 0;
        display_->zeziz3APresenting_ = presentingBeforeFailure_;
    }
    setSourceRect(SRECT{0, driver_->backBufferWidth(), 0, driver_->backBufferHeight()});
    redraw = 1;
    if (underTheList()) {
        // The display's next frame shows it: the list is drawn again over
        // its place.
        presented = 1;
        presentedOnce_ = 1;
        View* view = display_->view();
        DisplayList* list = view ? view->displayList() : nullptr;
        if (list && !lastDest.isEmpty()) {
            SRECT samples = lastDest;
            samples.scaleBy(list->stageRaster() ? list->stageRaster()->aaFactor : 1);
            list->invalidateRect(samples);
        }
        return true;
    }
    display_->takeLock(GLDisplayContext::kLockPresent);
    display_->resetGLState();
    bool ok = display_->makeCurrent() && display_->bindDefaultTarget(false, nullptr, true);
    if (ok) {
        // The window shows the background around the back buffer and the
        // display's frame over both.
        display_->clearBackground();
        // Stage video planes lie lowest, the back buffer over them.
        const bool planes = display_->drawStagePlanesUnder(false);
        const bool under = drawBackBuffer();
        display_->drawFrameOver(under || planes);
        // Frames drawn through an offscreen target are resolved into the
        // window's renderbuffer first.
        if (display_->drawingThroughTarget_ && display_->msTarget_) display_->msTarget_->present(nullptr);
        display_->checkGLErrors();
        TelemetrySpan swap(display_->surfaceTelemetry(), ".rend.gl.swap");
        GLWindowTarget* target = display_->windowTarget();
        ok = target && target->present() != 0;
        presented = 1;
        presentedOnce_ = 1;
    }
    display_->dropLock();
    return ok;
}

bool Zeziz3ADisplayPlane::drawToBitmap(BackBufferDriver* driver, BitmapSurface* surface) {
    if (lost_ || !driver_ || !driver || !surface) return false;
    const int32_t format = surface->format();
    if (format != 1 && format != 2) return false;
    if (!driver->enterGLScope()) return false;
    bool read = false;
    if (surface->lock(nullptr, 1)) {
        uint8_t* pixels = surface->pixels();
        const int32_t w = surface->width(), h = surface->height();
        // Rows in memory order, the first the bottom one of a bottom-up
        // surface.
        const int64_t stride = surface->rowBytes() < 0 ? -surface->rowBytes() : surface->rowBytes();
        read = pixels && driver->readBackBuffer(pixels, w, h, stride, format == 1);
        // The back buffer's rows come bottom first.
        if (read && surface->isBottomUp() != presentsDirectly()) {
            std::vector<uint8_t> row(static_cast<size_t>(stride));
            for (int32_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
                uint8_t* a = pixels + int64_t(top) * stride;
                uint8_t* b = pixels + int64_t(bottom) * stride;
                std::memcpy(row.data(), a, size_t(stride));
                std::memcpy(a, b, size_t(stride));
                std::memcpy(b, row.data(), size_t(stride));
            }
        }
        surface->unlock(0);
    }
    driver->leaveGLScope();
    return read;
}

bool Zeziz3ADisplayPlane::needsPowerOfTwo() const {
    const GLWindowTarget* target = display_ ? display_->windowTarget() : nullptr;
    return !lost_ && target && target->settings.needsPowerOfTwoTextures;
}

bool Zeziz3ADisplayPlane::hasExtension(const char* name) const {
    if (lost_ || !display_ || !name) return false;
    hostgl::GlContext* g = display_->surfaceGL();
    const uint8_t* list = g ? g->GetString(hostgl::kExtensions) : nullptr;
    return list && GLDisplayContext::hasExtension(reinterpret_cast<const char*>(list), name);
}

int32_t Zeziz3ADisplayPlane::originY() const {
    return (display_ ? display_->height() : 0) - lastDest.ymax;
}

} // namespace player
