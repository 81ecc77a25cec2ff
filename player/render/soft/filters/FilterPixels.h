// Small pieces shared by the per-pixel filters: rectangle arithmetic on
// half-open pixel rectangles, row addresses of locked 32-bit surfaces, and
// the clamp of a channel value to a byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "player/geometry/SRECT.h"
#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

// The shift of a channel code's byte in an ARGB word (1 red, 2 green, 4
// blue, 8 alpha), or −1 for a code that selects no channel.
inline int32_t channelShift(int32_t code) {
    switch (code) {
    case 1:
        return 16;
    case 2:
        return 8;
    case 4:
        return 0;
    case 8:
        return 24;
    default:
        return -1;
    }
}

inline bool filterRectHasArea(const SRECT& r) {
    return !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin;
}

// The overlap, or the empty rectangle.
inline SRECT filterRectOverlap(const SRECT& a, const SRECT& b) {
    if (!filterRectHasArea(a) || !filterRectHasArea(b)) return SRECT{};
    const SRECT out{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
                    std::min(a.ymax, b.ymax)};
    return filterRectHasArea(out) ? out : SRECT{};
}

inline SRECT filterRectMoved(const SRECT& r, int32_t dx, int32_t dy) {
    return SRECT{r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

inline SRECT filterSurfaceRect(const BitmapSurface& s) {
    return SRECT{0, s.width(), 0, s.height()};
}

// Row access to a locked 32-bit surface, bottom-up or not.
struct FilterRows {
    uint8_t* base = nullptr;
    int64_t stride = 0;
    int32_t width = 0, height = 0;

    // False without pixels.
    bool attach(BitmapSurface& surface) {
        width = surface.width();
        height = surface.height();
        base = surface.pixelAddress(0, 0, stride);
        return base != nullptr;
    }
    uint32_t* row(int32_t y) const { return reinterpret_cast<uint32_t*>(base + stride * y); }
    uint32_t at(int32_t x, int32_t y) const {
        uint32_t v;
        std::memcpy(&v, base + stride * y + int64_t(x) * 4, 4);
        return v;
    }
};

inline uint32_t filterClampByte(int64_t v) {
    return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace player

#include "player/render/soft/RenderHost.h"

namespace player {

// The player that made a surface, when it was one.
inline RenderHost* filterHostOf(BitmapSurface& s) {
    return dynamic_cast<RenderHost*>(s.owner());
}

} // namespace player
