#include "player/3d/NullContext3D.h"

#include <cstdlib>
#include <cstring>

#include "player/render/soft/bitmap/SBitmapCore.h"

namespace player {

bool NullContext3D::drawToBitmap(SBitmapCore* surface) {
    if (!invalid_) return true;
    if (!surface) return false;
    surface->lockBits(1);
    uint8_t* bits = surface->bits();
    if (!bits) {
        surface->unlockBits();
        return false;
    }
    if (surface->format() == kBitmapArgb32) {
        // The same numbers as the C library's generator seeded with 0, from
        // a state of this call's own.
        char state[128];
        random_data data;
        std::memset(&data, 0, sizeof data);
        initstate_r(0, state, sizeof state, &data);
        for (int32_t y = 0; y < surface->height(); y++) {
            int32_t value = 0;
            random_r(&data, &value);
            const uint32_t pixel = uint32_t(value & 0xFF) << 8;
            auto* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(surface->rowBytes()));
            for (int32_t x = 0; x < surface->width(); x++) row[x] = pixel;
        }
    }
    surface->unlockBits();
    return true;
}

} // namespace player
