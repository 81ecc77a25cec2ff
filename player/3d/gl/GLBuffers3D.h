// The GL forms of the 3D vertex and index buffers: a GL buffer object, or
// client memory on devices whose buffer objects are slow. Small buffers of
// tile GPUs keep a shadow copy; their GL upload waits for the next draw.
// New storage reads 0.
#pragma once

#include <cstdint>
#include <vector>

#include "player/3d/Resource3D.h"

namespace player {

class GLContext3D;

// The storage both kinds share.
struct GLBufferStore {
    bool usesBufferObject = false;
    bool shadow = false;
    uint32_t pending = 0; // bytes from offset 0 not yet given to GL
    uint32_t name = 0;
    uint32_t bytes = 0;
    std::vector<uint8_t> copy; // client memory or the shadow

    bool allocate(GLContext3D* context, uint32_t target, uint32_t bytes, const void* owner);
    // Binds the buffer on target unless the cache says it is bound.
    void bind(GLContext3D* context, uint32_t target, uint32_t stamp, bool always);
    // Gives GL the pending shadow bytes.
    void flush(GLContext3D* context, uint32_t target);
    // Writes bytes at offset: into the shadow or GL (the caller bound it).
    void write(GLContext3D* context, uint32_t target, uint32_t offset, const uint8_t* data, uint32_t size);
    void release(GLContext3D* context, const void* owner);
};

class GLVertexBuffer3D : public VertexBufferResource3D {
public:
    GLVertexBuffer3D(GLContext3D* context, uint32_t numVertices, uint32_t data32PerVertex);
    ~GLVertexBuffer3D() override;
    void detachContext() override;
    bool isValid() const override { return store.name != 0 || !store.copy.empty(); }
    bool uploadBytes(const uint8_t* source, uint32_t stride, uint32_t startVertex, uint32_t count) override;
    bool uploadDoubles(const double* source, uint32_t startVertex, uint32_t count) override;
    GLBufferStore store;

private:
    bool write(const uint8_t* rows, uint32_t startVertex, uint32_t count);
};

class GLIndexBuffer3D : public IndexBufferResource3D {
public:
    GLIndexBuffer3D(GLContext3D* context, uint32_t numIndices);
    ~GLIndexBuffer3D() override;
    void detachContext() override;
    bool isValid() const override { return store.name != 0 || !store.copy.empty(); }
    bool uploadShorts(const uint16_t* source, uint32_t startOffset, uint32_t count) override;
    bool uploadInts(const uint32_t* source, uint32_t startOffset, uint32_t count) override;
    GLBufferStore store;

private:
    bool write(const uint16_t* indices, uint32_t startOffset, uint32_t count);
};

} // namespace player
