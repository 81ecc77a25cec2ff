// The drop shadow, glow, bevel and gradient glow and bevel filters: an
// 8-bit mask from the object's alpha, blurred with the box blur, sampled at
// a sub-pixel offset (two opposite offsets for the two-sided kinds), turned
// into a colour or a gradient ramp entry and composited with the object by
// the inner, knockout, hide-object and on-top settings.
#pragma once

#include <cstdint>

#include "player/render/soft/filters/BitmapFilterCore.h"
#include "player/render/soft/raster/GradientFillData.h"

namespace player {

// The mask offset in 1/256 pixel: whole pixels and fractions.
struct ShadowOffset {
    int32_t ix = 0, iy = 0, fx = 0, fy = 0;
    // The biased offsets before the split.
    int64_t X = 65536, Y = 65536;
};
ShadowOffset shadowOffset(double distance, double angle, const FilterScale& scale);

// Copies the alpha of rect of a 32-bit transparent surface into mask (XOR
// 0xFF when invert is set); nothing without pixels or a lock.
void extractAlphaMask(BitmapSurface& surface, uint8_t* mask, const SRECT& rect, int64_t maskStride,
                      bool invert);

class ShadowFilterCore : public BitmapFilterCore {
public:
    ~ShadowFilterCore() override;

    void generateRect(const SRECT& boundsRect, const SRECT& inRect, SRECT& outRect, int32_t multiplier,
                      const FilterScale& scale) const override;
    int32_t apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                  const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) override;
    int32_t applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                      const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale,
                      BitmapSurface* extraSurface, const SRECT& extraRect) override;
    void copySettingsFrom(const BitmapFilterCore& from) override;
    bool equals(const BitmapFilterCore& other) const override;

    uint32_t color = 0xFF000000;
    uint32_t color2 = 0xFF000000;
    double blurX = 4, blurY = 4;
    int32_t quality = 1;
    int32_t strength = 256;
    double angle = 0.785398163;
    double distance = 4;
    uint8_t inner = 0, knockout = 0, compositeSource = 1, bevel = 0, onTop = 0;
    // For tests: background bands asked for whatever the size (1 to 15).
    int32_t forcedBands = 0;

protected:
    explicit ShadowFilterCore(int32_t kindWord) : BitmapFilterCore(kindWord) {}
    // The ramp entry of t (gradient kinds), or null for a colour kind.
    virtual const uint32_t* rampOf() const { return nullptr; }
    // Drop shadows and glows invert the mask of inner effects.
    bool invertsMask() const {
        const int32_t t = filterType();
        return t == kFilterDropShadow || t == kFilterGlow;
    }
};

class DropShadowFilterCore : public ShadowFilterCore {
public:
    DropShadowFilterCore() : ShadowFilterCore(kFilterDropShadow) {}
    int32_t filterType() const override { return kFilterDropShadow; }
    const char* className() const override { return "vantel.filters.DropShadowFilter"; }
    BitmapFilterCore* clone() const override;
};

class GlowFilterCore : public ShadowFilterCore {
public:
    GlowFilterCore();
    int32_t filterType() const override { return kFilterGlow; }
    const char* className() const override { return "vantel.filters.GlowFilter"; }
    BitmapFilterCore* clone() const override;
};

class BevelFilterCore : public ShadowFilterCore {
public:
    BevelFilterCore();
    int32_t filterType() const override { return kFilterBevel; }
    const char* className() const override { return "vantel.filters.BevelFilter"; }
    BitmapFilterCore* clone() const override;
};

class GradientFilterCore : public ShadowFilterCore {
public:
    // bevelKind: a gradient bevel (type 7), else a gradient glow (type 4).
    explicit GradientFilterCore(bool bevelKind);
    int32_t filterType() const override { return bevel ? kFilterGradientBevel : kFilterGradientGlow; }
    const char* className() const override;
    BitmapFilterCore* clone() const override;
    void copySettingsFrom(const BitmapFilterCore& from) override;
    bool equals(const BitmapFilterCore& other) const override;
    // Rebuilds the ramp from the gradient; after every change of it.
    void rebuildRamp();

    GradientRecord gradient;
    uint32_t ramp[257] = {};

protected:
    const uint32_t* rampOf() const override { return ramp; }
};

} // namespace player
