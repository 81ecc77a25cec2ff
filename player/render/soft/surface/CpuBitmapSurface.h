// A surface whose pixels live on the heap, rows aligned to 16 bytes: the
// kind tests, bitmap data and the shell's software presentation use.
#pragma once

#include "player/render/soft/surface/BitmapSurface.h"

namespace player {

class CpuBitmapSurface : public BitmapSurface {
public:
    // Rows of width × bytes per pixel rounded up to 16 bytes. A non-positive
    // size or a failed allocation leaves the surface without pixels, so every
    // lock of it fails. bottomUp stores row 0 last in memory.
    CpuBitmapSurface(SurfaceOwner* owner, int32_t width, int32_t height, int32_t format,
                     bool bottomUp = false);
    ~CpuBitmapSurface() override;

    bool hasPixels() const override { return storedPixels() != nullptr; }
    bool isBottomUp() const override { return bottomUp_; }
    // The first byte of storage row row (for tests and the presenter; no lock).
    uint8_t* storageRow(int32_t row) const { return storedPixels() + rowBytes() * int64_t(row); }
    // Exchanges the pixel storage with other, a surface of the same size,
    // format and row order (a swap chain's flip); false, with nothing
    // changed, when they differ or either is locked.
    bool swapPixelsWith(CpuBitmapSurface& other);

private:
    bool bottomUp_;
};

} // namespace player
