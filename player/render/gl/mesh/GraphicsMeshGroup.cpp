#include "player/render/gl/mesh/GraphicsMeshGroup.h"

#include <algorithm>

#include "player/render/gl/mesh/MeshPathSink.h"
#include "player/render/gl/mesh/ShapeMesh.h"
#include "player/render/gl/mesh/TriangleMesh.h"
#include "player/render/soft/vector/GpuShape.h"

namespace player {

GraphicsMeshGroup::GraphicsMeshGroup(GpuShape* built) : shape(built) {
    int64_t bytes = 0;
    if (shape) {
        for (GpuTessellation* r : shape->results())
            if (auto* t = dynamic_cast<MeshTessellation*>(r); t && t->mesh) bytes += t->mesh->memorySize();
        for (GpuMesh* m : shape->meshes())
            if (auto* t = dynamic_cast<TriangleMesh*>(m)) bytes += t->memorySize();
    }
    size = int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

GraphicsMeshGroup::~GraphicsMeshGroup() {
    if (shape) shape->release();
}

int32_t GraphicsMeshGroup::draw(MeshCompositing* context, const GpuRenderState& state) {
    int32_t result = 1;
    if (shape) {
        for (GpuTessellation* r : shape->results()) {
            auto* t = dynamic_cast<MeshTessellation*>(r);
            if (!t || !t->mesh) continue;
            const int32_t drawn = t->mesh->draw(context, state, nullptr);
            if (drawn != 1) result = drawn;
        }
        for (GpuMesh* m : shape->meshes()) {
            auto* t = dynamic_cast<TriangleMesh*>(m);
            if (!t) continue;
            const int32_t drawn = t->draw(context, state);
            if (drawn != 1) result = drawn;
        }
    }
    touch();
    return result;
}

} // namespace player
