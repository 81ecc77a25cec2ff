// The platform drawing context the text engine draws device text into.
#pragma once

namespace player {

class BitmapSurface;

// A platform drawing context over a rectangle of a surface (or over no
// surface at all): the text engine draws device text straight into it.
class SurfaceDrawingContext {
public:
    virtual ~SurfaceDrawingContext() = default;
    // The surface drawn into; null when the context is not over one.
    virtual BitmapSurface* surface() const = 0;
    // The surface declines direct drawing for now.
    virtual bool refusesDirectDrawing() const { return false; }
};

} // namespace player
