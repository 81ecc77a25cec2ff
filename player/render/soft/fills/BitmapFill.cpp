#include "player/render/soft/fills/BitmapFill.h"
#include "player/geometry/GeometryMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/foundation/ContentVersions.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/SBitmapCore.h"
#include "player/render/soft/bitmap/SBitmapHandle.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/fills/BitmapSampling.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RowCompositing.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

namespace BitmapFill {

namespace {

BitmapFillData* dataOf(RColor* fill) {
    return fill && fill->kind == RColor::kBitmap ? static_cast<BitmapFillData*>(fill->data) : nullptr;
}

void* createBitmapData() {
    return new BitmapFillData();
}

void destroyBitmapData(void* data) {
    delete static_cast<BitmapFillData*>(data);
}

int32_t currentRow(const RColor* fill) {
    return fill->raster ? fill->raster->pixelRow : 0;
}

// The 64-bit position of device pixel (x, y) in the sampled source.
struct Position {
    int64_t u, v;
};

Position startOf(const BitmapFillData& d, int32_t x, int32_t y) {
    SamplePoint p;
    mapDevicePoint(d.levelInverse,
                   {int32_t(int64_t(x) * 65536 > INT32_MAX ? INT32_MAX : x * 65536),
                    int32_t(int64_t(y) * 65536 > INT32_MAX ? INT32_MAX : y * 65536)},
                   p);
    Position out{p.u, p.v};
    if (d.state & BitmapFillData::kCentred) {
        out.u += d.samplerState.originU;
        out.v += d.samplerState.originV;
    }
    return out;
}

Position stepped(const BitmapFillData& d, Position p, int64_t steps) {
    return {p.u + steps * d.samplerState.du, p.v + steps * d.samplerState.dv};
}

// Whether the clamped fill may read p through the bulk kernels.
bool inside(const BitmapFillData& d, const Position& p, int32_t width, int32_t height) {
    const bool smooth = d.state & BitmapFillData::kSmoothed;
    if ((d.state & BitmapFillData::kCentred) && smooth)
        return p.u > 0xFFFF && p.v > 0xFFFF && (p.u >> 16) < width - 1 && (p.v >> 16) < height - 1;
    const int32_t w = smooth ? width - 1 : width, h = smooth ? height - 1 : height;
    return p.u >= 0 && p.v >= 0 && (p.u >> 16) < w && (p.v >> 16) < h;
}

// One pixel sampled with clamping at the bitmap's edges.
WidePixel clampedSample(RColor* fill, BitmapFillData& d, const Position& p) {
    SBitmapCore* source = d.samplerState.source;
    WidePixel out{0, 0, 0, 0};
    if (d.state & BitmapFillData::kSmoothed) {
        SampleFootprint footprint;
        footprint.a = d.samplerState.du;
        footprint.b = d.samplerState.dv;
        footprint.c = d.samplerState.dx;
        footprint.d = d.samplerState.dy;
        footprint.blend = fill->blend;
        // Held to the outermost pixel centres: the filtered read clamps the
        // pixel but keeps the fraction, which left of or above the bitmap
        // would blend the edge with its inner neighbour.
        const int64_t u = std::clamp<int64_t>(p.u, 0, int64_t(source->width() - 1) << 16);
        const int64_t v = std::clamp<int64_t>(p.v, 0, int64_t(source->height() - 1) << 16);
        source->sampleFiltered(int32_t(u), int32_t(v), out, footprint);
    } else if (source->format() == kBitmapExternal) {
        SamplePoint q{saturateToInt32(std::clamp<int64_t>(p.u, 0, int64_t(source->width() - 1) << 16)),
                      saturateToInt32(std::clamp<int64_t>(p.v, 0, int64_t(source->height() - 1) << 16))};
        d.sampler(&d.samplerState, q, 1, &out);
    } else {
        source->readPixel(saturateToInt32(int64_t(p.u >> 16)), saturateToInt32(int64_t(p.v >> 16)), out);
    }
    if (d.ctTable) applyColorTransformTable(*d.ctTable, &out, 1);
    return out;
}

inline int64_t wrapInto(int64_t c, int64_t period) {
    // A walk steps at most one period past either end between wraps: those
    // come back without a division.
    if (c >= 0) {
        if (c < period) return c;
        if (c - period < period) return c - period;
    }
    int64_t m = c % period;
    if (m < 0) m += period;
    return m == period ? 0 : m;
}

// q / s for q >= 0 and s > 0, a shift when s is a power of two (a bitmap
// placed one to one steps 0x10000).
inline int64_t stepsIn(int64_t q, int64_t s) {
    return (s & (s - 1)) == 0 ? q >> __builtin_ctzll(uint64_t(s)) : q / s;
}

// Caps n so that the chunk from c along step s stays within one period.
inline int64_t limitAxis(int64_t& c, int64_t s, int64_t period, int64_t n) {
    if (s > 0) {
        if (c >= period || c < 0) c = wrapInto(c, period);
        if (s > 0x20000 || c >= period - s * n) n = std::min(n, stepsIn(s + period - 1 - c, s));
    } else if (s < 0) {
        if (c <= 0 || c > period) {
            if (c <= 0 && c + period > 0) {
                c += period;
            } else {
                c %= period;
                if (c <= 0) c += period;
            }
        }
        if (s < -0x20000 || c + s * n < 0) n = std::min(n, stepsIn(c - s - 1, -s));
    }
    return n;
}

// Where the pixels of a run go: one at a time or a chunk of them.
struct RunSink {
    virtual ~RunSink() = default;
    virtual void pixel(int32_t x, const WidePixel& px) = 0;
    // Samples the n pixels from x on, starting at p.
    virtual void chunk(int32_t x, SamplePoint& p, int32_t n) = 0;
    // The n pixels from x on of a repeating fill that steps du > 0 along a
    // row and not across (u in 0..period - 1), all at once; false when this
    // sink has no such path, and then nothing is written.
    virtual bool repeatRow(int32_t, int64_t&, int64_t, int64_t, int32_t, int64_t) { return false; }
};

// What the chunked walk below gives such a run, nearest texels: chunks that
// end where u wraps (limitAxis), pixel i of a chunk from u the texel of
// u + i * du; one to one, consecutive texels.
void copyRepeatedRow(const uint8_t* texels, int64_t& u, int64_t du, int64_t period, int32_t n, uint32_t alpha,
                     uint32_t* out) {
    if (du == 0x10000) {
        while (n > 0) {
            const int32_t k = int32_t(std::min<int64_t>(n, 1 + ((period - 1 - u) >> 16)));
            copyPixelWords(out, texels + size_t(u >> 16) * 4, k, alpha);
            out += k;
            n -= k;
            u = wrapInto(u + int64_t(k) * 0x10000, period);
        }
        return;
    }
    while (n > 0) {
        const int32_t k = int32_t(std::min<int64_t>(n, stepsIn(du + period - 1 - u, du)));
        int64_t at = u;
        for (int32_t i = 0; i < k; ++i, at += du) {
            uint32_t c;
            std::memcpy(&c, texels + size_t(at >> 16) * 4, 4);
            out[i] = c | alpha;
        }
        out += k;
        n -= k;
        u = wrapInto(u + int64_t(k) * du, period);
    }
}

// The shared walk of paintRun and buildRow: the clamped edges one pixel at a
// time, then the bulk in chunks of at most cap pixels (0: no cap).
void walkRun(RColor* fill, BitmapFillData& d, int32_t x0, int32_t x1, int32_t cap, RunSink& sink) {
    SBitmapCore* source = d.samplerState.source;
    if (!source || x1 <= x0) return;
    const int32_t width = source->width(), height = source->height();
    if (width < 1 || height < 1) return;
    Position p = startOf(d, x0, currentRow(fill));
    int32_t x = x0, end = x1;
    const bool clamp = d.style & BitmapFillData::kClamp;
    const int64_t pu = repeatPeriod(width), pv = repeatPeriod(height);
    if (clamp) {
        while (x < end && !inside(d, p, width, height)) {
            sink.pixel(x++, clampedSample(fill, d, p));
            p = stepped(d, p, 1);
        }
        Position last = stepped(d, p, end - 1 - x);
        while (end > x && !inside(d, last, width, height)) {
            sink.pixel(--end, clampedSample(fill, d, last));
            last = stepped(d, last, -1);
        }
    } else {
        p.u = wrapInto(p.u, pu);
        p.v = wrapInto(p.v, pv);
    }
    const int64_t du = d.samplerState.du, dv = d.samplerState.dv;
    if (!clamp && du > 0 && dv == 0 && x < end && sink.repeatRow(x, p.u, p.v, du, end - x, pu)) return;
    while (x < end) {
        int64_t n = end - x;
        if (cap) n = std::min<int64_t>(n, cap);
        // The clamped bulk lies inside the bitmap by construction.
        if (!clamp) {
            n = limitAxis(p.u, du, pu, n);
            n = limitAxis(p.v, dv, pv, n);
        }
        if (n < 1) break;
        SamplePoint q{int32_t(p.u), int32_t(p.v)};
        sink.chunk(x, q, int32_t(n));
        p = stepped(d, p, n);
        x += int32_t(n);
    }
}

struct BuildSink : RunSink {
    BuildSink(BitmapFillData& data, int32_t first, WidePixel* out) : d(data), x0(first), row(out) {}
    void pixel(int32_t x, const WidePixel& px) override { row[x - x0] = px; }
    void chunk(int32_t x, SamplePoint& p, int32_t n) override {
        WidePixel* out = row + (x - x0);
        d.sampler(&d.samplerState, p, n, out);
        if (d.ctTable) applyColorTransformTable(*d.ctTable, out, n);
    }
    BitmapFillData& d;
    int32_t x0;
    WidePixel* row;
};

struct PaintSink : RunSink {
    PaintSink(BitmapFillData& data, RasterContext& context, bool opaque)
        : d(data), raster(context), force(opaque) {}
    void pixel(int32_t x, const WidePixel& px) override {
        raster.storeRow(raster.target, x, x + 1, &px, force);
    }
    bool repeatRow(int32_t x, int64_t& u, int64_t v, int64_t du, int32_t n, int64_t period) override {
        // The ARGB writer's 32-bit words, without a call for each period.
        SBitmapCore* source = d.samplerState.source;
        if (d.rowWriter != writeRow32FromArgb || source->format() != kBitmapArgb32 || !source->data() ||
            (raster.format != 1 && raster.format != 2))
            return false;
        const uint8_t* row = source->data() + (v >> 16) * int64_t(source->rowBytes());
        const uint32_t alpha = d.samplerState.fill && d.samplerState.fill->blend ? 0 : 0xFF000000u;
        copyRepeatedRow(row, u, du, period, n, alpha,
                        reinterpret_cast<uint32_t*>(raster.target.row) +
                            (int64_t(x) + raster.target.xOffset));
        return true;
    }
    void chunk(int32_t x, SamplePoint& p, int32_t n) override {
        if (d.rowWriter) {
            const int32_t bytes = raster.format == 0 ? 2 : 4;
            d.rowWriter(&d.samplerState, p, n,
                        raster.target.row + (int64_t(x) + raster.target.xOffset) * bytes);
            return;
        }
        alignas(16) WidePixel buffer[kMaxRun];
        d.sampler(&d.samplerState, p, n, buffer);
        if (d.ctTable) applyColorTransformTable(*d.ctTable, buffer, n);
        raster.storeRow(raster.target, x, x + n, buffer, force);
    }
    BitmapFillData& d;
    RasterContext& raster;
    bool force;
};

const RColorKindOps kBitmapOps{createBitmapData, destroyBitmapData, prepare, release};

} // namespace

int64_t repeatPeriod(int32_t side) {
    return side <= 32766 ? int64_t(side) * 65536 - 1 : 0x7FFDFFFF;
}

void buildColorTransformTable(const RasterContext& raster, const ColorTransform& ct,
                              ColorTransformTable** out, bool transparent) {
    *out = nullptr;
    if (ct.flags == 0) return;
    const bool alphaOnly =
        raster.contentVersion >= contentversion::kAlphaOnlyBitmapTransform && ct.isAlphaOnly();
    if (alphaOnly && ct.aMul == 256) return;
    auto* table = new ColorTransformTable();
    table->mode = ct.aMul < 256 || ct.aAdd < 0 ? ColorTransformTable::kGeneral : uint8_t(transparent ? 1 : 0);
    if (alphaOnly) {
        table->mode = ColorTransformTable::kAlphaMultiplyOnly;
        table->aMul = ct.aMul;
    } else {
        table->bMul = ct.bMul, table->gMul = ct.gMul, table->rMul = ct.rMul, table->aMul = ct.aMul;
        table->bAdd = ct.bAdd, table->gAdd = ct.gAdd, table->rAdd = ct.rAdd, table->aAdd = ct.aAdd;
        buildChannelTable(ct.rMul, ct.rAdd, table->red);
        buildChannelTable(ct.gMul, ct.gAdd, table->green);
        buildChannelTable(ct.bMul, ct.bAdd, table->blue);
        buildChannelTable(ct.aMul, ct.aAdd, table->alpha);
        table->alpha[0] = 0;
    }
    *out = table;
}

bool prepare(RColor& fill, RasterContext& raster) {
    BitmapFillData* d = dataOf(&fill);
    if (!d) return false;
    d->mipLevel = 0;
    SBitmapCore* bitmap = d->bitmap;
    if (!bitmap) return false;
    if (bitmap->format() == kBitmapExternal) {
        if (!bitmap->frameSource()) return false;
    } else if (!bitmap->surfaceBacked() && !bitmap->bits() && !bitmap->source().holder &&
               !bitmap->cacheItem()) {
        return false;
    }

    fill.paintRun = paintRun;
    fill.buildRow = fill.blend ? buildRowBlended : buildRow;
    fill.pixelAt = pixelAt;

    // Mip selection on a copy of the inverse, so that preparing again starts
    // from the attached matrix.
    MATRIX m = d->inverse;
    SBitmapCore* source = bitmap;
    const int32_t format = bitmap->format();
    if (format >= kBitmap8Bit && format <= kBitmapArgb32) {
        const double a = m._fixed.a, b = m._fixed.b, c = m._fixed.c, dd = m._fixed.d;
        const double smallest = std::min({a * a + c * c, b * b + dd * dd, c * c + dd * dd, a * a + b * b});
        int64_t s = int64_t(std::sqrt(smallest));
        while (s >= 0x20000) {
            SBitmapCore* next = source->nextLevel(raster.player);
            if (!next) break;
            m._fixed.a /= 2, m._fixed.b /= 2, m._fixed.c /= 2, m._fixed.d /= 2;
            m.tx /= 2, m.ty /= 2;
            ++d->mipLevel;
            source = next;
            s /= 2;
        }
    }

    source->touchCacheItem();
    source->lockBits(0);
    if (format == kBitmapExternal ? !source->frameSource() : !source->surfaceBacked() && !source->bits()) {
        source->unlockBits();
        fill.blend = 1;
        return false;
    }
    d->locked = source;
    d->levelInverse = m;
    d->handle = source->takeHandle();

    BitmapSampler& st = d->samplerState;
    st = BitmapSampler{};
    st.fill = &fill;
    st.source = source;
    st.raster = &raster;
    st.du = m._fixed.a, st.dv = m._fixed.b, st.dx = m._fixed.c, st.dy = m._fixed.d;

    buildColorTransformTable(raster, d->colorTransform, &d->ctTable, fill.blend != 0);
    d->rowWriter = nullptr;
    d->state = 0;
    const int32_t a = m._fixed.a, b = m._fixed.b, c = m._fixed.c, dd = m._fixed.d;
    const bool v8 = raster.contentVersion >= contentversion::kBitmapFillMatrices;
    if (v8) {
        d->state |= BitmapFillData::kCentred;
        if (raster.highQuality) d->state |= BitmapFillData::kAreaAverage;
        st.originU = std::min({a, c, 0});
        st.originV = std::min({b, dd, 0});
    }

    bool smooth = false;
    if (format == kBitmapExternal) {
        d->state = 0;
    } else if ((raster.bitmapFlags & 1) && !(d->style & BitmapFillData::kHardEdges)) {
        const int64_t absA = a < 0 ? -int64_t(a) : a;
        smooth = ((absA + 15) & ~int64_t(31)) != 0x10000 || b != 0 || c != 0;
        if (!smooth && v8) smooth = (m.tx & 0xFFFF) != 0 || (m.ty & 0xFFFF) != 0;
    }
    const double lenU = std::sqrt(double(a) * a + double(c) * c);
    const double lenV = std::sqrt(double(b) * b + double(dd) * dd);
    if (smooth) {
        d->state |= BitmapFillData::kSmoothed;
        d->sampler = samplerFor(format, true);
        if (v8) {
            st.originU = saturateToInt32(int64_t(st.originU) - std::lrint((65536 - lenU) * 0.5));
            st.originV = saturateToInt32(int64_t(st.originV) - std::lrint((65536 - lenV) * 0.5));
            if ((raster.format == 1 || raster.format == 2) && format == kBitmapArgb32 &&
                !raster.highQuality && !d->ctTable)
                d->rowWriter = writeRowArgbBilinear;
        }
    } else {
        d->sampler = samplerFor(format, false);
        if (!d->ctTable) d->rowWriter = rowWriterFor(raster.format, format);
        if (v8) {
            st.originU = saturateToInt32(int64_t(st.originU) + std::lrint(lenU * 0.5));
            st.originV = saturateToInt32(int64_t(st.originV) + std::lrint(lenV * 0.5));
        }
    }
    if (fill.buildRow == buildRowBlended && a == 0x10000 && b == 0 && !smooth && !d->ctTable &&
        format == kBitmapArgb32)
        fill.buildRow = buildRowArgbUnscaled;
    return true;
}

void release(RColor& fill) {
    BitmapFillData* d = dataOf(&fill);
    if (!d) return;
    if (d->locked) d->locked->unlockBits();
    d->locked = nullptr;
    if (d->handle) SBitmapHandle::release(d->handle, true);
    d->handle = nullptr;
    delete d->ctTable;
    d->ctTable = nullptr;
    d->samplerState.source = nullptr;
}

void paintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque) {
    BitmapFillData* d = dataOf(fill);
    RasterContext* context = fill->raster;
    if (!d || !d->sampler || !context || !context->storeRow || !context->target.row) return;
    PaintSink sink(*d, *context, forceOpaque);
    const bool whole = d->rowWriter && d->samplerState.source->format() == kBitmapExternal;
    walkRun(fill, *d, x0, x1, whole ? 0 : kMaxRun, sink);
}

