// The software display context of the stage view: the view paints into its
// back surface as the headless context's does, and each frame's painted
// rows are committed from there straight to a presentation surface (the
// application's window, or its memory surface headless).
#pragma once

#include <cstdint>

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
    // player: the player the surfaces are made for, whose telemetry times
    // the presents. surface: where frames are shown (not owned).
    CGDisplayContext(player::CorePlayer* player, const player::ViewSize& size,
                     hostuikit::PresentationSurface* surface);

    // A painted rectangle: its rows go with the next frame.
    void presentRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Commits the rows painted since the last frame to the surface; false
    // when none were painted or the surface refused them.
    bool presentFrame();
    uint64_t framesPresented() const { return presented_; }

private:
    player::CorePlayer* player_;
    hostuikit::PresentationSurface* surface_;
    int32_t firstRow_ = 0, endRow_ = 0;
    uint64_t presented_ = 0;
};

} // namespace ctshell
