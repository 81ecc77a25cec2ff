// The displacement map filter: every pixel is read from a position moved
// by amounts taken from two channels of a map bitmap, sampled bilinearly in
// 1/256 pixel, with four rules for positions outside the image (wrap,
// clamp, ignore, a fill colour).
#pragma once

#include <cstdint>

#include "player/render/soft/filters/BitmapFilterCore.h"

namespace player {

class BitmapDataCore;

constexpr int32_t kDisplaceWrap = 0;
constexpr int32_t kDisplaceClamp = 1;
constexpr int32_t kDisplaceIgnore = 2;
constexpr int32_t kDisplaceColor = 3;

class DisplacementMapFilterCore : public BitmapFilterCore {
public:
    DisplacementMapFilterCore() : BitmapFilterCore(kFilterDisplacementMap) {}
    ~DisplacementMapFilterCore() override;
    DisplacementMapFilterCore(const DisplacementMapFilterCore&) = delete;
    DisplacementMapFilterCore& operator=(const DisplacementMapFilterCore&) = delete;

    int32_t filterType() const override { return kFilterDisplacementMap; }
    void generateRect(const SRECT& boundsRect, const SRECT& inRect, SRECT& outRect, int32_t multiplier,
                      const FilterScale& scale) const override;
    int32_t apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                  const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) override;
    // extraSurface is the map surface, extraRect the band's map rectangle.
    int32_t applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                      const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale,
                      BitmapSurface* extraSurface, const SRECT& extraRect) override;
    const char* className() const override { return "vantel.filters.DisplacementMapFilter"; }
    BitmapFilterCore* clone() const override;
    void copySettingsFrom(const BitmapFilterCore& from) override;
    bool equals(const BitmapFilterCore& other) const override;

    // The largest |channel − 128| of each selected channel over the map.
    void scanMapRange() const;
    // Takes a reference to map (null clears) and drops the old one; the
    // range is scanned again.
    void setMapBitmap(BitmapDataCore* map);
    BitmapDataCore* mapBitmap() const { return mapBitmap_; }
    // The script setters of the components call this too.
    void invalidateMapRange() { mapRangeValid = 0; }
    // "wrap", "clamp", "ignore", "color" or "unknown".
    const char* modeName() const;

    int32_t mapPointX = 0, mapPointY = 0;
    int32_t componentX = 0, componentY = 0;
    float scaleX = 0, scaleY = 0;
    int32_t mode = kDisplaceWrap;
    uint32_t color = 0;
    // Derived: color premultiplied, set by apply; the map ranges.
    uint32_t fillColor = 0;
    mutable int32_t mapRangeX = 0, mapRangeY = 0;
    mutable uint8_t mapRangeValid = 0;

private:
    BitmapDataCore* mapBitmap_ = nullptr;
};

} // namespace player
