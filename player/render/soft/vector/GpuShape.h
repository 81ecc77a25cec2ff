// What a command list becomes for the GPU renderer: the tessellation results
// of its groups and its ready-made triangle meshes, with a callback that
// tells the owner (the command list whose cache holds the shape) when the
// shape goes away. The renderer draws and registers it.
#pragma once

#include <cstdint>
#include <vector>

#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

class GpuMesh;
class GpuTessellation;

class GpuShape : public CachedGpuShape {
public:
    using DestroyCallback = void (*)(void* owner, CachedGpuShape* shape);

    GpuShape() = default;
    GpuShape(const GpuShape&) = delete;
    GpuShape& operator=(const GpuShape&) = delete;

    // The shape takes ownership of both.
    void addResult(GpuTessellation* result);
    void addMesh(GpuMesh* mesh);
    void setDestroyCallback(DestroyCallback callback, void* owner) {
        callback_ = callback;
        owner_ = owner;
    }

    const std::vector<GpuTessellation*>& results() const { return results_; }
    const std::vector<GpuMesh*>& meshes() const { return meshes_; }
    void* owner() const { return owner_; }
    bool isEmpty() const { return results_.empty() && meshes_.empty(); }

    // Tells the owner, releases the results and meshes and deletes the shape.
    void release() override;

private:
    ~GpuShape() override;

    std::vector<GpuTessellation*> results_;
    std::vector<GpuMesh*> meshes_;
    DestroyCallback callback_ = nullptr;
    void* owner_ = nullptr;
};

} // namespace player
