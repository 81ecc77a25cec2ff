// The software display context of the stage view: the view paints into its
// back surface as the headless context's does, and each frame's painted
// rows are committed from there straight to a presentation surface (the
// application's window, or its memory surface headless).
#pragma once

#include <cstdint>
#include <functional>

#include "host/coregraphics/BitmapContext.h"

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
    // What is shown over the stage (the native views): while shown says
    // there is some, it is drawn into a copy of the frame, which is then
    // presented whole.
    using Overlay = std::function<bool(hostcg::BitmapContext& frame)>;
    void setOverlay(std::function<bool()> shown, Overlay overlay) {
        overlayShown_ = std::move(shown);
        overlay_ = std::move(overlay);
    }

private:
    player::CorePlayer* player_;
    hostuikit::PresentationSurface* surface_;
    int32_t firstRow_ = 0, endRow_ = 0;
    uint64_t presented_ = 0;
    std::function<bool()> overlayShown_;
    Overlay overlay_;
    hostcg::BitmapContext composed_;
};

} // namespace ctshell