void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    BitmapFillData* d = dataOf(fill);
    if (!d || !d->sampler) return;
    BuildSink sink(*d, x0, row);
    walkRun(fill, *d, x0, x1, 0, sink);
}

void buildRowBlended(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    BitmapFillData* d = dataOf(fill);
    if (!d || !d->sampler || !d->samplerState.source) return;
    if (d->samplerState.source->width() < 1 || d->samplerState.source->height() < 1) return;
    alignas(16) WidePixel buffer[kMaxRun];
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t n = std::min(kMaxRun, x1 - a);
        // Pixels a walk might leave unwritten stay transparent.
        std::memset(static_cast<void*>(buffer), 0, size_t(n) * sizeof(WidePixel));
        buildRow(fill, a, a + n, buffer);
        WidePixel* out = row + (a - x0);
        blendFillRun(fill, buffer, out, n);
    }
}

void buildRowArgbUnscaled(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    BitmapFillData* d = dataOf(fill);
    if (!d || !d->samplerState.source) return;
    SBitmapCore* source = d->samplerState.source;
    const Position p = startOf(*d, x0, currentRow(fill));
    const uint8_t* data = source->data();
    if (fill->blend != 1 || !data || fill->layers || p.u < 0 || (p.u >> 16) + (x1 - x0) > source->width() ||
        p.v < 0 || (p.v >> 16) >= source->height()) {
        buildRowBlended(fill, x0, x1, row);
        return;
    }
    const uint8_t* line = data + (p.v >> 16) * int64_t(source->rowBytes()) + (p.u >> 16) * 4;
    for (int32_t i = 0; i < x1 - x0; ++i) {
        uint32_t word;
        std::memcpy(&word, line + size_t(i) * 4, 4);
        const WidePixel s = WidePixel::fromArgb(word);
        if (s.a == 0) continue;
        WidePixel& o = row[i];
        if (s.a == 255) {
            o = s;
            continue;
        }
        const uint32_t k = 256 - s.a;
        o = {uint16_t(s.b + ((o.b * k) >> 8)), uint16_t(s.g + ((o.g * k) >> 8)),
             uint16_t(s.r + ((o.r * k) >> 8)), uint16_t(s.a + ((o.a * k) >> 8))};
    }
}

