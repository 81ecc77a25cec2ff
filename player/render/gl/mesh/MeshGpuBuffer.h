// A GPU buffer a mesh keeps its vertices, normals or indices in: made by the
// compositing context on a mesh's first draw, released with the mesh or
// when it switches to client arrays.
#pragma once

#include <cstdint>

namespace player {

class MeshGpuBuffer {
public:
    virtual ~MeshGpuBuffer() = default;
    // False once the GL object is gone (the context lost its objects).
    virtual bool isValid() const = 0;
    // count vertices of components elements of bytesPerComponent bytes each,
    // for static drawing.
    virtual void uploadVertices(int32_t bytesPerComponent, int32_t components, int32_t count,
                                const void* data) = 0;
    virtual void uploadIndices(int32_t count, const uint16_t* data) = 0;
};

} // namespace player
