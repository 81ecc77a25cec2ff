#include "player/render/soft/filters/ShadowFilterCore.h"
#include "player/foundation/ContentVersions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>

#include "player/geometry/GeometryMath.h"
#include "player/geometry/PixelOps.h"
#include "player/render/soft/RenderHost.h"
#include "player/render/soft/bitmap/PixelCopy.h"
#include "player/render/soft/fills/GradRampHashTable.h"
#include "player/render/soft/filters/BlurFilterCore.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/render/soft/surface/SurfaceLock.h"

namespace player {

namespace {

constexpr int32_t kMaxShadowBands = 15;

int32_t clampToInt32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

int64_t roundWide(double v) {
    if (v != v) return 0;
    return int64_t(std::llrint(std::clamp(v, -4e18, 4e18)));
}

bool shadowHasArea(const SRECT& r) {
    return !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin;
}

SRECT shadowOverlap(const SRECT& a, const SRECT& b) {
    if (!shadowHasArea(a) || !shadowHasArea(b)) return SRECT{};
    SRECT out{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
              std::min(a.ymax, b.ymax)};
    return shadowHasArea(out) ? out : SRECT{};
}

// C over Dp: C + Dp × (256 − C's alpha) >> 8 per channel.
uint32_t overPixel(uint32_t c, uint32_t d) {
    const uint32_t k = 256 - (c >> 24);
    const uint32_t rb = (c & 0x00FF00FFu) + ((((d & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu);
    const uint32_t ag = ((c >> 8) & 0x00FF00FFu) + (((((d >> 8) & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu);
    return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

uint32_t readPixel(const uint8_t* row, int32_t x) {
    uint32_t v;
    std::memcpy(&v, row + int64_t(x) * 4, 4);
    return v;
}

} // namespace

ShadowOffset shadowOffset(double distance, double angle, const FilterScale& scale) {
    if (distance != distance) distance = 0;
    if (angle != angle) angle = 0;
    const double p = distance * std::sin(angle + 1.57079632) * scale.x;
    const double q = distance * std::cos(angle + 1.57079632) * scale.y;
    const double r = std::sqrt(p * p + q * q);
    const double phi = std::atan2(p, q);
    ShadowOffset o;
    o.X = roundWide(r * std::sin(phi) * 256 + 65536);
    o.Y = roundWide(-r * std::cos(phi) * 256 + 65536);
    o.ix = clampToInt32(o.X / 256 - 256);
    o.iy = clampToInt32(o.Y / 256 - 256);
    o.fx = int32_t(o.X % 256);
    o.fy = int32_t(o.Y % 256);
    return o;
}

void extractAlphaMask(BitmapSurface& surface, uint8_t* mask, const SRECT& rect, int64_t maskStride,
                      bool invert) {
    if (!surface.hasPixels() || !shadowHasArea(rect)) return;
    SurfaceLock lock(surface, &rect, 0);
    if (!lock) return;
    int64_t stride = 0;
    const uint8_t* first = pixelAddress(surface, rect, stride);
    if (!first) return;
    const uint8_t flip = invert ? 0xFF : 0;
    for (int32_t y = 0; y < rect.ymax - rect.ymin; ++y) {
        const uint8_t* row = first + stride * y;
        uint8_t* out = mask + maskStride * y;
        for (int32_t x = 0; x < rect.xmax - rect.xmin; ++x) out[x] = uint8_t(row[x * 4 + 3] ^ flip);
    }
}

ShadowFilterCore::~ShadowFilterCore() {
    color = color2 = 0;
    blurX = blurY = angle = distance = 0;
    quality = strength = 0;
}

namespace {
// The settings a copy takes and equality compares.
template <class Shadow>
auto shadowSettings(Shadow& f) {
    return std::tie(f.color, f.color2, f.blurX, f.blurY, f.quality, f.strength, f.angle, f.distance, f.inner,
                    f.knockout, f.compositeSource, f.bevel, f.onTop);
}
} // namespace

void ShadowFilterCore::copySettingsFrom(const BitmapFilterCore& from) {
    if (from.filterType() != filterType()) return;
    shadowSettings(*this) = shadowSettings(static_cast<const ShadowFilterCore&>(from));
}

bool ShadowFilterCore::equals(const BitmapFilterCore& other) const {
    if (other.filterType() != filterType()) return false;
    return shadowSettings(*this) == shadowSettings(static_cast<const ShadowFilterCore&>(other));
}

void ShadowFilterCore::generateRect(const SRECT& boundsRect, const SRECT& in, SRECT& out, int32_t m,
                                    const FilterScale& scale) const {
    const int64_t hx = blurHalfExtent(blurX, scale.x, quality), hy = blurHalfExtent(blurY, scale.y, quality);
    const ShadowOffset o = shadowOffset(distance, angle, scale);
    const int64_t mix = int64_t(m) * o.ix, miy = int64_t(m) * o.iy;
    int64_t x0 = in.xmin, x1 = in.xmax, y0 = in.ymin, y1 = in.ymax;
    if (bevel) {
        const int64_t gx = m * hx + std::abs(mix), gy = m * hy + std::abs(miy);
        x0 -= gx, x1 += gx, y0 -= gy, y1 += gy;
    } else {
        x0 += std::min<int64_t>(0, mix - m * hx);
        x1 += std::max<int64_t>(0, mix + m * hx);
        y0 += std::min<int64_t>(0, miy - m * hy);
        y1 += std::max<int64_t>(0, miy + m * hy);
    }
    out = SRECT{clampToInt32(x0), clampToInt32(x1), clampToInt32(y0), clampToInt32(y1)};
    if (inner) out = shadowOverlap(out, boundsRect);
}

int32_t ShadowFilterCore::apply(BitmapSurface* source, const SRECT& sourceRect, BitmapSurface* destination,
                                const SRECT& destRect, const SRECT& boundsRect, const FilterScale& scale) {
    if (!source || !destination || destination->format() != 2) return 0;
    RenderHost* host = dynamic_cast<RenderHost*>(destination->owner());
    // Drawing the object over its effect reads pixels the effect wrote.
    std::unique_ptr<BitmapSurface> copy;
    if (!knockout && !inner && !onTop && compositeSource && source == destination) {
        if (!host) return 0;
        copy.reset(host->createSurface(source->width(), source->height(), source->format(),
                                       RenderHost::kCreateCpuPixels));
        if (!copy) return 0;
        const CopySource from(source);
        copyPixelsCore(from, *copy, SRECT{0, source->width(), 0, source->height()}, SPOINT{0, 0}, nullptr,
                       nullptr, true, nullptr);
        source = copy.get();
    }
    int32_t cx = 0, cy = 0;
    if (!inner) {
        SRECT grown;
        generateRect(boundsRect, SRECT{0, 100, 0, 100}, grown, 1, scale);
        cx = -grown.xmin;
        cy = -grown.ymin;
    }
    SRECT O;
    generateRect(boundsRect, sourceRect, O, 1, scale);
    if (!shadowHasArea(O) || !shadowHasArea(destRect)) return 1;
    // Rectangles from script sizes: the sums in 64 bits, saturated.
    auto sum = [](int64_t a, int64_t b, int64_t c = 0) { return saturateToInt32(a + b - c); };
    const SRECT D{sum(destRect.xmin, cx), sum(destRect.xmax, cx), sum(destRect.ymin, cy),
                  sum(destRect.ymax, cy)};
    const SRECT S{O.xmin, sum(O.xmin, D.xmax, D.xmin), O.ymin, sum(O.ymin, D.ymax, D.ymin)};
    const SRECT Dc = shadowOverlap(D, SRECT{0, destination->width(), 0, destination->height()});
    if (!shadowHasArea(Dc)) return 1;
    const SRECT Sc{sum(S.xmin, Dc.xmin, D.xmin), sum(S.xmax, Dc.xmax, D.xmax), sum(S.ymin, Dc.ymin, D.ymin),
                   sum(S.ymax, Dc.ymax, D.ymax)};
    if (!shadowHasArea(Sc)) return 0;
    const int32_t version = host ? host->contentVersion() : 13;
    const SRECT E = version >= contentversion::kShadowClippedBounds ? Sc : S;
    const SRECT sourceLock = shadowOverlap(Sc, SRECT{0, source->width(), 0, source->height()});
    std::unique_ptr<SurfaceLock> lockSource;
    if (shadowHasArea(sourceLock)) {
        lockSource = std::make_unique<SurfaceLock>(*source, &sourceLock, 0);
        if (!*lockSource) return 0;
    }
    SurfaceLock lockDestination(*destination, &Dc, 1);
    if (!lockDestination) return 0;
    FilterBands bands{host, std::min(forcedBands, kMaxShadowBands), 4000};
    return runFilterBands(*this, source, Sc, destination, Dc, boundsRect, scale, nullptr, E, true, bands);
}

int32_t ShadowFilterCore::applyRows(BitmapSurface* source, const SRECT& S, BitmapSurface* destination,
                                    const SRECT& D, const SRECT& boundsRect, const FilterScale& scale,
                                    BitmapSurface*, const SRECT& E) {
    if (!source || !destination) return 0;
    if (!shadowHasArea(S) || !shadowHasArea(D)) return 1;
    const ShadowOffset o = shadowOffset(distance, angle, scale);
    const bool inverts = invertsMask();
    // 2. The mask rectangle.
    SRECT M = S;
    if (bevel) {
        M = SRECT{S.xmin - std::abs(o.ix), S.xmax + std::abs(o.ix), S.ymin - std::abs(o.iy),
                  S.ymax + std::abs(o.iy)};
    } else {
        M = SRECT{S.xmin - o.ix, S.xmax - o.ix, S.ymin - o.iy, S.ymax - o.iy};
    }
    const SRECT sourceArea{0, source->width(), 0, source->height()};
    // 3. The object under an inner or on-top effect.
    if (!knockout && compositeSource && (inner || onTop)) {
        const CopySource from(source);
        SRECT part = shadowOverlap(S, sourceArea);
        if (shadowHasArea(part))
            copyPixelsCore(from, *destination, part,
                           SPOINT{D.xmin + part.xmin - S.xmin, D.ymin + part.ymin - S.ymin}, nullptr, nullptr,
                           true, nullptr);
    }
    auto compositeObject = [&] {
        if (knockout || inner || !compositeSource || onTop) return;
        const CopySource from(source);
        SRECT part = shadowOverlap(S, sourceArea);
        if (shadowHasArea(part))
            copyPixelsCore(from, *destination, part,
                           SPOINT{D.xmin + part.xmin - S.xmin, D.ymin + part.ymin - S.ymin}, nullptr, nullptr,
                           false, nullptr);
    };
    if (!destination->hasPixels() || !source->hasPixels()) {
        compositeObject();
        return 1;
    }
    // 5. The mask: M with margins for the blur and the 2 × 2 samples.
    const double ux = (blurPassAmount(blurX) - 1) * scale.x + 1,
                 uy = (blurPassAmount(blurY) - 1) * scale.y + 1;
    const int64_t bx = std::max<int64_t>(blurHalfExtent(blurX, scale.x, quality) + 1, 0);
    int64_t by = std::max<int64_t>(blurHalfExtent(blurY, scale.y, quality) + 1, 0);
    const int64_t W = (int64_t(M.xmax) - M.xmin + 1) + 2 * bx;
    int64_t H = (int64_t(M.ymax) - M.ymin + 1) + 2 * by;
    if (double(H / 2) < uy) {
        const int64_t k = roundWide(uy - double(H / 2));
        H += 2 * k;
        by += k;
    }
    RenderHost* host = dynamic_cast<RenderHost*>(destination->owner());
    if (W <= 0 || H <= 0 || W > INT32_MAX || H > INT32_MAX) return 0;
    if (host && !host->isBitmapSizeAllowed(int32_t(W), int32_t(H))) return 0;
    const size_t maskBytes = size_t(W) * size_t(H);
    std::unique_ptr<uint8_t[]> mask(new (std::nothrow) uint8_t[maskBytes]);
    if (!mask) return 0;
    const int64_t ox = int64_t(M.xmin) - bx - 1, oy = int64_t(M.ymin) - by - 1;
    // 6, 7. Outside the object: 0, or 255 for an inverted inner mask.
    const bool invert = inner && inverts;
    std::memset(mask.get(), invert ? 255 : 0, maskBytes);
    const SRECT maskArea{clampToInt32(ox), clampToInt32(ox + W), clampToInt32(oy), clampToInt32(oy + H)};
    const SRECT R = shadowOverlap(shadowOverlap(maskArea, boundsRect), sourceArea);
    if (shadowHasArea(R)) {
        uint8_t* at = mask.get() + (R.ymin - oy) * W + (R.xmin - ox);
        if (source->format() == 2) {
            extractAlphaMask(*source, at, R, W, invert);
        } else {
            for (int32_t y = 0; y < R.ymax - R.ymin; ++y)
                std::memset(at + y * W, invert ? 0 : 255, size_t(R.xmax - R.xmin));
        }
    }
    // 8. The blur.
    if (ux > 1.00001 || uy > 1.00001) {
        std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[maskBytes]);
        if (!work) return 0;
        if (!blurMaskRowsTransposed(std::max(ux, 1.0), mask.get(), W, work.get(), H, int32_t(W), int32_t(H),
                                    quality) ||
            !blurMaskRowsTransposed(std::max(uy, 1.0), work.get(), H, mask.get(), W, int32_t(H), int32_t(W),
                                    quality))
            return 0;
    }
    // 9. The effect.
    const uint32_t c1 = scalePixelByAlpha(color | 0xFF000000u, color >> 24);
    const uint32_t c2 = scalePixelByAlpha(color2 | 0xFF000000u, color2 >> 24);
    const int32_t w11 = ((256 - o.fx) * (256 - o.fy)) >> 8, w10 = (o.fx * (256 - o.fy)) >> 8,
                  w01 = ((256 - o.fx) * o.fy) >> 8, w00 = 256 - w11 - w10 - w01;
    auto maskAt = [&](int64_t x, int64_t y) -> int32_t { return mask[size_t((y - oy) * W + (x - ox))]; };
    auto sampleBehind = [&](int64_t x, int64_t y) {
        const int32_t A = maskAt(x, y), L = maskAt(x - 1, y), U = maskAt(x, y - 1), UL = maskAt(x - 1, y - 1);
        if (A == L && A == U && A == UL) return A;
        return (A * w11 + L * w10 + U * w01 + UL * w00) >> 8;
    };
    auto sampleAhead = [&](int64_t x, int64_t y) {
        const int32_t A = maskAt(x, y), R1 = maskAt(x + 1, y), B = maskAt(x, y + 1),
                      BR = maskAt(x + 1, y + 1);
        if (A == R1 && A == B && A == BR) return A;
        return (A * w11 + R1 * w10 + B * w01 + BR * w00) >> 8;
    };
    const uint32_t* ramp = rampOf();
    auto colourOf = [&](int32_t v) -> uint32_t {
        if (ramp) {
            int32_t t = (strength * v) >> 8;
            if (bevel) t = (t + 256) / 2;
            return ramp[std::clamp(t, 0, 255)];
        }
        if (v >= 0)
            return scalePixelByAlpha(c1, uint32_t(std::min<int64_t>(255, (int64_t(strength) * v) >> 8)));
        return scalePixelByAlpha(c2, uint32_t(std::min<int64_t>(255, (int64_t(strength) * -v) >> 8)));
    };
    const int32_t insideW = inner ? source->width() : boundsRect.xmax - boundsRect.xmin;
    const int32_t insideH = inner ? source->height() : boundsRect.ymax - boundsRect.ymin;
    int64_t dstStride = 0;
    uint8_t* dstFirst = pixelAddress(*destination, SPOINT{D.xmin, D.ymin}, dstStride);
    int64_t srcStride = 0;
    const uint8_t* srcFirst = pixelAddress(*source, SPOINT{0, 0}, srcStride);
    if (!dstFirst || !srcFirst) {
        compositeObject();
        return 1;
    }
    const int32_t width = D.xmax - D.xmin, height = D.ymax - D.ymin;
    const bool drops = inverts;
    for (int32_t i = 0; i < height; ++i) {
        uint8_t* out = dstFirst + dstStride * i;
        const int64_t sy = int64_t(S.ymin) + i, ey = int64_t(E.ymin) + i;
        const bool rowInside = ey >= 0 && ey < insideH;
        if (inner && !rowInside) {
            std::memset(out, 0, size_t(width) * 4);
            continue;
        }
        int32_t lastV = INT32_MIN;
        uint32_t C = 0;
        for (int32_t j = 0; j < width; ++j) {
            const int64_t sx = int64_t(S.xmin) + j, ex = int64_t(E.xmin) + j;
            int32_t v = sampleBehind(sx - o.ix, sy - o.iy);
            if (bevel) v = sampleAhead(sx + o.ix, sy + o.iy) - v;
            if (v != lastV) {
                C = colourOf(v);
                lastV = v;
            }
            const bool inside = rowInside && ex >= 0 && ex < insideW;
            uint32_t srcA = 0;
            if (inside && ex < source->width() && ey < source->height())
                srcA = readPixel(srcFirst + srcStride * ey, int32_t(ex)) >> 24;
            uint32_t result;
            if (inner) {
                if (!inside) {
                    result = 0;
                } else if (knockout || !compositeSource) {
                    result = scalePixelByAlpha(C, srcA);
                } else {
                    const uint32_t dp = readPixel(out, j);
                    const uint32_t dpA = dp >> 24;
                    result = dpA == 255
                                 ? overPixel(C, dp)
                                 : scalePixelByAlpha(overPixel(C, unpremultiplyPixel(dp) | 0xFF000000u), dpA);
                }
            } else if (!knockout) {
                result = !drops && onTop && inside ? overPixel(C, readPixel(out, j)) : C;
            } else {
                result = inside && (drops || !onTop) ? scalePixelByAlpha(C, 255 - srcA) : C;
            }
            std::memcpy(out + int64_t(j) * 4, &result, 4);
        }
    }
    mask.reset();
    compositeObject();
    return 1;
}

BitmapFilterCore* DropShadowFilterCore::clone() const {
    auto* c = new DropShadowFilterCore();
    c->copySettingsFrom(*this);
    return c;
}

GlowFilterCore::GlowFilterCore() : ShadowFilterCore(kFilterGlow) {
    color = 0xFFFF0000;
    blurX = blurY = 6;
    strength = 512;
    angle = 0;
    distance = 0;
}

BitmapFilterCore* GlowFilterCore::clone() const {
    auto* c = new GlowFilterCore();
    c->copySettingsFrom(*this);
    return c;
}

BevelFilterCore::BevelFilterCore() : ShadowFilterCore(kFilterBevel) {
    color = 0xFFFFFFFF;
    inner = 1;
    bevel = 1;
}

BitmapFilterCore* BevelFilterCore::clone() const {
    auto* c = new BevelFilterCore();
    c->copySettingsFrom(*this);
    return c;
}

GradientFilterCore::GradientFilterCore(bool bevelKind)
    : ShadowFilterCore(bevelKind ? kFilterGradientBevel : kFilterGradientGlow) {
    color = 0xFF000000;
    inner = 1;
    bevel = bevelKind ? 1 : 0;
}

const char* GradientFilterCore::className() const {
    return bevel ? "vantel.filters.GradientBevelFilter" : "vantel.filters.GradientGlowFilter";
}

void GradientFilterCore::rebuildRamp() {
    if (gradient.count == 0) {
        std::fill(std::begin(ramp), std::end(ramp), 0u);
        return;
    }
    buildGradientRamp(gradient, ramp, 0);
}

BitmapFilterCore* GradientFilterCore::clone() const {
    auto* c = new GradientFilterCore(bevel != 0);
    c->copySettingsFrom(*this);
    return c;
}

void GradientFilterCore::copySettingsFrom(const BitmapFilterCore& from) {
    if (from.filterType() != filterType()) return;
    ShadowFilterCore::copySettingsFrom(from);
    const auto& f = static_cast<const GradientFilterCore&>(from);
    gradient = f.gradient;
    std::copy(std::begin(f.ramp), std::end(f.ramp), ramp);
}

bool GradientFilterCore::equals(const BitmapFilterCore& other) const {
    if (!ShadowFilterCore::equals(other)) return false;
    const auto& o = static_cast<const GradientFilterCore&>(other);
    if (gradient.count != o.gradient.count) return false;
    for (int32_t i = 0; i < gradient.count && i < GradientRecord::kMaxStops; ++i)
        if (gradient.colors[i] != o.gradient.colors[i] || gradient.ratios[i] != o.gradient.ratios[i])
            return false;
    return true;
}

} // namespace player
