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
#include "player/render/soft/vector/GpuStyles.h"

namespace player {

class CriticalSection;
class GlyphCache;
class GlyphRun;
struct GlyphBitmap;

// A built glyph shape, owned by the glyph shape cache.
class GpuShape;
class GpuMesh;

class GpuGlyphCompositor {
public:
    static constexpr int32_t kMaxImageSide = 512;
    virtual ~GpuGlyphCompositor() = default;
    // Draws the image at the bounds (device pixels) in the colour (ARGB);
    // a compositor that keeps the image counts it through cache (null: the
    // image's own count).
    virtual void drawGlyphImage(GlyphBitmap& image, GlyphCache* cache, const SRECT& bounds,
                                uint32_t color) = 0;
    // Draws what was queued since the last flush.
    virtual void flushGlyphs() {}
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
    // The triangle form: vertexCount (x, y) float pairs in twips, indexCount
    // indices in threes (none: consecutive vertex triples), uvt values with
    // uvtStride 2 or 3 per vertex (0: none), culling −1, 0 or 1, drawn with
    // fill (the builder copies what it keeps of it). Null when no mesh can
    // be built.
    virtual GpuMesh* buildTriangles(const float* vertices, int32_t vertexCount, const int32_t* indices,
                                    int32_t indexCount, const float* uvt, int32_t uvtStride, int32_t culling,
                                    const GPUBitmapFill& fill) = 0;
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
