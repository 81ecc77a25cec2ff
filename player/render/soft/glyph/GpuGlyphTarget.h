// What drawing a glyph run on the GPU needs of the renderer and the font
// engine: the compositor's glyph-image draw, the target's critical section,
// a mesh builder with the shape draw, and the glyph shape cache with the
// outline streaming of a font. The GPU renderer and the font engine
// implement them.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"

namespace player {

class CriticalSection;
class GlyphRun;
struct GlyphBitmap;

// A built glyph shape, owned by the glyph shape cache.
class GpuShape;

struct GPUSolidFill {
    uint8_t translucent = 0;
    uint8_t kind = 0;
    uint32_t color = 0xFF000000;

    void setColor(uint32_t argb) {
        color = argb;
        translucent = (argb >> 24) < 0xFF ? 1 : 0;
    }
};

class GpuGlyphCompositor {
public:
    static constexpr int32_t kMaxImageSide = 512;
    virtual ~GpuGlyphCompositor() = default;
    // Draws the image's texture at the bounds (device pixels) in the colour.
    virtual void drawGlyphImage(GlyphBitmap& image, const SRECT& bounds, uint32_t color) = 0;
};

class MeshBuilder {
public:
    virtual ~MeshBuilder() = default;
    virtual void beginMesh() = 0;
    virtual void moveTo(float x, float y) = 0;
    virtual void lineTo(float x, float y) = 0;
    virtual void curveTo(float cx, float cy, float x, float y) = 0;
    // The finished mesh as a shape; null when none could be built.
    virtual GpuShape* finishMesh() = 0;
    // Drops the mesh begun, for an outline that cannot be finished.
    virtual void discardMesh() = 0;
};

struct OutlineSegment {
    enum Code : uint8_t { kMove, kLine, kCurve, kEnd };
    Code code = kEnd;
    float cx = 0, cy = 0; // control point of a curve
    float x = 0, y = 0;
};

class GlyphOutlineSource {
public:
    virtual ~GlyphOutlineSource() = default;
    virtual GpuShape* findShape(const void* font, uint32_t glyph) = 0;
    // Keeps a built shape (the cache owns it from then on).
    virtual void storeShape(const void* font, uint32_t glyph, GpuShape* shape) = 0;
    // Starts streaming the glyph's outline at a scale; false for no outline.
    virtual bool beginOutline(const void* font, uint32_t glyph, float scaleX, float scaleY) = 0;
    virtual OutlineSegment nextSegment() = 0;
};

class GpuGlyphTarget {
public:
    virtual ~GpuGlyphTarget() = default;
    // Null when the display is not composited on the GPU.
    virtual GpuGlyphCompositor* glyphCompositor() = 0;
    virtual CriticalSection* criticalSection() = 0;
    virtual MeshBuilder* meshBuilder() = 0;
    virtual GlyphOutlineSource* outlineSource() = 0;
    virtual void drawShape(GpuShape* shape, const MATRIX& matrix, const ColorTransform& transform,
                           const GPUSolidFill& fill) = 0;
};

// Outlines stream at most this many segments; a longer stream is broken.
constexpr int32_t kMaxOutlineSegments = 1 << 16;

// Draws a run's image glyphs and outline placements through the target.
void drawGlyphRunGpu(GlyphRun& run, GpuGlyphTarget& target);

} // namespace player
