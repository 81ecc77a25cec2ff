// The meshes of one shape character (one per style segment), kept as one
// entry of a compositing context's mesh cache; the group owns them.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshChainGroup.h"

namespace player {

class MeshCompositing;
class MeshProjection;
class ShapeMesh;
struct GpuRenderState;

// A character holds its group as the content's cached GPU shape, which the
// content releases with the character.
class ShapeMeshGroup : public MeshChainGroup<ShapeMesh> {
public:
    ShapeMeshGroup() = default;
    ~ShapeMeshGroup() override;

    // Draws every mesh in order, then marks the group used; the last
    // result other than 1 (0 or 0x0505), else 1.
    int32_t draw(MeshCompositing* context, const GpuRenderState& state, const MeshProjection* projection);
};

} // namespace player
