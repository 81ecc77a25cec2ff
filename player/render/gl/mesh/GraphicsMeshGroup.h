// The meshes of a drawing command list (the GPU shape its conversion made:
// one mesh per group of paths and its triangle meshes), kept as one entry
// of a compositing context's mesh cache; the list holds the group in its
// mesh slot and the group owns the shape.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshCache.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

class GpuShape;
class MeshCompositing;
struct GpuRenderState;

class GraphicsMeshGroup : public MeshCacheEntry, public CachedGpuShape {
public:
    // Takes the shape and charges the sizes of its meshes.
    explicit GraphicsMeshGroup(GpuShape* shape);
    ~GraphicsMeshGroup() override;
    void release() override { delete this; }

    // Draws the path meshes, then the triangle meshes, and marks the group
    // used; the last result other than 1, else 1.
    int32_t draw(MeshCompositing* context, const GpuRenderState& state);

    GpuShape* const shape;
};

} // namespace player
