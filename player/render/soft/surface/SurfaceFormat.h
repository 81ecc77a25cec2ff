// Destination formats of the software renderer and their pixel sizes.
#pragma once

#include <cstdint>

namespace player {

enum SurfaceFormat : int32_t {
    kSurface1555 = 0,     // 16-bit x1r5g5b5, optionally dithered on store
    kSurfaceOpaque32 = 1, // 32-bit ARGB whose alpha may be read as opaque
    kSurfaceArgb32 = 2,   // 32-bit premultiplied ARGB
};

// Bits per pixel of a destination format: 16 for 0, 32 for 1 and 2.
inline int32_t surfaceFormatBits(int32_t format) {
    return format == kSurface1555 ? 16 : 32;
}

} // namespace player
