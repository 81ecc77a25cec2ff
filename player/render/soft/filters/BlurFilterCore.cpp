#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/foundation/ContentVersions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/foundation/BackgroundThreadManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/raster/RasterTables.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

// log2 of a power of two, 0 for anything else (and for 0 and 1).
uint32_t exactShift(uint32_t v) {
    if (v < 2 || (v & (v - 1))) return 0;
    uint32_t s = 0;
    while ((1u << s) < v) ++s;
    return s;
}

// floor(s / total) for one channel sum.
inline uint32_t divideSum(uint32_t s, const BoxBlurKernel& k) {
    if (k.totalShift) return s >> k.totalShift;
    return uint32_t((uint64_t(s) * k.recip24) >> 24);
}

#if defined(__SSE2__)
// (S × recip24) >> 24 of four 32-bit sums; every product fits in 32 bits
// because S never exceeds 255 × total.
inline __m128i divideLanes(__m128i s, __m128i recip) {
    const __m128i even = _mm_mul_epu32(s, recip);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), recip);
    const __m128i lo = _mm_and_si128(even, _mm_set_epi32(0, -1, 0, -1));
    const __m128i hi = _mm_slli_epi64(odd, 32);
    return _mm_srli_epi32(_mm_or_si128(lo, hi), 24);
}

inline __m128i pixelLanes(const uint32_t* p, int32_t count) {
    const __m128i v =
        count == 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : _mm_cvtsi32_si128(int32_t(p[0]));
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

// The middle of a row, two pixels a step: the four channel sums of the
// full-weight window in 16-bit lanes (blue, green, red, alpha), the pixels
// that leave and enter each window read without clamping. Starts at x with
// the packed window sums and answers the next x, the sums handed back.
int32_t blurMiddleVector(const uint32_t* in, const BoxBlurKernel& k, uint8_t* out, int64_t step, int32_t x,
                         int32_t last, uint32_t& wRB, uint32_t& wGA) {
    const int32_t h = int32_t(k.half) - 1;
    const __m128i e = _mm_set1_epi16(int16_t(k.fullWeight())), m = _mm_set1_epi16(int16_t(k.edgeWeight));
    const __m128i recip = _mm_set1_epi32(int32_t(k.recip24));
    __m128i w = _mm_setr_epi16(int16_t(wRB & 0xFFFF), int16_t(wGA & 0xFFFF), int16_t(wRB >> 16),
                               int16_t(wGA >> 16), 0, 0, 0, 0);
    for (; x + 1 <= last; x += 2) {
        const __m128i leaving = pixelLanes(in + x - h - 1, 2), entering = pixelLanes(in + x + h + 1, 2);
        // The window of x + 1: one pixel in (x + h + 1), one out (x − h).
        const __m128i next = _mm_sub_epi16(_mm_add_epi16(w, entering), _mm_srli_si128(leaving, 8));
        const __m128i both = _mm_unpacklo_epi64(w, next);
        const __m128i sums =
            _mm_add_epi16(_mm_mullo_epi16(both, e), _mm_mullo_epi16(_mm_add_epi16(leaving, entering), m));
        const __m128i zero = _mm_setzero_si128();
        const __m128i first = divideLanes(_mm_unpacklo_epi16(sums, zero), recip);
        const __m128i second = divideLanes(_mm_unpackhi_epi16(sums, zero), recip);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(first, second), zero);
        const uint32_t p0 = uint32_t(_mm_cvtsi128_si32(bytes)),
                       p1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
        std::memcpy(out + step * x, &p0, 4);
        std::memcpy(out + step * (x + 1), &p1, 4);
        // The window of x + 2: x + h + 2 in, x − h + 1 out.
        w = _mm_sub_epi16(_mm_add_epi16(next, _mm_srli_si128(entering, 8)), pixelLanes(in + x - h + 1, 1));
    }
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), w);
    wRB = uint32_t(lanes[0]) | uint32_t(lanes[2]) << 16;
    wGA = uint32_t(lanes[1]) | uint32_t(lanes[3]) << 16;
    return x;
}
#endif

