#include "shell/view/CGDisplayContext.h"

#include <algorithm>
#include <cstring>

#include "host/uikit/PresentationSurface.h"
#include "player/core/PlayerTelemetry.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"
#include "player/telemetry/TelemetrySpan.h"

namespace ctshell {

CGDisplayContext::CGDisplayContext(player::CorePlayer* player, const player::ViewSize& size,
                                   hostuikit::PresentationSurface* surface)
    : CGDisplayContextHost(player), CpuDisplayContext(&renderHost, size), player_(player), surface_(surface) {
}

void CGDisplayContext::presentRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const player::ViewSize area = size();
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(x) + width, area.width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(y) + height, area.height));
    if (x1 <= x0 || y1 <= y0) return;
    if (endRow_ <= firstRow_) {
        firstRow_ = y0;
        endRow_ = y1;
    } else {
        firstRow_ = std::min(firstRow_, y0);
        endRow_ = std::max(endRow_, y1);
    }
}

bool CGDisplayContext::presentFrame() {
    auto* back = static_cast<player::CpuBitmapSurface*>(pixelSurface());
    if (!surface_ || !back || !back->hasPixels() || endRow_ <= firstRow_) return false;
    player::TelemetrySpan span(player::telemetryOf(player_), ".rend.screen");
    const player::ViewSize area = size();
    const int32_t first = firstRow_, end = endRow_;
    firstRow_ = endRow_ = 0;
    if (overlay_ && overlayShown_ && overlayShown_()) {
        if (composed_.width() != area.width || composed_.height() != area.height)
            composed_ = hostcg::BitmapContext(area.width, area.height);
        for (int32_t row = 0; row < area.height; ++row)
            std::memcpy(composed_.data() + size_t(row) * size_t(area.width), back->storageRow(row),
                        size_t(area.width) * 4);
        if (overlay_(composed_)) {
            if (!surface_->present(composed_.data(), area.width, area.height, composed_.stride()))
                return false;
            ++presented_;
            return true;
        }
    }
    if (!surface_->presentRows(reinterpret_cast<const uint32_t*>(back->storageRow(0)), area.width,
                               area.height, size_t(back->rowBytes()), first, end))
        return false;
    ++presented_;
    return true;
}

} // namespace ctshell
