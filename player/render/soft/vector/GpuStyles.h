// The fill and line styles the GPU renderer draws tessellated shapes and
// meshes with. The conversion of command lists makes them; the renderer
// reads them. Every fill starts with its translucent flag and its kind.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"

namespace player {

class SBitmapCore;

struct GPUFill {
    static constexpr uint8_t kSolid = 0;
    static constexpr uint8_t kBitmap = 1;
    static constexpr uint8_t kGradient = 2;

    uint8_t translucent = 0;
    uint8_t kind = kSolid;

    explicit GPUFill(uint8_t k) : kind(k) {}
    virtual ~GPUFill() = default;
};

struct GPUSolidFill : GPUFill {
    uint32_t color = 0xFF000000;

    GPUSolidFill() : GPUFill(kSolid) {}
    explicit GPUSolidFill(uint32_t argb) : GPUFill(kSolid) { setColor(argb); }
    void setColor(uint32_t argb) {
        color = argb;
        translucent = (argb >> 24) < 0xFF ? 1 : 0;
    }
};

struct GPUGradient {
    static constexpr int32_t kMaxStops = 16;
    // 0 linear, 1 radial, 2 focal.
    uint8_t type = 0;
    // 0 pad, 1 repeat, 2 reflect.
    uint8_t spread = 0;
    // 1: colours are interpolated in linear RGB.
    uint8_t linearRGB = 0;
    // −0.9765625 … 0.9765625; 0 unless focal.
    float focal = 0;
    uint8_t count = 0;
    uint8_t ratios[kMaxStops] = {};
    // ARGB, not premultiplied.
    uint32_t colors[kMaxStops] = {};
    // Of the stops, spread and interpolation: the key of the renderer's ramps.
    uint32_t hash = 0;
};

struct GPUGradientFill : GPUFill {
    GPUGradient gradient;
    // Gradient square to local twips.
    FMATRIX matrix;

    GPUGradientFill() : GPUFill(kGradient) {}
};

struct GPUBitmapFill : GPUFill {
    // The store the renderer takes its texture from (not owned).
    SBitmapCore* texture = nullptr;
    int32_t repeat = 0;
    uint8_t smoothing = 0;
    uint8_t projective = 0;
    uint8_t cachedMatrixValid = 0;
    // Texture-mapped: samples at (U / W, V / W) of textureMatrix.
    uint8_t perVertexUVT = 0;
    // Bitmap pixels to local twips: a, b, c, d (scales) and tx, ty (twips).
    FMATRIX matrix;
    // Local (x, y, 0, 1) as a row vector times this matrix gives (U, V, W, 1):
    // element [4 × row + column], which is the column-major form of the
    // column-vector matrix the renderer uploads.
    float textureMatrix[16] = {};
    uint8_t hasAlpha = 0;

    GPUBitmapFill() : GPUFill(kBitmap) {}
    void setMatrix(const FMATRIX& m) {
        matrix = m;
        projective = 0;
        cachedMatrixValid = 0;
    }
};

struct GPULineStyle {
    // 0 round, 1 bevel, 2 miter.
    static constexpr uint8_t kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2;
    // 0 round, 1 none, 2 square.
    static constexpr uint8_t kCapRound = 0, kCapNone = 1, kCapSquare = 2;

    int32_t width = 0;
    float miterLimit = 1.0f;
    uint8_t joins = kJoinRound;
    uint8_t startCaps = kCapRound;
    uint8_t endCaps = kCapRound;
    // The scale-mode bits of the line flags (2 no horizontal, 4 no vertical scaling).
    uint16_t scaleFlags = 0;
    // Owned.
    GPUFill* fill = nullptr;

    GPULineStyle() = default;
    ~GPULineStyle() { delete fill; }
    GPULineStyle(const GPULineStyle&) = delete;
    GPULineStyle& operator=(const GPULineStyle&) = delete;
};

} // namespace player