// One pass over a row of 32-bit pixels: output x goes to out + x × step.
// The window sum W of the full-weight pixels runs in two words of two
// 16-bit lanes (red and blue; green and alpha); every lane stays below
// 65536 because the total weight is at most 253.
void blurPixelRow(const uint32_t* in, int32_t n, const BoxBlurKernel& k, uint8_t* out, int64_t step) {
    const int32_t h = int32_t(k.half) - 1;
    const uint32_t e = k.fullWeight(), m = k.edgeWeight;
    auto at = [&](int32_t i) { return in[i < 0 ? 0 : i >= n ? n - 1 : i]; };
    auto rb = [](uint32_t p) { return p & 0x00FF00FFu; };
    auto ga = [](uint32_t p) { return (p >> 8) & 0x00FF00FFu; };
    uint32_t wRB = 0, wGA = 0;
    for (int32_t i = -h; i <= h; ++i) {
        wRB += rb(at(i));
        wGA += ga(at(i));
    }
#if defined(__SSE2__)
    // Pixels whose windows lie inside the row.
    // (The reciprocal gives the exact quotient of every sum, power-of-two
    // totals included.)
    const bool vector = rasterVectorFlag() && k.half < 64;
    const int32_t middleFirst = h + 1, middleLast = n - h - 2;
#endif
    for (int32_t x = 0; x < n; ++x) {
#if defined(__SSE2__)
        if (vector && x == middleFirst && middleLast > middleFirst) {
            x = blurMiddleVector(in, k, out, step, x, middleLast, wRB, wGA);
            if (x >= n) break;
        }
#endif
        const uint32_t left = at(x - h - 1), right = at(x + h + 1);
        const uint32_t sRB = e * wRB + m * (rb(left) + rb(right));
        const uint32_t sGA = e * wGA + m * (ga(left) + ga(right));
        uint32_t pixel = 0;
        if (sGA >> 16) {
            pixel = divideSum(sRB & 0xFFFF, k) | divideSum(sRB >> 16, k) << 16 |
                    divideSum(sGA & 0xFFFF, k) << 8 | divideSum(sGA >> 16, k) << 24;
        }
        std::memcpy(out + step * x, &pixel, 4);
        // Slide: the pixel at x + h + 1 enters, the one at x − h leaves.
        const uint32_t leaving = at(x - h);
        wRB = wRB + rb(right) - rb(leaving);
        wGA = wGA + ga(right) - ga(leaving);
    }
}

void blurMaskRow(const uint8_t* in, int32_t n, const BoxBlurKernel& k, uint8_t* out, int64_t step) {
    const int32_t h = int32_t(k.half) - 1;
    const uint32_t e = k.fullWeight(), m = k.edgeWeight;
    auto at = [&](int32_t i) -> uint32_t { return in[i < 0 ? 0 : i >= n ? n - 1 : i]; };
    uint32_t w = 0;
    for (int32_t i = -h; i <= h; ++i) w += at(i);
    // Where the window lies inside the row the reads need no clamping.
    const int32_t middleFirst = std::min(h + 1, n), middleEnd = std::max(middleFirst, n - h - 1);
    auto edge = [&](int32_t x) {
        const uint32_t right = at(x + h + 1);
        out[step * x] = uint8_t(divideSum(e * w + m * (at(x - h - 1) + right), k));
        w = w + right - at(x - h);
    };
    int32_t x = 0;
    for (; x < middleFirst; ++x) edge(x);
    for (; x < middleEnd; ++x) {
        const uint32_t right = in[x + h + 1];
        out[step * x] = uint8_t(divideSum(e * w + m * (in[x - h - 1] + right), k));
        w = w + right - in[x - h];
    }
    for (; x < n; ++x) edge(x);
}

// Runs the passes of every row: pass 0 from the input, the others between
// two work rows, the last into the transposed destination.
template <typename Pixel, typename RowPass>
bool blurRows(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int32_t n, int32_t rows,
              int32_t passes, double r, RowPass pass) {
    if (n <= 0 || rows <= 0) return true;
    BoxBlurKernel k;
    const int64_t step = int64_t(sizeof(Pixel));
    if (!makeBoxBlurKernel(n, k, r)) {
        for (int32_t i = 0; i < rows; ++i) {
            const uint8_t* row = src + srcStride * i;
            for (int32_t x = 0; x < n; ++x)
                std::memcpy(dst + dstStride * x + step * i, row + step * x, sizeof(Pixel));
        }
        return true;
    }
    if (passes <= 0) return true;
    std::unique_ptr<Pixel[]> work(new (std::nothrow) Pixel[size_t(n) * 2]);
    if (!work) return false;
    Pixel* one = work.get();
    Pixel* two = work.get() + n;
    for (int32_t i = 0; i < rows; ++i) {
        const Pixel* in = reinterpret_cast<const Pixel*>(src + srcStride * i);
        for (int32_t p = 0; p < passes; ++p) {
            const Pixel* from = p == 0 ? in : (p % 2 ? one : two);
            if (p == passes - 1) {
                pass(from, n, k, dst + step * i, dstStride);
            } else {
                Pixel* to = p % 2 ? two : one;
                pass(from, n, k, reinterpret_cast<uint8_t*>(to), step);
            }
        }
    }
    return true;
}

