// The separable box blur every blurring filter uses: a sliding window with
// fractional end weights over each row, run once per quality pass, each
// pass rounding to bytes and the last writing its rows as columns, so that
// a second call over the transposed image blurs the other way and restores
// the orientation. Rows of premultiplied 32-bit pixels and of 8-bit masks;
// the whole-image blur; and the blur filter record.
#pragma once

#include <cstdint>

#include "player/geometry/SPOINT.h"
#include "player/render/soft/filters/BitmapFilterCore.h"

namespace player {

struct BoxBlurKernel {
    uint32_t half = 0;
    uint32_t span = 0;
    uint32_t totalShift = 0;
    uint32_t recipInt = 0;
    uint32_t recipFrac = 0;
    uint32_t recip24 = 0;
    uint32_t primeWeight = 0;
    uint32_t scaleShift = 0;
    uint32_t edgeWeight = 0;
    uint32_t innerWeight = 0;
    uint32_t edgeShift = 0;
    uint32_t innerShift = 0;
    uint32_t middleCount = 0;

    // The weight of one full pixel and the window's total weight.
    uint32_t fullWeight() const { return 1u << scaleShift; }
    uint32_t total() const { return fullWeight() * (2 * (half - 1) + 1) + 2 * edgeWeight; }
};

// The kernel for rows of n pixels at radius r; false when r is too small to
// blur (the caller copies).
bool makeBoxBlurKernel(int32_t n, BoxBlurKernel& kernel, double r);

// Blurs rows of n premultiplied pixels (passes times) and writes row i of
// the result as column i of dst. Strides in bytes, either sign. False when
// the work rows cannot be had.
bool blurRowsTransposed(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int32_t n,
                        int32_t rows, int32_t passes, double r);
// The same for rows of 8-bit values.
bool blurMaskRowsTransposed(double r, const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride,
                            int32_t n, int32_t rows, int32_t passes);

class BlurFilterCore;

// Blurs sourceRect of source into destination at destPoint with the
// filter's amounts and quality. False when nothing could be done for lack
// of memory or a surface.
bool blurImage(const BlurFilterCore& filter, BitmapSurface* source, const SRECT& sourceRect,
               BitmapSurface* destination, SPOINT destPoint, const FilterScale& scale);

class BlurFilterCore : public BitmapFilterCore {
public:
    BlurFilterCore() : BitmapFilterCore(kFilterBlur) {}
    ~BlurFilterCore() override;

    int32_t filterType() const override { return kFilterBlur; }
    void generateRect(const SRECT& boundsRect, const SRECT& inRect, SRECT& outRect, int32_t multiplier,
                      const FilterScale& scale) const override;
    int32_t apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                  const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) override;
    int32_t applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                      const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale,
                      BitmapSurface* extraSurface, const SRECT& extraRect) override;
    const char* className() const override { return "vantel.filters.BlurFilter"; }
    BitmapFilterCore* clone() const override;
    void copySettingsFrom(const BitmapFilterCore& from) override;
    bool equals(const BitmapFilterCore& other) const override;

    double blurX = 4;
    double blurY = 4;
    int32_t quality = 1;
};

} // namespace player
