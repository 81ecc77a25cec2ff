// The software display context of the stage view: the view paints into its
// back surface as the headless context's does, the painted rectangles are
// copied to the front surface, and presentFrame shows the front surface on
// a presentation surface (the application's window, or its memory surface
// headless).
#pragma once

#include <memory>

#include "player/core/headless/HeadlessView.h"

namespace hostuikit {
class PresentationSurface;
}

namespace ctshell {

// The render host goes before the context that keeps a pointer to it.
struct CGDisplayContextHost {
    explicit CGDisplayContextHost(player::CorePlayer* player) : renderHost(player) {}
    player::HeadlessRenderHost renderHost;
};

class CGDisplayContext : private CGDisplayContextHost, public player::CpuDisplayContext {
public:
    // surface: where frames are shown (not owned).
    CGDisplayContext(player::CorePlayer* player, const player::ViewSize& size,
                     hostuikit::PresentationSurface* surface);

    // Shows the front surface; false when nothing could be shown.
    bool presentFrame();
    uint64_t framesPresented() const { return presented_; }

private:
    player::CorePlayer* player_;
    hostuikit::PresentationSurface* surface_;
    uint64_t presented_ = 0;
};

} // namespace ctshell
