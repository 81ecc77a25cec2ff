#include "player/render/gl/mesh/ShapeMeshGroup.h"

#include "player/render/gl/mesh/ShapeMesh.h"

namespace player {

ShapeMeshGroup::~ShapeMeshGroup() {
    for (ShapeMesh* mesh = first; mesh;) {
        ShapeMesh* next = mesh->next;
        delete mesh;
        mesh = next;
    }
}

void ShapeMeshGroup::add(ShapeMesh* mesh) {
    const int64_t grown = int64_t(size) + mesh->memorySize();
    size = grown > INT32_MAX ? INT32_MAX : int32_t(grown);
    mesh->next = nullptr;
    if (last)
        last->next = mesh;
    else
        first = mesh;
    last = mesh;
}

int32_t ShapeMeshGroup::draw(MeshCompositing* context, const GpuRenderState& state,
                             const MeshProjection* projection) {
    int32_t result = 1;
    for (ShapeMesh* mesh = first; mesh; mesh = mesh->next) {
        const int32_t drawn = mesh->draw(context, state, projection);
        if (drawn != 1) result = drawn;
    }
    touch();
    return result;
}

} // namespace player
