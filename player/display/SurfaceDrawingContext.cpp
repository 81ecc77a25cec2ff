#include "player/display/SurfaceDrawingContext.h"

#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceFormat.h"

namespace player {

namespace {

// The paint's context over the surface it draws into: text is blended
// straight into the surface's pixels within the clip.
class SurfaceTarget final : public SurfaceDrawingContext {
public:
    SurfaceTarget(BitmapSurface* surface, const SRECT& clip) : surface_(surface), clip_(clip) {}
    BitmapSurface* surface() const override { return surface_; }
    // Only top-down 32-bit pixels in memory take text straight: a hardware
    // target or a GPU mirror paints on its own, a 16-bit or bottom-up
    // surface has no words to blend into.
    bool refusesDirectDrawing() const override {
        return surface_->hardwareTarget() || surface_->gpuMirror() || surface_->isBottomUp() ||
               surface_->xOffset() != 0 ||
               (surface_->format() != kSurfaceArgb32 && surface_->format() != kSurfaceOpaque32);
    }
    SRECT clip() const override { return clip_; }

private:
    BitmapSurface* surface_;
    SRECT clip_;
};

} // namespace

std::unique_ptr<SurfaceDrawingContext> SurfaceDrawingContext::create(BitmapSurface* surface,
                                                                     const SRECT* rect) {
    if (!surface) return nullptr;
    SRECT whole{0, surface->width(), 0, surface->height()};
    if (rect) SRECT::intersectionOf(whole, whole, *rect);
    return std::make_unique<SurfaceTarget>(surface, whole);
}

} // namespace player
