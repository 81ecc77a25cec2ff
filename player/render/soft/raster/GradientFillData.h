// The kind data of gradient fills and shader fills, and the stop record that
// also keys the gradient ramp cache.
#pragma once

#include <cstdint>
#include <memory>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"

namespace player {

class GradRampHashTable;
class RenderHost;
struct ColorTransformTable;
class ShaderExecution;

struct GradientRecord {
    static constexpr int32_t kMaxStops = 16;
    uint8_t count = 0;
    uint8_t ratios[kMaxStops] = {};
    // ARGB, not premultiplied.
    uint32_t colors[kMaxStops] = {};
};

// Count, ratios, and colour words (RGB | alpha percent × 255 / 100 << 24);
// more than 16 stops keep the first 16, alphas are held to 0..100 percent.
void makeGradientRecord(GradientRecord& record, int32_t count, const uint8_t* ratios, const uint32_t* colors,
                        const float* alphas);

struct GradientFillData {
    static constexpr int32_t kLinear = 16;
    static constexpr int32_t kRadial = 18;
    static constexpr int32_t kFocal = 19;

    // The ramp cache the ramp below is counted in; shared, so that a fill
    // may outlive the host that built it.
    std::shared_ptr<GradRampHashTable> ramps;
    int32_t type = 0;
    MATRIX matrix;
    // Device to gradient space, fixed form; set by the code attaching the fill.
    MATRIX inverse;
    GradientRecord record;
    // The shared 257-entry ramp (counted in the player's ramp cache).
    uint32_t* ramp = nullptr;
    // A private 257-entry ramp of four floats, or null.
    float* floatRamp = nullptr;
    // Bits 0-1 interpolation (1 linear RGB), bits 2-3 spread (0 pad, 1
    // reflect, 2 repeat).
    uint8_t spreadInterp = 0;
    // Focal ratio in 1/256, sign-extended from 9 bits.
    int16_t focal = 0;

    int32_t spread() const { return (spreadInterp >> 2) & 3; }
};

struct ShaderFillData {
    MATRIX matrix;
    // Device to shader space, fixed form; set by the code attaching the fill.
    MATRIX inverse;
    ColorTransform colorTransform;
    ColorTransformTable* ctTable = nullptr;
    // 16.16 offsets added to mapped sample points.
    int32_t originX = 0;
    int32_t originY = 0;
    // Not owned.
    ShaderExecution* shader = nullptr;
};

} // namespace player
