// Shape characters drawn by a GPU renderer: the part of the GPU render
// interface that draws a shape node from its character's records. A
// renderer that draws shapes implements it beside IGPUCompositing.
#pragma once

#include <cstdint>

#include "player/geometry/ColorTransform.h"
#include "player/geometry/MATRIX.h"
#include "player/geometry/SRECT.h"
#include "player/render/soft/vector/GpuRenderState.h"

namespace player {

class GpuGlyphTarget;
class GraphicsCommandList;
class IGPUCompositing;
class SObject;
class Scale9Mapper;
struct CharacterRecord;
struct DrawState;
struct LayerRecord;

class GpuShapeDrawing {
public:
    virtual ~GpuShapeDrawing() = default;
    // The shape character through matrix (twips to samples) under the
    // colour transform and the blend levels (null: none), its meshes kept in
    // the record's mesh slots; smoothBitmaps smooths its unsmoothed bitmap
    // fills; contentVersion is the node's. False when it is not drawn this
    // way, so the node goes on through its edges. Under a scale-9 grid
    // (null: none) the points go through its slices.
    virtual bool drawShape(CharacterRecord* record, const MATRIX& matrix, const ColorTransform& transform,
                           const LayerRecord* blends, bool smoothBitmaps, int32_t contentVersion,
                           const Scale9Record* grid = nullptr) = 0;
    // A morph-shape character the same way, at ratio (0 the start shape, 1
    // the end shape).
    virtual bool drawMorphShape(CharacterRecord* record, float ratio, const MATRIX& matrix,
                                const ColorTransform& transform, const LayerRecord* blends,
                                bool smoothBitmaps, int32_t contentVersion,
                                const Scale9Record* grid = nullptr) = 0;
    // A drawing command list the same way, its meshes kept in the list's
    // mesh slots.
    virtual bool drawGraphics(GraphicsCommandList& list, const MATRIX& matrix,
                              const ColorTransform& transform, const LayerRecord* blends,
                              const Scale9Record* grid = nullptr) = 0;
    // A font's glyph: its outline records (length bytes from outline, the
    // index-width byte first) filled in argb through matrix (glyph units to
    // samples), the mesh kept in the font's glyph meshes. False when it is
    // not drawn this way; true for an outline that draws nothing.
    virtual bool drawGlyph(CharacterRecord* /*font*/, uint32_t /*glyph*/, const uint8_t* /*outline*/,
                           int32_t /*length*/, const MATRIX& /*matrix*/, const ColorTransform& /*transform*/,
                           const LayerRecord* /*blends*/, uint32_t /*argb*/,
                           const Scale9Record* /*grid*/ = nullptr) {
        return false;
    }
    // A rectangle (glyph-box twips through matrix) filled in argb, for a
    // text selection's highlight.
    virtual void fillTextHighlight(const SRECT& /*rect*/, const MATRIX& /*matrix*/, uint32_t /*argb*/,
                                   const LayerRecord* /*blends*/) {}
    // Where glyph runs of the glyph renderer's images are drawn; null when
    // this renderer does not draw them.
    virtual GpuGlyphTarget* glyphTarget() { return nullptr; }
};

// A shape or morph-shape node drawn by the GPU interface when it draws
// shapes, through the scale-9 mapping when one is given.
bool drawShapeOnGpu(SObject& node, IGPUCompositing* gpu, const DrawState& state,
                    const Scale9Mapper* mapper = nullptr);
// A node's drawing command list drawn by the GPU interface when it draws
// shapes; false when the node has none or it is not drawn this way.
bool drawGraphicsOnGpu(SObject& node, IGPUCompositing* gpu, const DrawState& state,
                       const Scale9Mapper* mapper = nullptr);
// The mapper's grid as the GPU draws it: the cell matrices as the slices,
// the inner matrix as the composite and the outer one to the root.
Scale9Record gpuScale9Record(const Scale9Mapper& mapper);

} // namespace player
