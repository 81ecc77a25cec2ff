// The fill and line styles the GPU renderer draws tessellated shapes and
// meshes with. The conversion of command lists and the readers of shape
// style records make them; the renderer reads them. Every fill starts with
// its translucent flag and its kind. The morph variants hold a start and an
// end state and compute the current one from a ratio between 0 and 1.
#pragma once

#include <cstdint>

#include "player/geometry/MATRIX.h"

namespace player {

class SBitmapCore;

// Each 8-bit channel of a moved toward b by t (16.16), rounded.
uint32_t lerpColor(uint32_t a, uint32_t b, int32_t t);
// Each of the six elements of a moved toward b by t (16.16) in 64 bits,
// rounded half up; both in fixed form (a float operand is converted first).
MATRIX lerpMatrix(const MATRIX& a, const MATRIX& b, int32_t t);

struct GPUFill {
    static constexpr uint8_t kSolid = 0;
    static constexpr uint8_t kBitmap = 1;
    static constexpr uint8_t kGradient = 2;

    uint8_t translucent = 0;
    uint8_t kind = kSolid;

    explicit GPUFill(uint8_t k) : kind(k) {}
    virtual ~GPUFill() = default;
    GPUFill(const GPUFill&) = default;
    GPUFill& operator=(const GPUFill&) = default;
    // The state at ratio (0 … 1); static fills keep theirs.
    virtual void setRatio(float ratio) { (void)ratio; }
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

struct GPUMorphSolidFill : GPUSolidFill {
    uint32_t startColor = 0xFF000000;
    uint32_t endColor = 0xFF000000;

    GPUMorphSolidFill() = default;
    GPUMorphSolidFill(uint32_t start, uint32_t end) : startColor(start), endColor(end) {}
    void setRatio(float ratio) override;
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
    // The key of the renderer's ramps: of the count, type, interpolation and
    // colours (not the spread nor the ratios, which the ramp cache compares).
    uint32_t hash = 0;

    void updateKey();
};

struct GPUGradientFill : GPUFill {
    static constexpr float kMaxFocal = 0.9765625f;

    GPUGradient gradient;
    // Gradient square (±16384) to local twips.
    FMATRIX matrix;
    // The ramp's space (u across [0, 1] for a linear gradient, radius 1 for
    // the others) to local twips, as setMatrix derives it.
    FMATRIX rampMatrix;

    GPUGradientFill() : GPUFill(kGradient) {}
    explicit GPUGradientFill(uint8_t type) : GPUFill(kGradient) { gradient.type = type; }
    // The first 16 stops; translucent when any colour is not opaque.
    void setStops(int32_t count, const uint32_t* colors, const uint8_t* ratios);
    void setSpread(uint8_t spread) {
        gradient.spread = spread;
        gradient.updateKey();
    }
    void setInterpolation(uint8_t linearRGB) {
        gradient.linearRGB = linearRGB;
        gradient.updateKey();
    }
    // Held to ±0.9765625.
    void setFocalPoint(float focal);
    // A content matrix (the gradient square to shape space).
    void setMatrix(const MATRIX& m);
};

struct GPUMorphGradientFill : GPUGradientFill {
    int32_t morphStopCount = 0;
    uint32_t startColors[GPUGradient::kMaxStops] = {};
    uint32_t endColors[GPUGradient::kMaxStops] = {};
    uint8_t startRatios[GPUGradient::kMaxStops] = {};
    uint8_t endRatios[GPUGradient::kMaxStops] = {};
    MATRIX startMatrix;
    MATRIX endMatrix;
    // A focal morph's focal point at either end (8.8 as read).
    int16_t startFocal = 0, endFocal = 0;
    // Not a number until the first setRatio, which therefore always computes.
    float lastRatio;

    explicit GPUMorphGradientFill(uint8_t type);
    void setMorphStops(int32_t count, const uint32_t* starts, const uint8_t* startRatioList,
                       const uint32_t* ends, const uint8_t* endRatioList);
    void setRatio(float ratio) override;
    // How many times setRatio computed a new state.
    uint32_t computations = 0;
};

struct GPUBitmapFill : GPUFill {
    // The store the renderer takes its texture from (not owned).
    SBitmapCore* texture = nullptr;
    int32_t repeat = 0;
    uint8_t smoothing = 0;
    // The texture matrix was given explicitly and is used unchanged.
    uint8_t projective = 0;
    // The texture matrix holds what a draw derived from matrix.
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
    // A content matrix: a to d from 16.16, the translation as it is.
    void setMatrix(const MATRIX& m);
    void setTextureMatrix(const float m[16]);
    void cacheTextureMatrix(const float m[16]);
};

struct GPUMorphBitmapFill : GPUBitmapFill {
    MATRIX startMatrix;
    MATRIX endMatrix;

    void setRatio(float ratio) override;
};

struct GPULineStyle {
    // 0 round, 1 bevel, 2 miter.
    static constexpr uint8_t kJoinRound = 0, kJoinBevel = 1, kJoinMiter = 2;
    // 0 round, 1 none, 2 square.
    static constexpr uint8_t kCapRound = 0, kCapNone = 1, kCapSquare = 2;

    // Twips.
    int32_t width = 0;
    float miterLimit = 4.0f;
    uint8_t joins = kJoinRound;
    uint8_t startCaps = kCapRound;
    uint8_t endCaps = kCapRound;
    // The scale-mode bits of the line flags (2 no horizontal, 4 no vertical scaling).
    uint16_t scaleFlags = 0;
    // Owned.
    GPUFill* fill = nullptr;

    GPULineStyle() = default;
    virtual ~GPULineStyle() { delete fill; }
    GPULineStyle(const GPULineStyle&) = delete;
    GPULineStyle& operator=(const GPULineStyle&) = delete;

    // Takes the fill (the one it replaces is deleted).
    void setFill(GPUFill* f) {
        if (f != fill) delete fill;
        fill = f;
    }
    void setWidth(uint32_t twips) { width = int32_t(twips & 0x7FFFFFFF); }
    // 8.8; below 1.0 gives 1.0.
    void setMiterLimit(uint32_t v) { miterLimit = v < 256 ? 1.0f : float(v) / 256.0f; }
    virtual void setRatio(float ratio) { (void)ratio; }
};

struct GPUMorphLineStyle : GPULineStyle {
    uint16_t startWidth = 1;
    uint16_t endWidth = 1;

    void setRatio(float ratio) override;
};

} // namespace player
