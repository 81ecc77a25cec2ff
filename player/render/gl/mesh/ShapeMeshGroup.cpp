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

} // namespace player
