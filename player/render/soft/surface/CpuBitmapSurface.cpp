#include "player/render/soft/surface/CpuBitmapSurface.h"

#include <cstdlib>
#include <cstring>

namespace player {

CpuBitmapSurface::CpuBitmapSurface(SurfaceOwner* owner, int32_t width, int32_t height, int32_t format,
                                   bool bottomUp)
    : BitmapSurface(owner, width, height, format, kCpuPixels), bottomUp_(bottomUp) {
    if (width <= 0 || height <= 0) return;
    const int64_t rowBytes = (int64_t(width) * bitsPerPixel() / 8 + 15) & ~int64_t(15);
    const int64_t size = rowBytes * int64_t(height);
    auto* pixels = static_cast<uint8_t*>(std::aligned_alloc(16, size_t(size)));
    if (!pixels) return;
    std::memset(pixels, 0, size_t(size));
    setPixels(pixels, rowBytes);
}

bool CpuBitmapSurface::swapPixelsWith(CpuBitmapSurface& other) {
    if (&other == this || width() != other.width() || height() != other.height() ||
        format() != other.format() || bottomUp_ != other.bottomUp_ || rowBytes() != other.rowBytes() ||
        lockCount() != 0 || other.lockCount() != 0)
        return false;
    uint8_t* mine = storedPixels();
    setPixels(other.storedPixels(), rowBytes());
    other.setPixels(mine, other.rowBytes());
    return true;
}

CpuBitmapSurface::~CpuBitmapSurface() {
    std::free(storedPixels());
}

} // namespace player