void pixelAt(RColor* fill, int32_t x) {
    BitmapFillData* d = dataOf(fill);
    if (!d || !d->sampler || !d->samplerState.source) return;
    SBitmapCore* source = d->samplerState.source;
    const int32_t width = source->width(), height = source->height();
    if (width < 1 || height < 1) return;
    Position p = startOf(*d, x, currentRow(fill));
    if (d->style & BitmapFillData::kClamp) {
        fill->color = clampedSample(fill, *d, p);
        return;
    }
    auto period = [](int32_t side) { return side <= 32766 ? int64_t(side) * 65536 : int64_t(0x7FFE0000); };
    SamplePoint q{int32_t(wrapInto(p.u, period(width))), int32_t(wrapInto(p.v, period(height)))};
    WidePixel out{0, 0, 0, 0};
    d->sampler(&d->samplerState, q, 1, &out);
    if (d->ctTable) applyColorTransformTable(*d->ctTable, &out, 1);
    fill->color = out;
}

void registerKind() {
    RColor::registerKind(RColor::kBitmap, &kBitmapOps);
}

} // namespace BitmapFill

void RColor::setBitmap(const ColorTransform* transform, SBitmapCore* bitmap, uint8_t style,
                       const MATRIX& fillMatrix, const MATRIX& inverse) {
    BitmapFill::registerKind();
    setType(kBitmap);
    auto* d = static_cast<BitmapFillData*>(data);
    if (!d) return;
    d->bitmap = bitmap;
    d->style = style;
    d->fillMatrix = fillMatrix;
    d->inverse = inverse;
    d->colorTransform = transform ? *transform : ColorTransform{};
    const ColorTransform& ct = d->colorTransform;
    const bool lowersAlpha = ct.flags && (ct.aMul < 256 || ct.aAdd < 0);
    blend = (bitmap && (bitmap->hasAlpha() || bitmap->format() < kBitmap1555)) || lowersAlpha ? 1 : 0;
}

} // namespace player