bool hasArea(const SRECT& r) {
    return !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin;
}

SRECT overlap(const SRECT& a, const SRECT& b) {
    if (!hasArea(a) || !hasArea(b)) return SRECT{};
    SRECT out{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
              std::min(a.ymax, b.ymax)};
    return hasArea(out) ? out : SRECT{};
}

SRECT moved(const SRECT& r, int32_t dx, int32_t dy) {
    return SRECT{r.xmin + dx, r.xmax + dx, r.ymin + dy, r.ymax + dy};
}

SRECT grown(const SRECT& r, int32_t dx, int32_t dy) {
    return SRECT{r.xmin - dx, r.xmax + dx, r.ymin - dy, r.ymax + dy};
}

SRECT surfaceRect(const BitmapSurface& s) {
    return SRECT{0, s.width(), 0, s.height()};
}

// Clears the parts of area (in source positions) outside bounds, at their
// destination positions (area's origin lands on at).
void clearOutside(BitmapSurface& target, const SRECT& area, const SRECT& bounds, SPOINT at) {
    const int32_t dx = at.x - area.xmin, dy = at.y - area.ymin;
    const SRECT inside = overlap(area, bounds);
    if (!hasArea(inside)) {
        const SRECT all = moved(area, dx, dy);
        target.fillRect(&all, 0);
        return;
    }
    const SRECT bands[4] = {
        {area.xmin, area.xmax, area.ymin, inside.ymin},
        {area.xmin, area.xmax, inside.ymax, area.ymax},
        {area.xmin, inside.xmin, inside.ymin, inside.ymax},
        {inside.xmax, area.xmax, inside.ymin, inside.ymax},
    };
    for (const SRECT& b : bands)
        if (hasArea(b)) {
            const SRECT d = moved(b, dx, dy);
            target.fillRect(&d, 0);
        }
}

// Copies area ∩ bounds of source to its place under at (area's origin).
void copyInside(BitmapSurface& source, BitmapSurface& target, const SRECT& area, const SRECT& bounds,
                SPOINT at) {
    const SRECT inside = overlap(overlap(area, bounds), surfaceRect(source));
    if (!hasArea(inside)) return;
    const CopySource from(&source);
    copyPixelsCore(from, target, inside,
                   SPOINT{at.x + inside.xmin - area.xmin, at.y + inside.ymin - area.ymin}, nullptr, nullptr,
                   true, nullptr);
}

RenderHost* hostOf(BitmapSurface& s) {
    return dynamic_cast<RenderHost*>(s.owner());
}

} // namespace

bool makeBoxBlurKernel(int32_t n, BoxBlurKernel& k, double r) {
    if (r > 254) r = 254;
    if (n * 0.5 < r) r = n * 0.5;
    if (!(r > 1)) return false;
    uint32_t scaleShift = 0;
    for (int32_t i = 1; i <= 7; ++i)
        if (r < double(1 << i)) {
            scaleShift = uint32_t(7 - i);
            break;
        }
    const uint32_t e = 1u << scaleShift;
    const double d = r * 0.5 - 0.5;
    const uint32_t h = uint32_t(std::trunc(d));
    const uint32_t m = uint32_t(std::trunc(d * e - double(h) * e));
    const uint32_t total = e + 2 * e * h + 2 * m;
    k.half = h + 1;
    k.span = 2 * (h + 1);
    k.recipInt = 65536 / total;
    const double q = 65536.0 / double(total);
    k.recipFrac = uint32_t(std::trunc((q - std::floor(q)) * 65536 + 1));
    k.recip24 = 16777216 / total + 1;
    k.primeWeight = 2 * e * (h + 1);
    k.scaleShift = scaleShift;
    k.edgeWeight = m;
    k.innerWeight = e - m;
    k.edgeShift = exactShift(m);
    k.innerShift = exactShift(e - m);
    k.middleCount = uint32_t(std::max<int64_t>(int64_t(n) - 2 * int64_t(h + 1), 0));
    k.totalShift = exactShift(total);
    if (k.edgeShift != k.innerShift) k.totalShift = 0;
    return true;
}

bool blurRowsTransposed(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride, int32_t n,
                        int32_t rows, int32_t passes, double r) {
    return blurRows<uint32_t>(src, srcStride, dst, dstStride, n, rows, passes, r,
                              [](const uint32_t* in, int32_t count, const BoxBlurKernel& k, uint8_t* out,
                                 int64_t step) { blurPixelRow(in, count, k, out, step); });
}

