// A mesh cache entry owning a chain of meshes linked through their `next`
// field, drawn in order: the common part of the shape and morph-shape mesh
// groups.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshCache.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {

template <class Mesh>
class MeshChainGroup : public MeshCacheEntry, public CachedGpuShape {
public:
    MeshChainGroup() = default;
    ~MeshChainGroup() override {
        for (Mesh* mesh = first; mesh;) {
            Mesh* next = mesh->next;
            delete mesh;
            mesh = next;
        }
    }
    // Deletes the group (out of its cache, its owner not told).
    void release() override { delete this; }

    // Appends the mesh and charges its size, once, before its first draw.
    void add(Mesh* mesh) {
        const int64_t grown = int64_t(size) + mesh->memorySize();
        size = grown > INT32_MAX ? INT32_MAX : int32_t(grown);
        mesh->next = nullptr;
        if (last)
            last->next = mesh;
        else
            first = mesh;
        last = mesh;
    }

    Mesh* first = nullptr;
    Mesh* last = nullptr;

protected:
    // Draws every mesh in order with the same arguments, then marks the group
    // used; the last result other than 1 (0 or 0x0505), else 1.
    template <class... Args>
    int32_t drawEach(const Args&... args) {
        int32_t result = 1;
        for (Mesh* mesh = first; mesh; mesh = mesh->next) {
            const int32_t drawn = mesh->draw(args...);
            if (drawn != 1) result = drawn;
        }
        touch();
        return result;
    }
};

} // namespace player
