// Projective bitmap fills: a bitmap mapped through a 3 × 3 projective
// transform with one division per pixel, in repeat mode (coordinates as
// fractions of the bitmap, scaled by the limits) or clamp mode (16.16 pixel
// coordinates held to the limits).
//
// The walk computes 1/W as an exact single-precision division, which is at
// least as precise as a refined reciprocal estimate.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/render/soft/fills/BitmapFillData.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RColor;
class RasterContext;

struct ProjectiveFillData {
    uint8_t style = 0;
    uint8_t state = 0;
    SBitmapCore* bitmap = nullptr;
    SBitmapHandle* handle = nullptr;
    uint8_t sampleFactor = 1;
    ColorTransform colorTransform;
    ColorTransformTable* ctTable = nullptr;
    SampleFunction sampler = nullptr;
    BitmapSampler samplerState;
    // U, V, W rows: m_r0 · X + m_r1 · Y + m_r2; the fourth float is unused.
    float projection[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    int32_t limitU = 0, limitV = 0;
    float offsetX = 0, offsetY = 0;
    // Set by preparation: the walk mode and the limits held to the bitmap.
    bool repeat = false;
    int32_t boundU = 0, boundV = 0;
    SBitmapCore* locked = nullptr;
};

struct ProjectiveWalk {
    float u = 0, v = 0, w = 1;
    float du = 0, dv = 0, dw = 0;
    int32_t limitU = 0, limitV = 0;
    // The bitmap's last column and row: neighbours are held to them.
    int32_t lastX = 0, lastY = 0;
};

namespace ProjectiveFill {

bool prepare(RColor& fill, RasterContext& raster);
void release(RColor& fill);
void paintRun(RColor* fill, int32_t x0, int32_t x1, bool forceOpaque);
void buildRow(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
void buildRowBlended(RColor* fill, int32_t x0, int32_t x1, WidePixel* row);
void pixelAt(RColor* fill, int32_t x);
// The walk at device pixel (x, y), with the limits as validated.
ProjectiveWalk startWalk(const ProjectiveFillData& data, int32_t y, int32_t x);

// U × (1/W) as an integer: truncated, saturated to the 32-bit range, NaN 0.
int32_t projectCoordinate(float value, float reciprocal);

void registerKind();

} // namespace ProjectiveFill

void projectiveWalkArgb(ProjectiveWalk& walk, const uint8_t* data, int32_t rowBytes, int32_t count,
                        WidePixel* out, bool smooth, bool repeat);
void projectiveWalk555(ProjectiveWalk& walk, const uint8_t* data, int32_t rowBytes, int32_t count,
                       WidePixel* out, bool repeat);

} // namespace player
