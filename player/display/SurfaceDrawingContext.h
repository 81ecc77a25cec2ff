// The platform drawing context the text engine draws device text into.
#pragma once

#include <memory>

#include "player/geometry/SRECT.h"

namespace player {

class BitmapSurface;

// A platform drawing context over a rectangle of a surface (or over no
// surface at all): the text engine draws device text straight into it.
class SurfaceDrawingContext {
public:
    virtual ~SurfaceDrawingContext() = default;
    // A context over surface clipped to rect (pixels; the whole surface
    // without one); null without a surface.
    static std::unique_ptr<SurfaceDrawingContext> create(BitmapSurface* surface, const SRECT* rect);
    // The surface drawn into; null when the context is not over one.
    virtual BitmapSurface* surface() const = 0;
    // The surface declines direct drawing for now.
    virtual bool refusesDirectDrawing() const { return false; }
    // Where drawing may reach (pixels); empty for a context over no surface.
    virtual SRECT clip() const { return SRECT{}; }
};

} // namespace player
