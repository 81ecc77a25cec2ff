// The convolution filter: a matrix of weights over each pixel's
// neighbourhood, divided, biased and rounded to bytes, with the edge either
// repeated or replaced by a border colour and the source alpha optionally
// kept.
#pragma once

#include <cstdint>

#include "player/render/soft/filters/BitmapFilterCore.h"

namespace player {

class ConvolutionFilterCore : public BitmapFilterCore {
public:
    ConvolutionFilterCore() : BitmapFilterCore(kFilterConvolution) {}
    ~ConvolutionFilterCore() override;
    ConvolutionFilterCore(const ConvolutionFilterCore&) = delete;
    ConvolutionFilterCore& operator=(const ConvolutionFilterCore&) = delete;

    int32_t filterType() const override { return kFilterConvolution; }
    void generateRect(const SRECT& boundsRect, const SRECT& inRect, SRECT& outRect, int32_t multiplier,
                      const FilterScale& scale) const override;
    int32_t apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                  const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) override;
    int32_t applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                      const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale,
                      BitmapSurface* extraSurface, const SRECT& extraRect) override;
    const char* className() const override { return "vantel.filters.ConvolutionFilter"; }
    BitmapFilterCore* clone() const override;
    void copySettingsFrom(const BitmapFilterCore& from) override;
    bool equals(const BitmapFilterCore& other) const override;

    // Stores the size; a larger element count than the matrix holds grows
    // it, keeping the old elements and adding zeros. 2^30 elements or more
    // end the process as an object too large.
    void setMatrixSize(int32_t x, int32_t y);

    int32_t matrixX = 0;
    int32_t matrixY = 0;
    // Row-major, count elements; null when empty.
    float* matrix = nullptr;
    int32_t count = 0;
    float divisor = 1;
    float bias = 0;
    uint8_t preserveAlpha = 1;
    uint8_t clamp = 1;
    // ARGB, not premultiplied: what lies outside the image without clamp.
    uint32_t color = 0;
    // For tests: background bands asked for whatever the size (1 to 15).
    int32_t forcedBands = 0;
};

} // namespace player
