// A vertex or index buffer object of the compositing context. Its
// name comes from the context's pool of free buffer names and goes back to
// it on release; the context deletes the names only when it lets go of
// its GL objects.
#pragma once

#include <cstdint>

#include "player/render/gl/mesh/MeshGpuBuffer.h"

namespace player {

class GLCompositingContext;

// A mesh keeps its points and triangles in these.
class VertexBuffer : public MeshGpuBuffer {
public:
    static constexpr int32_t kVertices = 0;
    static constexpr int32_t kIndices = 1;

    VertexBuffer(GLCompositingContext* context, uint32_t name) : context_(context), name_(name) {}
    ~VertexBuffer() override;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    bool hasName() const { return name_ != 0; }
    // count vertices of components elements of elementSize bytes each.
    void setVertices(int32_t elementSize, int32_t components, int32_t count, const void* data);
    void setIndices(int32_t count, const uint16_t* data);
    // count indices into vertexCount vertices, 16-bit when they are few
    // enough, else 32-bit where the context draws them; not uploaded
    // otherwise (count() 0).
    void setIndices(int32_t count, const uint32_t* data, int32_t vertexCount);
    // A 32-bit index list's storage let go (count() 0): its draws take the
    // client copy.
    void dropWideIndices();
    // ---- MeshGpuBuffer
    bool isValid() const override { return hasName(); }
    void uploadVertices(int32_t bytesPerComponent, int32_t components, int32_t count,
                        const void* data) override {
        setVertices(bytesPerComponent, components, count, data);
    }
    void uploadIndices(int32_t count, const uint32_t* data, int32_t vertexCount) override {
        setIndices(count, data, vertexCount);
    }
    void bind();
    void unbind();
    int32_t count() const { return count_; }
    int32_t components() const { return components_; }
    int32_t elementSize() const { return elementSize_; }
    // The GL type an index buffer's elements are drawn as.
    uint32_t indexType() const;
    int32_t kind() const { return kind_; }
    uint32_t name() const { return name_; }
    // The name back to the context's pool.
    void release();
    // The context is gone: nothing more is asked of it.
    void forgetContext() {
        context_ = nullptr;
        name_ = 0;
    }

private:
    uint32_t target() const;
    void upload(int32_t count, const void* data, int32_t elementSize);

    GLCompositingContext* context_;
    uint32_t name_;
    int32_t count_ = 0;
    int32_t components_ = 0;
    int32_t elementSize_ = 0;
    int32_t kind_ = kVertices;
};

} // namespace player
