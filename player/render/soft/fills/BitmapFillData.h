// The kind data of bitmap fills: the bitmap seen through a device-to-bitmap
// matrix, the sampling kernel and direct row writer chosen for a raster
// context, and the state every kernel receives.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/render/soft/raster/WidePixel.h"

namespace player {

class RColor;
class RasterContext;
class SBitmapCore;
class SBitmapHandle;
class VideoFrameSource;
struct ColorTransformTable;

// A signed 16.16 position in bitmap space.
struct SamplePoint {
    int32_t u = 0, v = 0;
};

struct BitmapSampler {
    RColor* fill = nullptr;
    // The store actually sampled: the bitmap or one of its half-size levels.
    SBitmapCore* source = nullptr;
    // Bitmap-space step for one device pixel to the right.
    int32_t du = 0x10000, dv = 0;
    VideoFrameSource* const* frameSourceSlot = nullptr;
    // Bitmap-space step for one device row.
    int32_t dx = 0, dy = 0x10000;
    int32_t originU = 0, originV = 0;
    RasterContext* raster = nullptr;
};

// Samples count pixels along the line from position, advancing it.
using SampleFunction = void (*)(BitmapSampler* state, SamplePoint& position, int32_t count, WidePixel* out);
// Samples count pixels and writes finished destination pixels.
using RowWriterFunction = void (*)(BitmapSampler* state, SamplePoint& position, int32_t count,
                                   void* destination);

struct BitmapFillData {
    static constexpr uint8_t kClamp = 1;
    static constexpr uint8_t kHardEdges = 2;
    static constexpr uint8_t kSmoothed = 1;
    static constexpr uint8_t kCentred = 2;
    static constexpr uint8_t kAreaAverage = 4;

    uint8_t style = 0;
    uint8_t state = 0;
    uint8_t mipLevel = 0;
    SBitmapCore* bitmap = nullptr;
    MATRIX fillMatrix;
    // Device to bitmap, 16.16 fixed form; set by the code attaching the fill.
    MATRIX inverse;
    SBitmapHandle* handle = nullptr;
    ColorTransform colorTransform;
    ColorTransformTable* ctTable = nullptr;
    SampleFunction sampler = nullptr;
    RowWriterFunction rowWriter = nullptr;
    BitmapSampler samplerState;
    // The locked source and the inverse actually used (halved per level).
    SBitmapCore* locked = nullptr;
    MATRIX levelInverse;
};

} // namespace player
