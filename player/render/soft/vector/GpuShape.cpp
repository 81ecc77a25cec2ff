#include "player/render/soft/vector/GpuShape.h"

#include "player/render/soft/vector/GpuPathSink.h"

namespace player {

void GpuShape::addResult(GpuTessellation* result) {
    if (result) results_.push_back(result);
}

void GpuShape::addMesh(GpuMesh* mesh) {
    if (mesh) meshes_.push_back(mesh);
}

void GpuShape::release() {
    DestroyCallback callback = callback_;
    callback_ = nullptr;
    if (callback) callback(owner_, this);
    delete this;
}

GpuShape::~GpuShape() {
    for (GpuTessellation* r : results_) r->release();
    for (GpuMesh* m : meshes_) m->release();
}

} // namespace player
