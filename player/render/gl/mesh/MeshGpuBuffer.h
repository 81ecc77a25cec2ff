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
    // count indices into vertexCount vertices: 16-bit on the GPU when the
    // vertices allow, else 32-bit where the context draws them; a list the
    // context cannot hold is not uploaded (count() stays 0 for it, and the
    // mesh's draw takes its client copy).
    virtual void uploadIndices(int32_t count, const uint32_t* data, int32_t vertexCount) = 0;
};

} // namespace player
