#include "player/render/soft/raster/RColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "player/render/soft/raster/BlockAllocator.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player {

namespace {

const RColorKindOps* gKindOps[9] = {};

void* createGradientData() {
    return new GradientFillData();
}
void destroyGradientData(void* data) {
    delete static_cast<GradientFillData*>(data);
}
void* createShaderData() {
    return new ShaderFillData();
}
void destroyShaderData(void* data) {
    delete static_cast<ShaderFillData*>(data);
}

void runNothing(RColor*, int32_t, int32_t, bool) {}
void rowNothing(RColor*, int32_t, int32_t, WidePixel*) {}
void pixelNothing(RColor*, int32_t) {}

// The destination pixel at x of the current row, cleared.
void clearDestinationPixel(RColor* fill, int32_t x) {
    const RasterContext* context = fill->raster;
    if (!context || !context->target.row) return;
    const int64_t at = int64_t(x) + context->target.xOffset;
    if (context->format == 0)
        reinterpret_cast<uint16_t*>(context->target.row)[at] = 0;
    else if (context->format == 1 || context->format == 2)
        reinterpret_cast<uint32_t*>(context->target.row)[at] = 0;
}

// The solid pixelAt: the colour cache already holds the colour; a record
// switched to clear clears the destination pixel instead.
void solidPixelAt(RColor* fill, int32_t x) {
    if (fill->kind == RColor::kClear) clearDestinationPixel(fill, x);
}

// A fill's copy for one render band, in the band's scratch memory: it
// answers itself for the band and is never destroyed (the scratch memory
// goes at the end of the paint).
class BandCopy final : public RColor {
public:
    BandCopy(const RColor& f, RasterContext* band) : RColor(true) {
        raster = band;
        cacheKey = kNoPixel;
        clipper = isFill(f.clipper) ? f.clipper->forBand(band) : f.clipper;
        const RColorKindOps* ops = f.kind < 9 ? gKindOps[f.kind] : nullptr;
        data = ops && ops->bandData ? ops->bandData(f, *band) : f.data;
        kind = f.kind;
        savedKind = f.savedKind;
        state = f.state;
        paintRun = f.paintRun;
        buildRow = f.buildRow;
        pixelAt = f.pixelAt;
        composeRow32 = f.composeRow32;
        orderKey = f.orderKey;
        stackKey = f.stackKey;
        bounds = f.bounds;
        // Only a solid's colour is fixed; other kinds compute theirs per pixel
        // (the main thread may be writing the original's meanwhile).
        if (f.kind == kSolid) color = f.color;
        if (f.layers && band->tempAllocator) {
            void* memory = band->tempAllocator->allocate(sizeof(LayerRecord));
            if (memory) {
                layers = new (memory) LayerRecord();
                copyLayerRecord(*layers, *f.layers, band);
            }
            blend = 1;
        } else {
            blend = f.blend;
            blendParam = f.blendParam;
        }
    }
    RColor* forBand(RasterContext*) override { return this; }
};

// Source-over of the colour; for a blend kind or inside groups the colour
// goes through the tables of the levels from the current one upward and is
// composed by the fill's blend kind.
void solidBuildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    if (isPlainBlend(fill->blend) && !fill->layers) {
        blendConstantOver(fill->color, row, x1 - x0);
        return;
    }
    WidePixel c = fill->color;
    if (fill->layers) {
        int32_t level = fill->layers->current & 0x7F;
        while (const ColorTransformTable* table = levelTable(*fill->layers, fill->raster, &level))
            applyColorTransformTable(*table, &c, 1);
    }
    blendRow(&c, row, x1 - x0, fill->blend, true, fill->blendParam);
}

void clearPaintRun(RColor* fill, int32_t x0, int32_t x1, bool) {
    const RasterContext* context = fill->raster;
    if (!context || !context->target.row || x1 <= x0) return;
    const int64_t at = int64_t(x0) + context->target.xOffset;
    if (context->format == 0)
        std::memset(reinterpret_cast<uint16_t*>(context->target.row) + at, 0, size_t(x1 - x0) * 2);
    else if (context->format == 1 || context->format == 2)
        std::memset(reinterpret_cast<uint32_t*>(context->target.row) + at, 0, size_t(x1 - x0) * 4);
}

void clearBuildRow(RColor*, int32_t x0, int32_t x1, WidePixel* row) {
    if (x1 > x0) std::memset(static_cast<void*>(row), 0, size_t(x1 - x0) * sizeof(WidePixel));
}

void clearPixelAt(RColor* fill, int32_t) {
    fill->color = {0, 0, 0, 0};
}

void* createKindData(uint8_t kind) {
    switch (kind) {
    case RColor::kSolid:
        return nullptr; // made by setup
    case RColor::kGradient:
        return createGradientData();
    case RColor::kShader:
        return createShaderData();
    default: {
        const RColorKindOps* ops = kind < 9 ? gKindOps[kind] : nullptr;
        return ops && ops->createData ? ops->createData() : nullptr;
    }
    }
}

} // namespace

void solidPaintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque) {
    auto* span = static_cast<SolidSpan*>(fill->data);
    RasterContext* context = fill->raster;
    if (!span || !context || x1 <= x0 || !context->target.row) return;
    if (span->target == &context->target) {
        rasterTables().solidPainter[context->format](*span, x0, x1, forceOpaque);
        return;
    }
    // A band's copy shares the colour block: it paints the band's row.
    SolidSpan local = *span;
    local.target = &context->target;
    rasterTables().solidPainter[context->format](local, x0, x1, forceOpaque);
}

void blendConstantOver(const WidePixel& color, WidePixel* row, int32_t n) {
    const uint32_t k = 256 - color.a;
    for (int32_t i = 0; i < n; ++i) {
        WidePixel& d = row[i];
        d.b = uint16_t((color.b + ((d.b * k) >> 8)) & 0xFF);
        d.g = uint16_t((color.g + ((d.g * k) >> 8)) & 0xFF);
        d.r = uint16_t((color.r + ((d.r * k) >> 8)) & 0xFF);
        d.a = uint16_t((color.a + ((d.a * k) >> 8)) & 0xFF);
    }
}

void RColor::registerKind(uint8_t k, const RColorKindOps* ops) {
    if (k < 9) gKindOps[k] = ops;
}

RColor::RColor(bool noBandSlots) {
    installDefaultPainters();
    if (!noBandSlots) bandCopies = new RColor* [kBandSlots] {};
}

RColor::~RColor() {
    releasePaint();
    freeKindData();
    delete[] bandCopies;
}

RColor* RColor::forBand(RasterContext* context) {
    if (!context || context->bandIndex < 0 || !bandCopies || context->bandIndex >= kBandSlots) return this;
    RColor*& slot = bandCopies[context->bandIndex];
    if (slot) return slot;
    // A band never paints through the shared record (its winding and stack
    // links are per band): without memory for a copy, or for the copy of
    // its clipper, the band leaves the fill out, as it leaves out edges it
    // has no room for.
    if (isFill(clipper) && !clipper->forBand(context)) return nullptr;
    void* memory = context->tempAllocator ? context->tempAllocator->allocate(sizeof(BandCopy)) : nullptr;
    if (!memory) return nullptr;
    slot = new (memory) BandCopy(*this, context);
    return slot;
}

void RColor::installDefaultPainters() {
    paintRun = runNothing;
    buildRow = rowNothing;
    pixelAt = solidPixelAt;
    composeRow32 = nullptr;
}

void RColor::freeKindData() {
    if (data) {
        switch (kind) {
        case kSolid:
            delete static_cast<SolidSpan*>(data);
            break;
        case kGradient:
            destroyGradientData(data);
            break;
        case kShader:
            destroyShaderData(data);
            break;
        case kMask:
        case kClear:
            break;
        default:
            if (kind < 9 && gKindOps[kind] && gKindOps[kind]->destroyData) gKindOps[kind]->destroyData(data);
            break;
        }
    }
    data = nullptr;
    delete[] bounds;
    bounds = nullptr;
}

void RColor::setType(uint8_t newKind) {
    if (newKind == kind && !(newKind == kSolid && !data)) return;
    const uint8_t previous = kind;
    freeKindData();
    if (newKind == kSolid)
        data = new SolidSpan();
    else
        data = createKindData(newKind);
    if (newKind == kClear) savedKind = previous;
    kind = newKind;
}

void RColor::setSolid(const ColorTransform* transform, uint8_t red, uint8_t green, uint8_t blue,
                      uint8_t alpha) {
    Color16 c{blue, green, red, alpha};
    if (transform && transform->flags) transform->applyToColors(&c, 1);
    const uint32_t a = c.alpha & 0xFF;
    color = {uint16_t(c.blue & 0xFF), uint16_t(c.green & 0xFF), uint16_t(c.red & 0xFF), uint16_t(a)};
    if (a > 254) {
        blend = 0;
        return;
    }
    color.r = uint16_t((color.r * (a + 1)) >> 8);
    color.g = uint16_t((color.g * (a + 1)) >> 8);
    color.b = uint16_t((color.b * (a + 1)) >> 8);
    blend = 1;
}

