#include "platform/ios/view/CGDisplayContext.h"

#include "platform/host/uikit/PresentationSurface.h"
#include "player/core/CorePlayer.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/telemetry/TelemetrySpan.h"

namespace ctshell {

CGDisplayContext::CGDisplayContext(player::CorePlayer* player, const player::ViewSize& size,
                                   hostuikit::PresentationSurface* surface)
    : CGDisplayContextHost(player), CpuDisplayContext(&renderHost, size), player_(player), surface_(surface) {
}

bool CGDisplayContext::presentFrame() {
    player::CpuBitmapSurface* front = frontSurface();
    if (!surface_ || !front || !front->hasPixels()) return false;
    player::TelemetrySpan span(player_ ? player_->telemetry() : nullptr, ".rend.screen");
    const player::ViewSize area = size();
    if (!surface_->present(reinterpret_cast<const uint32_t*>(front->storageRow(0)), area.width, area.height,
                           size_t(front->rowBytes())))
        return false;
    ++presented_;
    return true;
}

} // namespace ctshell
