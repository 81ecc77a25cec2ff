// The meshes of one shape character (one per style segment), kept as one
// entry of a compositing context's mesh cache; the group owns them.
#pragma once

#include "player/render/gl/mesh/MeshCache.h"

namespace player {

class ShapeMesh;

class ShapeMeshGroup : public MeshCacheEntry {
public:
    ShapeMeshGroup() = default;
    ~ShapeMeshGroup() override;

    // Appends the mesh and charges its size, once, before its first draw.
    void add(ShapeMesh* mesh);

    ShapeMesh* first = nullptr;
    ShapeMesh* last = nullptr;
};

} // namespace player
