#include "player/core/ViewDisplayContext.h"

#include <cmath>

#include "player/core/CorePlayer.h"
#include "player/core/View.h"

namespace player {

bool ViewDisplayContext::needsResize(int32_t width, int32_t height) const {
    if (stateBytes[0]) return true;
    const ViewSize surface = currentSurface();
    return surface.width != width || surface.height != height;
}

int32_t ViewDisplayContext::fitViewport(SRECT& content, SRECT& stage, SRECT* bars, ViewSize* hostSize) const {
    const CorePlayer* player = view_ ? view_->player() : nullptr;
    if (!player || !view_->isFullScreen()) {
        const ViewSize surface = currentSurface();
        content = stage = SRECT{0, surface.width, 0, surface.height};
        if (hostSize) *hostSize = surface;
        return 0;
    }
    ViewSize host;
    player->views().platformViews().hostPixelSize(host.width, host.height);
    if (hostSize) *hostSize = host;
    const int32_t w = host.width, h = host.height;
    // The stage view rectangle, in pixels.
    const SRECT& stageRect = player->views().stageViewRect();
    const int64_t sw = stageRect.isEmpty() ? 0 : int64_t(stageRect.xmax) - stageRect.xmin;
    const int64_t sh = stageRect.isEmpty() ? 0 : int64_t(stageRect.ymax) - stageRect.ymin;
    // An empty stage, or one without area, fills the host.
    if (sw <= 0 || sh <= 0) {
        content = stage = SRECT{0, w, 0, h};
        return 0;
    }
    stage = SRECT{0, int32_t(sw), 0, int32_t(sh)};
    const float scaleX = float(w) / float(sw), scaleY = float(h) / float(sh);
    const bool wide = scaleX >= scaleY;
    SRECT first, second;
    if (wide) {
        const int32_t width = int32_t(std::lround(float(sw) * scaleY));
        const int32_t left = (w - width) / 2;
        content = SRECT{left, left + width, 0, h};
        first = SRECT{0, content.xmin, 0, h};
        second = SRECT{content.xmax, w, 0, h};
    } else {
        const int32_t height = int32_t(std::lround(float(sh) * scaleX));
        const int32_t top = (h - height) / 2;
        content = SRECT{0, w, top, top + height};
        first = SRECT{0, w, 0, content.ymin};
        second = SRECT{0, w, content.ymax, h};
    }
    int32_t count = 0;
    for (const SRECT& bar : {first, second}) {
        if (bar.xmax <= bar.xmin || bar.ymax <= bar.ymin) continue;
        if (bars) bars[count] = bar;
        ++count;
    }
    return count;
}

bool ViewDisplayContext::colorSpaceCode(int32_t kind, int32_t& code) {
    if (kind >= 0 && kind <= 7) {
        code = kind / 2 + 16 * (kind % 2);
        return true;
    }
    if (kind == 8) {
        code = 6;
        return true;
    }
    return false;
}

int32_t ViewDisplayContext::videoColorSpaceCode(int32_t space, bool fullRange) {
    if (space < 0 || space > 3) return 5;
    return space + (fullRange ? 16 : 0);
}

void ViewDisplayContext::setSecondaryTarget(IGPUCompositing* compositing, int32_t value, const SRECT* rect) {
    secondary_.compositing = compositing;
    secondary_.value = value;
    if (rect) {
        secondary_.rect = *rect;
        secondary_.hasRect = 1;
    } else {
        secondary_.hasRect = 0;
    }
}

} // namespace player
