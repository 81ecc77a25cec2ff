#include "player/render/soft/fills/GradientFill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/geometry/GeometryMath.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/fills/GradRampHashTable.h"
#include "player/render/soft/raster/ColorTransformTable.h"
#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/LayerRecord.h"
#include "player/render/soft/raster/PaintStack.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/raster/RowCompositing.h"

namespace player {

namespace GradientFill {

namespace {

constexpr float kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

struct Start {
    int32_t u, v, du, dv;
};

// The gradient-space point of pixel (x, y) and its step along the row. The
// inverse is kept in the fixed form, mapped here inline as transformPoint
// maps it (a zero term adds nothing); another form goes through it.
[[gnu::always_inline]] inline Start startOf(const GradientFillData& g, int32_t x, int32_t y) {
    const MATRIX& m = g.inverse;
    const int32_t px = int32_t(int64_t(x) * 256), py = int32_t(int64_t(y) * 256);
    if (!m.floatForm()) {
        const MATRIX::Fixed& f = m._fixed;
        const int32_t u = int32_t(uint32_t(fixedMul(f.a, px)) + uint32_t(fixedMul(f.c, py)) + uint32_t(m.tx));
        const int32_t v = int32_t(uint32_t(fixedMul(f.d, py)) + uint32_t(fixedMul(f.b, px)) + uint32_t(m.ty));
        return {u, v, f.a >> 8, f.b >> 8};
    }
    SPOINT out;
    m.transformPoint({px, py}, out);
    return {out.x, out.y, m._fixed.a >> 8, m._fixed.b >> 8};
}

int32_t rowOf(const RColor* fill) {
    return fill->raster ? fill->raster->pixelRow : 0;
}

WidePixel entry(const uint32_t* ramp, int32_t t) {
    return WidePixel::fromArgb(ramp[t]);
}

// Entries t0 and t1 into out[0] and out[1].
inline void entryPair(const uint32_t* ramp, int32_t t0, int32_t t1, WidePixel* out) {
#if defined(__SSE2__)
    const __m128i words =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(ramp[t0])), _mm_cvtsi32_si128(int32_t(ramp[t1])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(words, _mm_setzero_si128()));
#else
    out[0] = entry(ramp, t0);
    out[1] = entry(ramp, t1);
#endif
}

// The focal forward differences of one row, in double precision.
struct Focal {
    double e, k, j, i, d;
    Focal(const GradientFillData& g, const Start& s) {
        const double f = focalRatio(g.focal);
        const double X = s.u * 0x1p-22, Y = s.v * 0x1p-22;
        const double a = g.inverse._fixed.a * 0x1p-30, b = g.inverse._fixed.b * 0x1p-30;
        const double c = 1 / (1 - f * f), dX = X - f;
        e = c * f * dX;
        k = c * (dX * dX + Y * Y) + e * e;
        d = c * f * a;
        i = 2 * d * d + 2 * c * (a * a + b * b);
        j = c * (a * a + b * b) + 2 * c * (a * dX + b * Y) + 2 * d * e + d * d;
    }
    void next() {
        e += d;
        k += j;
        j += i;
    }
};

bool vectorFocal(const GradientFillData& g) {
    return rasterVectorFlag() && g.focal >= -127 && g.focal <= 127;
}

int32_t vectorFocalIndex(float position, int32_t spread) {
    const float scaled = position * 256.0f;
    if (spread == 0) return std::clamp(int32_t(std::max(std::min(scaled, 1e6f), -1e6f)), 0, 256);
    uint32_t t = scaled <= 0 ? 0 : scaled >= 4.0e9f ? 0xFFFFFFFFu : uint32_t(scaled);
    if (spread == 1 && (t & 256)) t ^= 255;
    return int32_t(t & 255);
}

// spreadIndex with the spread fixed, for the loops over a run.
template <int32_t spread>
inline int32_t spreadAs(int32_t t) {
    if constexpr (spread == 1) return (t & 256 ? t ^ 255 : t) & 255;
    if constexpr (spread == 2) return t & 255;
    return std::clamp(t, 0, 256);
}

inline int32_t spreadOf(int32_t t, int32_t spread) {
    switch (spread) {
    case 1:
        return spreadAs<1>(t);
    case 2:
        return spreadAs<2>(t);
    default:
        return spreadAs<0>(t);
    }
}

template <int32_t spread>
void linearSteps(const uint32_t* ramp, int64_t u, int64_t du, int32_t n, WidePixel* out) {
    auto index = [](int64_t at) { return spreadAs<spread>(int32_t(128 + (at >> 15))); };
    int32_t i = 0;
    for (; i + 2 <= n; i += 2, u += 2 * du) entryPair(ramp, index(u), index(u + du), out + i);
    if (i < n) out[i] = entry(ramp, index(u));
}

void buildLinearRun(const RColor* fill, const GradientFillData& g, int32_t x0, int32_t n, WidePixel* out) {
    const Start s = startOf(g, x0, rowOf(fill));
    if (s.du == 0) {
        const WidePixel c = entry(g.ramp, spreadIndex(128 + (s.u >> 15), g.spread()));
        std::fill(out, out + n, c);
        return;
    }
    switch (g.spread()) {
    case 1:
        linearSteps<1>(g.ramp, s.u, s.du, n, out);
        break;
    case 2:
        linearSteps<2>(g.ramp, s.u, s.du, n, out);
        break;
    default:
        linearSteps<0>(g.ramp, s.u, s.du, n, out);
        break;
    }
}

void buildRadialRun(const RColor* fill, const GradientFillData& g, int32_t x0, int32_t n, WidePixel* out) {
    const Start s = startOf(g, x0, rowOf(fill));
    int64_t u = s.u, v = s.v;
    for (int32_t i = 0; i < n; ++i, u += s.du, v += s.dv)
        out[i] = entry(g.ramp, radialIndex(saturateToInt32(u), saturateToInt32(v)));
}

void buildFocalRun(const RColor* fill, const GradientFillData& g, int32_t x0, int32_t n, WidePixel* out) {
    const Start s = startOf(g, x0, rowOf(fill));
    Focal f(g, s);
    const int32_t spread = g.spread();
    if (vectorFocal(g)) {
        float e = float(f.e), k = float(f.k), j = float(f.j), ii = float(f.i), d = float(f.d);
        for (int32_t x = 0; x < n; ++x) {
            out[x] = entry(g.ramp, vectorFocalIndex(e + std::sqrt(std::max(k, 0.00001f)), spread));
            e += d;
            k += j;
            j += ii;
        }
        return;
    }
    double root = std::sqrt(std::max(f.k, 0.0));
    for (int32_t x = 0; x < n; ++x) {
        if ((n - x) & 16 || x == 0) {
            root = std::sqrt(std::max(f.k, 0.0));
        } else if (root > 0) {
            root = (root + f.k / root) / 2;
            root = (root + f.k / root) / 2;
        }
        const int32_t t = roundToInt32((f.e + root) * 256.0);
        out[x] = entry(g.ramp, spreadIndex(t, spread));
        f.next();
    }
}

float spreadFloat(float p, int32_t spread) {
    switch (spread) {
    case 1: {
        p = std::fabs(p);
        const float whole = std::floor(p);
        const float fraction = p - whole;
        return (int64_t(whole) & 1) ? 1 - fraction : fraction;
    }
    case 2:
        return p - std::floor(p);
    default:
        return std::clamp(p, 0.0f, 1.0f);
    }
}

WidePixel lookupFloat(const float* ramp, float p, int32_t x, int32_t y) {
    p = p != p ? 0 : p;
    const float q = p * 256.0f;
    const int32_t i = std::clamp(int32_t(std::floor(q)), 0, 256);
    const float r = q - float(i);
    const float dither = kBayer[y & 7][x & 7] / 64.0f;
    float c[4];
    for (int32_t k = 0; k < 4; ++k) {
        const float a = ramp[4 * i + k];
        c[k] = i == 256 ? a : a + r * (ramp[4 * (i + 1) + k] - a);
    }
    auto lane = [&](float v) { return uint16_t(std::clamp(int32_t(std::floor(v + dither)), 0, 255)); };
    return {lane(c[2]), lane(c[1]), lane(c[0]), lane(c[3])};
}

float radialPositionFloat(const Focal& f) {
    return float(f.e + std::sqrt(std::max(f.k, 0.0)));
}

// Each builder writes all n pixels; buildFloatRun and buildInto answer false
// when they write none (no ramp).
bool buildFloatRun(const RColor* fill, const GradientFillData& g, int32_t x0, int32_t n, WidePixel* out) {
    if (!g.floatRamp) return false;
    const int32_t y = rowOf(fill);
    const Start s = startOf(g, x0, y);
    const int32_t spread = g.spread();
    if (g.type == GradientFillData::kLinear) {
        int64_t u = s.u;
        for (int32_t i = 0; i < n; ++i, u += s.du) {
            const float p = float(u) * 0x1p-23f + 0.5f;
            out[i] = lookupFloat(g.floatRamp, spreadFloat(p, spread), x0 + i, y);
        }
        return true;
    }
    Focal f(g, s);
    for (int32_t i = 0; i < n; ++i) {
        out[i] = lookupFloat(g.floatRamp, spreadFloat(radialPositionFloat(f), spread), x0 + i, y);
        f.next();
    }
    return true;
}

bool buildInto(RColor* fill, int32_t x0, int32_t n, WidePixel* out) {
    const GradientFillData* g = fill->gradient();
    if (!g) return false;
    const int32_t aa = fill->raster ? fill->raster->aaFactor : 1;
    if (aa >= 8) return buildFloatRun(fill, *g, x0, n, out);
    if (!g->ramp) return false;
    switch (g->type) {
    case GradientFillData::kLinear:
        buildLinearRun(fill, *g, x0, n, out);
        break;
    case GradientFillData::kRadial:
        buildRadialRun(fill, *g, x0, n, out);
        break;
    default:
        buildFocalRun(fill, *g, x0, n, out);
        break;
    }
    return true;
}

bool setupGradient(RColor& fill, RasterContext& context) {
    GradientFillData* g = fill.gradient();
    if (!g) return true;
    fill.paintRun = paintRun;
    fill.buildRow = fill.blend != 0 || fill.layers ? buildRowBlended : buildRow;
    if (context.player) {
        g->ramps = context.player->sharedGradientRamps();
        g->ramp = const_cast<uint32_t*>(g->ramps->acquire(*g));
    }
    if (context.aaFactor >= 5) {
        g->floatRamp = new float[257 * 4];
        buildGradientRampFloat(g->record, g->floatRamp, g->spreadInterp & 3);
    }
    fill.pixelAt = context.aaFactor >= 8 ? pixelAtFloat : pixelAt;
    return true;
}

void releaseGradient(RColor& fill) {
    GradientFillData* g = fill.gradient();
    if (!g) return;
    if (g->ramps && g->ramp) g->ramps->release(g->ramp);
    g->ramp = nullptr;
    g->ramps.reset();
    delete[] g->floatRamp;
    g->floatRamp = nullptr;
}

const RColorKindOps kGradientOps{nullptr, nullptr, setupGradient, releaseGradient};

// The radial and focal index at pixel (x, y), out of line so that the linear
// case stays small.
[[gnu::noinline]] int32_t curvedIndexAt(const GradientFillData& g, int32_t x, int32_t y) {
    const Start s = startOf(g, x, y);
    if (g.type == GradientFillData::kRadial) return radialIndex(s.u, s.v);
    const Focal f(g, s);
    if (vectorFocal(g))
        return vectorFocalIndex(float(f.e) + std::sqrt(std::max(float(f.k), 0.0f)), g.spread());
    return spreadIndex(roundToInt32((f.e + std::sqrt(std::max(f.k, 0.0))) * 256.0), g.spread());
}

} // namespace

int32_t spreadIndex(int32_t t, int32_t spread) {
    return spreadOf(t, spread);
}

double focalRatio(int32_t focal) {
    return std::clamp(focal, -250, 250) / 256.0;
}

int32_t radialIndex(int32_t u, int32_t v) {
    const int64_t a = u >> 14, b = v >> 14;
    const int64_t s = a * a + b * b;
    if (s >= 65536) return 256;
    // The bitwise integer square root.
    uint32_t value = uint32_t(s), root = 0, bit = 1u << 16;
    while (bit > value) bit >>= 2;
    while (bit) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return int32_t(root);
}

void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    if (x1 > x0) buildInto(fill, x0, x1 - x0, row);
}

