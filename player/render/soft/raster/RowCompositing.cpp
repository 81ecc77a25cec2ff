#include "player/render/soft/raster/RowCompositing.h"

#include <algorithm>
#include <cstring>

#include "player/render/soft/raster/DestinationRows.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterTables.h"

namespace player {

namespace {

// h(v) = (v + ((v + 255) >> 8) + 256) >> 8 of the overlay kinds, on signed
// sums.
inline int32_t h(int32_t v) {
    return (v + ((v + 255) >> 8) + 256) >> 8;
}

inline uint16_t clamp8(int32_t v) {
    return uint16_t(std::clamp(v, 0, 255));
}

// The standard alpha of the separable kinds.
inline uint16_t standardAlpha(uint32_t sa, uint32_t da) {
    return da == 255 ? 255 : uint16_t((sa + div255(da * (255 - sa))) & 0xFF);
}

// One colour lane of a separable kind, the kind fixed at compile time so
// that a pixel's three lanes inline without a switch each.
template <uint8_t kind>
inline uint16_t lane(int32_t s, int32_t d, int32_t sa, int32_t da) {
    switch (kind) {
    case kBlendMultiply:
        return clamp8(int32_t(div255(uint32_t(d * (255 - sa) + s * (d - da + 255)))));
    case kBlendScreen:
        return clamp8(int32_t(div255(uint32_t(255 * d + s * (255 - d)))));
    case kBlendLighten:
        return clamp8(std::max(d + int32_t(div255(uint32_t(s * (255 - da)))),
                               s + int32_t(div255(uint32_t(d * (255 - sa))))));
    case kBlendDarken:
        return clamp8(std::min(d + int32_t(div255(uint32_t(s * (255 - da)))),
                               s + int32_t(div255(uint32_t(d * (255 - sa))))));
    case kBlendDifference:
        return clamp8(int32_t(div255(uint32_t(std::max(0, 255 * (s + d) - 2 * std::min(da * s, sa * d))))));
    case kBlendInvert:
        return clamp8(int32_t(div255(uint32_t(std::max(0, 255 * d + 255 * sa - 2 * sa * d)))));
    case kBlendOverlay:
        if (2 * d > da) return clamp8(s + d - h(da * (sa - s) + (2 * s - sa) * d));
        return clamp8(int32_t(div255(uint32_t(std::max(0, d * (255 - sa) + s * (2 * d - da + 255))))));
    case kBlendHardlight:
        if (2 * s > sa) return clamp8(s + d - h(da * (sa - s) + (2 * s - sa) * d));
        return clamp8(int32_t(div255(uint32_t(std::max(0, d * (255 - sa) + s * (2 * d - da + 255))))));
    default:
        return uint16_t(d);
    }
}

template <uint8_t kind>
inline WidePixel separablePixel(const WidePixel& s, const WidePixel& d, int32_t sa, int32_t da) {
    return {lane<kind>(s.b, d.b, sa, da), lane<kind>(s.g, d.g, sa, da), lane<kind>(s.r, d.r, sa, da),
            standardAlpha(uint32_t(sa), uint32_t(da))};
}

inline uint16_t scaleBy(uint32_t a, uint32_t d) {
    const uint32_t v = a * d;
    return uint16_t(((v + v / 256 + 1) >> 8) & 0xFF);
}

} // namespace

WidePixel blendPixel(WidePixel s, WidePixel d, uint8_t kind, BlendShader* shader) {
    const int32_t sa = s.a & 0xFF, da = d.a & 0xFF;
    switch (kind) {
    case kBlendAdd:
        return {uint16_t(std::min(s.b + d.b, 255)), uint16_t(std::min(s.g + d.g, 255)),
                uint16_t(std::min(s.r + d.r, 255)), uint16_t(std::min(s.a + d.a, 255))};
    case kBlendSubtract:
        return {uint16_t(std::max(d.b - s.b, 0)), uint16_t(std::max(d.g - s.g, 0)),
                uint16_t(std::max(d.r - s.r, 0)), uint16_t(std::min(sa + da, 255))};
    case kBlendAlpha:
        return {scaleBy(uint32_t(sa), d.b), scaleBy(uint32_t(sa), d.g), scaleBy(uint32_t(sa), d.r),
                scaleBy(uint32_t(sa), d.a)};
    case kBlendErase:
        return {scaleBy(uint32_t(255 - sa), d.b), scaleBy(uint32_t(255 - sa), d.g),
                scaleBy(uint32_t(255 - sa), d.r), scaleBy(uint32_t(255 - sa), d.a)};
    case kBlendShader:
        if (shader) {
            shader->blend(&s, &d, 1, true);
            return d;
        }
        return {255, 255, 0, 0};
    case kBlendMultiply:
        return separablePixel<kBlendMultiply>(s, d, sa, da);
    case kBlendScreen:
        return separablePixel<kBlendScreen>(s, d, sa, da);
    case kBlendLighten:
        return separablePixel<kBlendLighten>(s, d, sa, da);
    case kBlendDarken:
        return separablePixel<kBlendDarken>(s, d, sa, da);
    case kBlendDifference:
        return separablePixel<kBlendDifference>(s, d, sa, da);
    case kBlendInvert:
        return separablePixel<kBlendInvert>(s, d, sa, da);
    case kBlendOverlay:
        return separablePixel<kBlendOverlay>(s, d, sa, da);
    case kBlendHardlight:
        return separablePixel<kBlendHardlight>(s, d, sa, da);
    default: {
        WidePixel out = d;
        blendConstantOver(s, &out, 1);
        return out;
    }
    }
}

void blendRow(const WidePixel* src, WidePixel* dst, int32_t n, uint8_t kind, bool constantSource,
              BlendShader* shader) {
    if (n <= 0) return;
    switch (kind) {
    case kBlendShader:
        if (shader) {
            shader->blend(src, dst, n, constantSource);
            return;
        }
        [[fallthrough]];
    case kBlendNormal0:
    case kBlendNormal:
    case kBlendLayer:
        if (constantSource)
            blendConstantOver(*src, dst, n);
        else
            blendSourceOver(src, dst, n);
        return;
    default:
        if (kind > kBlendShader) {
            if (constantSource)
                blendConstantOver(*src, dst, n);
            else
                blendSourceOver(src, dst, n);
            return;
        }
        if (rasterVectorFlag() && blendRowVector(src, dst, n, kind, constantSource)) return;
        for (int32_t i = 0; i < n; ++i)
            dst[i] = blendPixel(constantSource ? *src : src[i], dst[i], kind, nullptr);
        return;
    }
}

void unpackArgbRow(WidePixel* out, const uint32_t* argb, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = WidePixel::fromArgb(argb[i]);
}

void packArgbRow(uint32_t* argb, const WidePixel* in, int32_t n) {
    for (int32_t i = 0; i < n; ++i) argb[i] = in[i].toArgb();
}

void fillRowOpaqueWhite(const RowTarget&, int32_t x0, int32_t x1, WidePixel* px) {
    for (int32_t i = 0, n = x1 - x0; i < n; ++i) px[i] = {255, 255, 255, 255};
}

void fillRowZero(const RowTarget&, int32_t x0, int32_t x1, WidePixel* px) {
    if (x1 > x0) std::memset(static_cast<void*>(px), 0, size_t(x1 - x0) * sizeof(WidePixel));
}

} // namespace player
