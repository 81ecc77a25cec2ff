#include "player/render/gl/mesh/ShapeMeshGroup.h"

#include "player/render/gl/mesh/ShapeMesh.h"

namespace player {

// Out of line, where the mesh type is complete for the chain's destructor.
ShapeMeshGroup::~ShapeMeshGroup() = default;

int32_t ShapeMeshGroup::draw(MeshCompositing* context, const GpuRenderState& state,
                             const MeshProjection* projection) {
    return drawEach(context, state, projection);
}

} // namespace player