void buildRowBlended(RColor* fill, int32_t x0, int32_t x1, WidePixel* row) {
    alignas(16) WidePixel buffer[kMaxRun];
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t n = std::min(kMaxRun, x1 - a);
        if (!buildInto(fill, a, n, buffer))
            std::memset(static_cast<void*>(buffer), 0, size_t(n) * sizeof(WidePixel));
        WidePixel* out = row + (a - x0);
        blendFillRun(fill, buffer, out, n);
    }
}

void paintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque) {
    RasterContext* context = fill->raster;
    if (!context || !context->storeRow || !context->target.row) return;
    alignas(16) WidePixel buffer[kMaxRun];
    for (int32_t a = x0; a < x1; a += kMaxRun) {
        const int32_t end = std::min(x1, a + kMaxRun);
        if (!buildInto(fill, a, end - a, buffer))
            std::memset(static_cast<void*>(buffer), 0, size_t(end - a) * sizeof(WidePixel));
        context->storeRow(context->target, a, end, buffer, forceOpaque);
    }
}

void pixelAt(RColor* fill, int32_t x) {
    const GradientFillData* g = fill->gradient();
    if (!g || !g->ramp) return;
    const int32_t y = rowOf(fill);
    // A linear gradient's index needs only u.
    const int32_t t = g->type == GradientFillData::kLinear
                          ? spreadOf(128 + (startOf(*g, x, y).u >> 15), g->spread())
                          : curvedIndexAt(*g, x, y);
    fill->color = entry(g->ramp, t);
}

void pixelAtFloat(RColor* fill, int32_t x) {
    const GradientFillData* g = fill->gradient();
    if (!g || !g->floatRamp) return;
    WidePixel out[1];
    buildFloatRun(fill, *g, x, 1, out);
    fill->color = out[0];
}

void registerKind() {
    RColor::registerKind(RColor::kGradient, &kGradientOps);
}

} // namespace GradientFill

} // namespace player