bool blurMaskRowsTransposed(double r, const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride,
                            int32_t n, int32_t rows, int32_t passes) {
    return blurRows<uint8_t>(src, srcStride, dst, dstStride, n, rows, passes, r,
                             [](const uint8_t* in, int32_t count, const BoxBlurKernel& k, uint8_t* out,
                                int64_t step) { blurMaskRow(in, count, k, out, step); });
}

bool blurImage(const BlurFilterCore& filter, BitmapSurface* source, const SRECT& sourceRect,
               BitmapSurface* destination, SPOINT destPoint, const FilterScale& scale) {
    if (!source || !destination) return false;
    SRECT from = sourceRect;
    SRECT to{destPoint.x, destPoint.x + (sourceRect.xmax - sourceRect.xmin), destPoint.y,
             destPoint.y + (sourceRect.ymax - sourceRect.ymin)};
    if (!clipCopyRects(source->width(), source->height(), *destination, from, to)) return true;
    const int32_t format = destination->format();
    if (format != 1 && format != 2) return true;
    const double u = (blurPassAmount(filter.blurX) - 1) * scale.x + 1,
                 v = (blurPassAmount(filter.blurY) - 1) * scale.y + 1;
    if (filter.quality == 0 || (u <= 1.00001 && v <= 1.00001)) {
        const CopySource copy(source);
        copyPixelsCore(copy, *destination, from, SPOINT{to.xmin, to.ymin}, nullptr, nullptr, true, nullptr);
        return true;
    }
    const int32_t width = from.xmax - from.xmin, height = from.ymax - from.ymin;
    // A source of another format is converted first.
    std::unique_ptr<BitmapSurface> converted;
    BitmapSurface* input = source;
    if (source->format() != format) {
        RenderHost* host = hostOf(*destination);
        if (!host) return false;
        converted.reset(host->createSurface(width, height, format, RenderHost::kCreateCpuPixels));
        if (!converted) return false;
        const CopySource copy(source);
        copyPixelsCore(copy, *converted, from, SPOINT{0, 0}, nullptr, nullptr, true, nullptr);
        input = converted.get();
        from = SRECT{0, width, 0, height};
    }
    if (!input->hasPixels() || !destination->hasPixels()) return true;
    const size_t workBytes = size_t(width) * size_t(height) * 4;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[workBytes]);
    if (!work) return false;
    SurfaceLock inputLock(*input, &from, 0);
    if (!inputLock) return false;
    int64_t inStride = 0;
    const uint8_t* in = pixelAddress(*input, from, inStride);
    bool done = false;
    if (in) {
        // Rows into the work image's columns.
        done = blurRowsTransposed(in, inStride, work.get(), int64_t(height) * 4, width, height,
                                  filter.quality, std::max(u, 1.0));
    }
    if (!done) return false;
    // The locks nest: a surface that is its own destination is locked twice.
    SurfaceLock outputLock(*destination, &to, 1);
    if (!outputLock) return false;
    int64_t outStride = 0;
    uint8_t* out = pixelAddress(*destination, to, outStride);
    if (!out) return false;
    return blurRowsTransposed(work.get(), int64_t(height) * 4, out, outStride, height, width, filter.quality,
                              std::max(v, 1.0));
}

BlurFilterCore::~BlurFilterCore() {
    blurX = blurY = 0;
    quality = 0;
}

void BlurFilterCore::generateRect(const SRECT&, const SRECT& in, SRECT& out, int32_t multiplier,
                                  const FilterScale& scale) const {
    const int64_t gx = int64_t(multiplier) * (blurExtent(blurX, scale.x, quality) >> 1);
    const int64_t gy = int64_t(multiplier) * (blurExtent(blurY, scale.y, quality) >> 1);
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    out = SRECT{clamp(in.xmin - gx), clamp(in.xmax + gx), clamp(in.ymin - gy), clamp(in.ymax + gy)};
}

