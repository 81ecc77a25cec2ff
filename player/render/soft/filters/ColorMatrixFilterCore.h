// The colour matrix filter: each pixel's four channels mixed through a
// 4 × 5 matrix (rows red, green, blue, alpha; columns the four multipliers
// and an offset). prepare picks one of three paths: a scale of alpha alone,
// 11-bit fixed point while the sums stay small, and double precision.
#pragma once

#include <cstdint>

#include "player/render/soft/filters/BitmapFilterCore.h"

namespace player {

class ColorMatrixFilterCore : public BitmapFilterCore {
public:
    ColorMatrixFilterCore();
    ~ColorMatrixFilterCore() override;

    int32_t filterType() const override { return kFilterColorMatrix; }
    void generateRect(const SRECT& boundsRect, const SRECT& inRect, SRECT& outRect, int32_t multiplier,
                      const FilterScale& scale) const override;
    int32_t apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                  const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) override;
    int32_t applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                      const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale,
                      BitmapSurface* extraSurface, const SRECT& extraRect) override;
    const char* className() const override { return "vantel.filters.ColorMatrixFilter"; }
    BitmapFilterCore* clone() const override;
    void copySettingsFrom(const BitmapFilterCore& from) override;
    bool equals(const BitmapFilterCore& other) const override;

    // Classifies m; after every change of it.
    void prepare();

    float m[20] = {};
    uint8_t fixedValid = 0;
    uint8_t alphaOnly = 0;
    int32_t fixed[20] = {};
    // For tests: background bands asked for whatever the size (1 to 15).
    int32_t forcedBands = 0;
};

} // namespace player
