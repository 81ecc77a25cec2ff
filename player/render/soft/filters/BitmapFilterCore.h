// The core record of one bitmap filter: its kind, its place in a display
// object's filter chain, its GPU-side object, and the virtual operations
// every kind implements (output rectangle, apply over surfaces, the pixel
// work of one band, copy, compare, script object). Also the blur extent
// rule shared by the blurring kinds and the banded driver that runs a
// kind's rows on background threads.
#pragma once

#include <cstdint>

#include "player/geometry/SRECT.h"
#include "player/render/soft/filters/GPUResource.h"

namespace qvmplus {
class ScriptObject;
}

namespace player {

class BitmapFilterCore;
class BitmapSurface;
class RenderHost;

// Type ids, as content files and filterType give them.
constexpr int32_t kFilterDropShadow = 0;
constexpr int32_t kFilterBlur = 1;
constexpr int32_t kFilterGlow = 2;
constexpr int32_t kFilterBevel = 3;
constexpr int32_t kFilterGradientGlow = 4;
constexpr int32_t kFilterConvolution = 5;
constexpr int32_t kFilterColorMatrix = 6;
constexpr int32_t kFilterGradientBevel = 7;
constexpr int32_t kFilterDisplacementMap = 8;
constexpr int32_t kFilterShader = 10;

// The GPU renderer's object for a filter, owned by the record.
class GpuFilter {
public:
    virtual ~GpuFilter() = default;
};

// What the GPU compositing context offers a filter: it makes the filter's
// GPU object and names the resource list a lost context releases.
class GpuFilterFactory {
public:
    virtual GpuFilter* createGpuFilter(const BitmapFilterCore& filter) = 0;
    virtual GPUResourceOwner* resourceOwner() = 0;

protected:
    virtual ~GpuFilterFactory() = default;
};

// The display API's maker of script filter objects: a new object of the
// record's class holding the given copy (it takes ownership).
class FilterScriptFactory {
public:
    virtual qvmplus::ScriptObject* makeFilterObject(BitmapFilterCore* copy) = 0;

protected:
    virtual ~FilterScriptFactory() = default;
};

// Blur amounts, distances and map scales are multiplied by this pair.
struct FilterScale {
    double x = 1, y = 1;
};

class BitmapFilterCore : public GPUResource {
public:
    ~BitmapFilterCore() override;

    // Deletes the GPU object and leaves the owner's list; answers 0.
    int32_t releaseGpuResources();
    int32_t release() final { return releaseGpuResources(); }
    bool restore() override { return false; }
    int64_t gpuBytes() const override { return 0; }

    virtual int32_t filterType() const = 0;
    // The output rectangle of inRect; boundsRect is the whole source image,
    // multiplier scales every pixel growth.
    virtual void generateRect(const SRECT& boundsRect, const SRECT& inRect, SRECT& outRect,
                              int32_t multiplier, const FilterScale& scale) const = 0;
    // 1 on success, 0 on failure.
    virtual int32_t apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                          const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) = 0;
    // One band of apply, both surfaces locked.
    virtual int32_t applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                              const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale,
                              BitmapSurface* extraSurface, const SRECT& extraRect) = 0;
    virtual const char* className() const = 0;
    // A new record of the same kind and values, in no list and no chain.
    virtual BitmapFilterCore* clone() const = 0;
    // Takes the settings of from, a record of the same kind (a record of
    // another kind changes nothing).
    virtual void copySettingsFrom(const BitmapFilterCore& from) = 0;
    // Null without a factory.
    qvmplus::ScriptObject* toScriptObject(FilterScriptFactory* factory) const;
    virtual bool equals(const BitmapFilterCore& other) const = 0;

    // The GPU object, made on first use (added to the context's resource
    // list when it names one).
    GpuFilter* getGpuFilter(GpuFilterFactory* factory);
    GpuFilter* gpuFilter() const { return gpuFilter_; }

    // The neighbours in a display object's filter chain.
    BitmapFilterCore* next = nullptr;
    BitmapFilterCore* prev = nullptr;

    // The kind word of a live record; cleared when it is destroyed.
    int32_t kindWord() const { return kindWord_; }

protected:
    explicit BitmapFilterCore(int32_t kindWord) : kindWord_(kindWord) {}

private:
    GpuFilter* gpuFilter_ = nullptr;
    int32_t kindWord_;
};

// A blur amount as the passes read it: a NaN a script stored counts as 0.
inline double blurPassAmount(double amount) {
    return amount == amount ? amount : 0.0;
}

// The pass factor of a blur quality: the table for 0 to 10, quality / 2
// above.
float blurQualityFactor(int32_t quality);
// The pixel extent of blur amount b at scale s.
int32_t blurExtent(double amount, double scale, int32_t quality);
// The half extent the shadow kinds grow by.
int32_t blurHalfExtent(double amount, double scale, int32_t quality);

// One band of a filter (job kind 2).
struct FilterBandJob {
    BitmapFilterCore* filter = nullptr;
    BitmapSurface* source = nullptr;
    SRECT sourceRect;
    BitmapSurface* destination = nullptr;
    SRECT destRect;
    SRECT boundsRect;
    const FilterScale* scale = nullptr;
    BitmapSurface* extraSurface = nullptr;
    SRECT extraRect;
    // Set by the band: the result of its applyRows.
    int32_t result = 1;
};

// Band threads for a filter: forced (1 to 15, for tests) or by the player
// and the area.
struct FilterBands {
    RenderHost* player = nullptr;
    int32_t forcedBands = 0;
    // Bands only above this many destination pixels (0: any area).
    int64_t minimumArea = 4000;
};

// Runs applyRows over destRect (and the matching rows of sourceRect) in
// bands: threads take the first bands, the caller the last, which ends at
// the bottom. extraRect advances with the bands when advanceExtra is set.
// The answer is 1 when every band succeeded. bandsUsed, when given,
// receives the number of bands run.
int32_t runFilterBands(BitmapFilterCore& filter, BitmapSurface* source, const SRECT& sourceRect,
                       BitmapSurface* destination, const SRECT& destRect, const SRECT& boundsRect,
                       const FilterScale& scale, BitmapSurface* extraSurface, const SRECT& extraRect,
                       bool advanceExtra, const FilterBands& bands, int32_t* bandsUsed = nullptr);

} // namespace player