int32_t BlurFilterCore::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                              const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) {
    if (!source || !destination) return 0;
    const int32_t gx = blurExtent(blurX, scale.x, quality) >> 1;
    const int32_t gy = blurExtent(blurY, scale.y, quality) >> 1;
    const SRECT G = moved(destRect, gx, gy);
    const SRECT C = overlap(G, surfaceRect(*destination));
    const SRECT P{sourceRect.xmin - gx, sourceRect.xmin - gx + (G.xmax - G.xmin), sourceRect.ymin - gy,
                  sourceRect.ymin - gy + (G.ymax - G.ymin)};
    if (!hasArea(G)) return 1;
    const double u = (blurPassAmount(blurX) - 1) * scale.x + 1, v = (blurPassAmount(blurY) - 1) * scale.y + 1;
    RenderHost* host = hostOf(*destination);
    const int32_t version = host ? host->contentVersion() : 13;
    bool inPlace = C == surfaceRect(*destination);
    if (inPlace && version >= contentversion::kInPlaceFilterCopy) {
        const int32_t gw = G.xmax - G.xmin, gh = G.ymax - G.ymin;
        const int64_t sourceArea =
            int64_t(sourceRect.xmax - sourceRect.xmin) * int64_t(sourceRect.ymax - sourceRect.ymin);
        CTGlobals* globals = destination->globals();
        BackgroundThreadManager* pool = globals ? globals->backgroundThreads : nullptr;
        const int32_t idle = pool ? pool->acquireIdle(15, nullptr, 0) : 0;
        const bool inside = C == G;
        const bool wouldBand =
            inside && sourceArea > 4000 &&
            (sourceRect.ymax - sourceRect.ymin) / (idle + 1) >= blurPassAmount(blurY) * scale.y;
        inPlace = u <= gw * 0.5 && v <= gh * 0.5 && !wouldBand;
    }
    const SPOINT origin{G.xmin, G.ymin};
    if (inPlace) {
        // A source that is the destination is read before it is cleared.
        if (source != destination) {
            clearOutside(*destination, P, boundsRect, origin);
            copyInside(*source, *destination, P, boundsRect, origin);
        } else {
            copyInside(*source, *destination, P, boundsRect, origin);
            clearOutside(*destination, P, boundsRect, origin);
        }
        const SRECT lockRect = overlap(grown(G, gx + 1, gy + 1), surfaceRect(*destination));
        SurfaceLock lock(*destination, &lockRect, 1);
        if (!lock) return 0;
        applyRows(destination, G, destination, G, boundsRect, scale, nullptr, SRECT{});
        return 1;
    }
    // Through a temporary surface with a margin around P.
    if (!host) return 0;
    const SRECT area = grown(P, gx + 1, gy + 1);
    const int64_t aw = int64_t(area.xmax) - area.xmin, ah = int64_t(area.ymax) - area.ymin;
    if (aw <= 0 || ah <= 0 || aw > INT32_MAX || ah > INT32_MAX ||
        !host->isBitmapSizeAllowed(int32_t(aw), int32_t(ah)))
        return 0;
    std::unique_ptr<BitmapSurface> temp(
        host->createSurface(int32_t(aw), int32_t(ah), destination->format(), RenderHost::kCreateCpuPixels));
    if (!temp) return 0;
    clearOutside(*temp, area, boundsRect, SPOINT{0, 0});
    copyInside(*source, *temp, area, boundsRect, SPOINT{0, 0});
    if (!blurImage(*this, temp.get(), SRECT{0, int32_t(aw), 0, int32_t(ah)}, temp.get(), SPOINT{0, 0}, scale))
        return 0;
    const CopySource blurred(temp.get());
    copyPixelsCore(blurred, *destination,
                   SRECT{gx + 1, gx + 1 + (G.xmax - G.xmin), gy + 1, gy + 1 + (G.ymax - G.ymin)}, origin,
                   nullptr, nullptr, true, nullptr);
    return 1;
}

int32_t BlurFilterCore::applyRows(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                                  const SRECT& destRect, const SRECT&, const FilterScale& scale,
                                  BitmapSurface*, const SRECT&) {
    if (!source || !destination) return 0;
    blurImage(*this, source, sourceRect, destination, SPOINT{destRect.xmin, destRect.ymin}, scale);
    return 1;
}

namespace {
// The settings a copy takes and equality compares.
template <class Blur>
auto blurSettings(Blur& f) {
    return std::tie(f.blurX, f.blurY, f.quality);
}
} // namespace

BitmapFilterCore* BlurFilterCore::clone() const {
    auto* copy = new BlurFilterCore();
    copy->copySettingsFrom(*this);
    return copy;
}

void BlurFilterCore::copySettingsFrom(const BitmapFilterCore& from) {
    if (from.filterType() != kFilterBlur) return;
    blurSettings(*this) = blurSettings(static_cast<const BlurFilterCore&>(from));
}

bool BlurFilterCore::equals(const BitmapFilterCore& other) const {
    if (other.filterType() != kFilterBlur) return false;
    return blurSettings(*this) == blurSettings(static_cast<const BlurFilterCore&>(other));
}

} // namespace player