void RColor::setGradient(const ColorTransform* transform, bool linear, uint8_t spreadInterp, int32_t focal,
                         const MATRIX& matrix, const GradientRecord& record) {
    color = {0, 0, 255, 255};
    setType(kGradient);
    GradientFillData& g = *static_cast<GradientFillData*>(data);
    g.spreadInterp = spreadInterp;
    const int32_t focal9 = focal & 0x1FF;
    const int32_t spread = (spreadInterp >> 2) & 3;
    if (focal9 != 0 || (!linear && spread != 0)) {
        g.type = GradientFillData::kFocal;
        g.focal = int16_t(focal9 & 0x100 ? focal9 - 0x200 : focal9);
    } else {
        g.type = linear ? GradientFillData::kLinear : GradientFillData::kRadial;
        g.focal = int16_t(focal9);
    }
    g.ramp = nullptr;
    g.floatRamp = nullptr;
    g.matrix = matrix;
    g.record = record;
    g.record.count = uint8_t(std::min<int32_t>(record.count, GradientRecord::kMaxStops));
    blend = 0;
    const bool transformed = transform && transform->flags;
    for (int32_t i = 0; i < g.record.count; ++i) {
        if (transformed) g.record.colors[i] = transform->applyToColor(g.record.colors[i]);
        if ((g.record.colors[i] >> 24) != 255) blend = 1;
    }
}

void RColor::setShader(const ColorTransform* transform, const MATRIX& matrix, ShaderExecution* shader) {
    setType(kShader);
    ShaderFillData& s = *static_cast<ShaderFillData*>(data);
    s.matrix = matrix;
    s.shader = shader;
    if (transform) s.colorTransform = *transform;
    blend = 1;
}

SRECT* RColor::ensureBounds() {
    if (!bounds) bounds = new SRECT[2]{};
    return bounds;
}

void RColor::clearBandCopies(int32_t walk) {
    for (RColor* fill = this; isFill(fill); fill = fill->clipper) {
        if (fill->bandCopies) std::fill_n(fill->bandCopies, kBandSlots, nullptr);
        if (!(walk & 1)) break;
    }
}

void RColor::setup(RasterContext* context) {
    if (state & kSetUp) return;
    raster = context;
    if (!context || !context->hasDestination()) {
        installDefaultPainters();
        return;
    }
    setupKind(*context);
    state |= kSetUp;
    cacheKey = kNoPixel;
}

void RColor::setupKind(RasterContext& context) {
    composeRow32 = nullptr;
    switch (kind) {
    case kSolid: {
        paintRun = solidPaintRun;
        buildRow = solidBuildRow;
        pixelAt = solidPixelAt;
        if (context.format < 0 || context.format > 2) return;
        if (!data) data = new SolidSpan();
        auto* span = static_cast<SolidSpan*>(data);
        span->target = &context.target;
        const uint32_t argb = uint32_t(color.a & 0xFF) << 24 | uint32_t(color.r & 0xFF) << 16 |
                              uint32_t(color.g & 0xFF) << 8 | (color.b & 0xFF);
        if (context.format == 0)
            span->setColor(argb, context.dither);
        else
            span->color = argb;
        return;
    }
    case kMask:
        return;
    case kClear:
        paintRun = clearPaintRun;
        buildRow = clearBuildRow;
        pixelAt = clearPixelAt;
        return;
    default:
        break;
    }
    const RColorKindOps* ops = kind < 9 ? gKindOps[kind] : nullptr;
    paintRun = runNothing;
    buildRow = rowNothing;
    pixelAt = pixelNothing;
    if (!ops || !ops->setup) return;
    if (ops->setup(*this, context)) return;
    // The source cannot be painted: a transparent solid stands in.
    setType(kSolid);
    color = {0, 0, 0, 0};
    setupKind(context);
}

bool RColor::resetSetUpSolid(RasterContext* context, uint8_t red, uint8_t green, uint8_t blue) {
    if (kind != kSolid || !(state & kSetUp) || raster != context || !data) return false;
    delete layers;
    layers = nullptr;
    clearBandCopies(0);
    setSolid(nullptr, red, green, blue, 255);
    setupKind(*context);
    cacheKey = kNoPixel;
    return true;
}

void RColor::releasePaint() {
    if (state & kSetUp) {
        state &= uint8_t(~kSetUp);
        switch (kind) {
        case kSolid:
            delete static_cast<SolidSpan*>(data);
            data = nullptr;
            break;
        case kMask:
        case kClear:
            break;
        default:
            if (kind < 9 && gKindOps[kind] && gKindOps[kind]->release) gKindOps[kind]->release(*this);
            break;
        }
    }
    delete layers;
    layers = nullptr;
    clearBandCopies(0);
    raster = nullptr;
}

void RColor::addedToShape() {
    const RColorKindOps* ops = kind < 9 ? gKindOps[kind] : nullptr;
    if (ops && ops->added) ops->added(*this);
}

void makeGradientRecord(GradientRecord& record, int32_t count, const uint8_t* ratios, const uint32_t* colors,
                        const float* alphas) {
    count = std::clamp(count, 0, GradientRecord::kMaxStops);
    record.count = uint8_t(count);
    for (int32_t i = 0; i < count; ++i) {
        record.ratios[i] = ratios[i];
        float percent = alphas[i];
        percent = percent != percent ? 0.0f : std::clamp(percent, 0.0f, 100.0f);
        record.colors[i] = (colors[i] & 0xFFFFFF) | uint32_t(percent / 100.0f * 255.0f) << 24;
    }
}

} // namespace player
