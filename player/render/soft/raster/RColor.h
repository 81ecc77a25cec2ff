// The fill record of the software rasterizer: a fill's kind and kind data,
// the three painters bound for a raster context, the one-pixel colour cache
// and the links of the scan converter and the render bands.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/raster/GradientFillData.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RasterContext;
class SBitmapCore;
struct BitmapFillData;
struct ProjectiveFillData;
struct LayerRecord;
struct RunStack;
class RColor;
class BlendShader;

using PaintRunFunction = void (*)(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque);
using BuildRowFunction = void (*)(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
using PixelAtFunction = void (*)(RColor* fill, int32_t x);
// Composes the fill, source-over, straight onto x1 − x0 stored 32-bit
// pixels (row[0] is x0), with the arithmetic of its buildRow.
using ComposeRow32Function = void (*)(RColor* fill, int32_t x0, int32_t x1, uint32_t* row);

// What a fill kind whose painters live elsewhere registers: its kind data,
// its preparation for a raster context (false: the source is unusable, the
// fill turns into a transparent solid), the release of what preparation
// took, the private kind data of a band's copy (from the band's scratch
// memory; without it the copy shares the data) and what a kind does when its
// fill is added with a shape. Unregistered kinds keep no data and paint
// nothing.
struct RColorKindOps {
    void* (*createData)() = nullptr;
    void (*destroyData)(void* data) = nullptr;
    bool (*setup)(RColor& fill, RasterContext& raster) = nullptr;
    void (*release)(RColor& fill) = nullptr;
    void* (*bandData)(const RColor& fill, RasterContext& band) = nullptr;
    void (*added)(RColor& fill) = nullptr;
};

class RColor {
public:
    enum Kind : uint8_t {
        kSolid = 0,
        kBitmap = 1,
        kGradient = 2,
        kGlyphRun = 3,
        kGlyphMask = 4,
        kMask = 5,
        kProjective = 6,
        kShader = 7,
        kClear = 8,
    };
    static constexpr uint8_t kSetUp = 0x80;
    static constexpr uint32_t kNoPixel = 0x80008000;
    static constexpr int32_t kBandSlots = 15;
    // Indexes of the bounds pair.
    static constexpr int32_t kFillBounds = 0;
    static constexpr int32_t kStrokeBounds = 1;

    // Band slots (one per render band) unless noBandSlots.
    explicit RColor(bool noBandSlots = false);
    virtual ~RColor();
    RColor(const RColor&) = delete;
    RColor& operator=(const RColor&) = delete;

    // The fill as seen by a raster context: itself for a main context, the
    // band's copy for a band context; null when the band has no memory left
    // for the copy.
    virtual RColor* forBand(RasterContext* context);

    // Installs the preparation of a kind (1, 2, 3, 4, 6 or 7).
    static void registerKind(uint8_t kind, const RColorKindOps* ops);

    void setType(uint8_t newKind);
    void freeKindData();
    void setSolid(const ColorTransform* transform, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void setGradient(const ColorTransform* transform, bool linear, uint8_t spreadInterp, int32_t focal,
                     const MATRIX& matrix, const GradientRecord& record);
    void setShader(const ColorTransform* transform, const MATRIX& matrix, ShaderExecution* shader);
    // A bitmap fill of bitmap (not owned; style bit 0 clamp, bit 1 hard
    // edges) with its bitmap-to-device matrix and the device-to-bitmap
    // inverse the painters map through. Translucent when the bitmap has
    // alpha or the transform lowers alpha.
    void setBitmap(const ColorTransform* transform, SBitmapCore* bitmap, uint8_t style,
                   const MATRIX& fillMatrix, const MATRIX& inverse);
    // The bounds pair, both empty when first made.
    SRECT* ensureBounds();
    // Forgets the band copies; with bit 0 of walk also along the clipper chain.
    void clearBandCopies(int32_t walk);
    void setup(RasterContext* context);
    void releasePaint();
    // Makes a fill already set up as a solid for context the opaque colour
    // given, keeping its span (the background every paint resets); false,
    // changing nothing, for any other fill, which is released and set up
    // again instead.
    bool resetSetUpSolid(RasterContext* context, uint8_t red, uint8_t green, uint8_t blue);
    // The kind's step when the raster context adds the fill with a shape.
    void addedToShape();

    GradientFillData* gradient() const {
        return kind == kGradient ? static_cast<GradientFillData*>(data) : nullptr;
    }
    // A projective bitmap fill of bitmap; its creator then fills the
    // projection, the limits and the offsets.
    void setProjective(const ColorTransform* transform, SBitmapCore* bitmap, uint8_t style);
    ProjectiveFillData* projectiveData() const {
        return kind == kProjective ? static_cast<ProjectiveFillData*>(data) : nullptr;
    }
    BitmapFillData* bitmapData() const {
        return kind == kBitmap ? static_cast<BitmapFillData*>(data) : nullptr;
    }
    ShaderFillData* shaderData() const {
        return kind == kShader ? static_cast<ShaderFillData*>(data) : nullptr;
    }
    bool isSetUp() const { return state & kSetUp; }
    // The clipper chain's end marker.
    static RColor* chainEnd() { return reinterpret_cast<RColor*>(uintptr_t(1)); }
    static bool isFill(const RColor* clipper) { return uintptr_t(clipper) > 1; }

    uint32_t cacheKey = 0;
    uint32_t orderKey = 0;
    // Where the fill goes on the raster context's fill stack: the order key,
    // then the order in which fills were added, so that of two fills with
    // one key (shapes of one group) the later one is above.
    uint64_t stackKey = 0;
    WidePixel color{0, 0, 0, 0};
    RasterContext* raster = nullptr;
    RColor* stackNext = nullptr;
    RColor* stackPrev = nullptr;
    RColor* stackHint = nullptr;
    RColor* next = nullptr;
    RColor* clipper = nullptr;
    uint8_t blend = 0;
    uint8_t kind = kSolid;
    uint8_t state = 0;
    // The fill's inside state along the row being scanned: the sum of the
    // crossed edges' directions under the nonzero rule, else 0 or 1. Wide
    // enough that no count of edges stacked over one point wraps to zero.
    int32_t winding = 0;
    // The shader a shader blend composes with (none for the other kinds).
    BlendShader* blendParam = nullptr;
    // The run stack of this fill alone, while the raster's stack generation
    // is aloneGeneration (zero: none kept).
    RunStack* aloneStack = nullptr;
    uint64_t aloneGeneration = 0;
    PaintRunFunction paintRun;
    BuildRowFunction buildRow;
    PixelAtFunction pixelAt;
    // Set by kinds that can skip the wide row over 32-bit targets; used only
    // while the fill composes plainly (a plain blend kind, no groups).
    ComposeRow32Function composeRow32 = nullptr;
    SRECT* bounds = nullptr;
    LayerRecord* layers = nullptr;
    RColor** bandCopies = nullptr;
    uint8_t savedKind = 0;
    void* data = nullptr;

private:
    void installDefaultPainters();
    void setupKind(RasterContext& context);
};

// A solid fill's paintRun: its colour over x0..x1 of its raster's row.
void solidPaintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque);

// Source-over of one colour onto n wide pixels.
void blendConstantOver(const WidePixel& color, WidePixel* row, int32_t n);

} // namespace player
