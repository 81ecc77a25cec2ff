#include "shell/player/CTVideoView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ctshell {

bool CTVideoView::drawInto(uint8_t* pixels, int32_t width, int32_t height, size_t stride,
                           hostuikit::Point origin, double scale) {
    hostav::LayerPicture picture;
    if (isHidden() || !pixels || !layer_.currentPicture(picture) || picture.width <= 0 || picture.height <= 0)
        return false;
    const hostuikit::Rect f = frame();
    const double left = (f.origin.x - origin.x) * scale, top = (f.origin.y - origin.y) * scale;
    const double w = f.size.width * scale, h = f.size.height * scale;
    if (!(w > 0) || !(h > 0)) return false;
    const int32_t x0 = std::max(0, int32_t(std::floor(left))),
                  x1 = std::min(width, int32_t(std::ceil(left + w)));
    const int32_t y0 = std::max(0, int32_t(std::floor(top))),
                  y1 = std::min(height, int32_t(std::ceil(top + h)));
    // Nearest picture pixel of each device pixel's centre.
    for (int32_t y = y0; y < y1; ++y) {
        const double v = (y + 0.5 - top) / h;
        if (v < 0 || v >= 1) continue;
        const int32_t sy = std::min(picture.height - 1, int32_t(v * picture.height));
        const uint8_t* row = picture.pixels + size_t(sy) * picture.stride;
        uint8_t* d = pixels + size_t(y) * stride;
        for (int32_t x = x0; x < x1; ++x) {
            const double u = (x + 0.5 - left) / w;
            if (u < 0 || u >= 1) continue;
            const int32_t sx = std::min(picture.width - 1, int32_t(u * picture.width));
            std::memcpy(d + size_t(x) * 4, row + size_t(sx) * 4, 4);
            d[size_t(x) * 4 + 3] = 255;
        }
    }
    return true;
}

} // namespace ctshell
