// A GPU buffer a mesh keeps its vertices, normals or indices in: made by the
// compositing context on a mesh's first draw, released with the mesh or
// when it switches to client arrays.
#pragma once

namespace player {

class MeshGpuBuffer {
public:
    virtual ~MeshGpuBuffer() = default;
};

} // namespace player
