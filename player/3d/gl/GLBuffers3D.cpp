#include "player/3d/gl/GLBuffers3D.h"

#include <algorithm>
#include <cstring>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/3d/gl/GLContext3D.h"
#include "player/3d/gl/GPUContextGuard.h"
#include "player/render/gl/view/Context3DSurface.h"

namespace player {

using namespace hostgl;

namespace {

uint32_t& boundStamp(GLContext3D* c, uint32_t target) {
    return target == kArrayBuffer ? c->cache().arrayBufferStamp : c->cache().elementBufferStamp;
}

constexpr uint32_t kShadowLimit = 32768;

} // namespace

bool GLBufferStore::allocate(GLContext3D* c, uint32_t target, uint32_t size, const void*) {
    if (size == 0) return false;
    if (size == bytes && (name || !copy.empty())) return true;
    release(c, nullptr);
    bytes = size;
    if (!c || !c->useBufferObjects()) {
        copy.assign(size, 0);
        usesBufferObject = false;
        return true;
    }
    GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
    if (!guard.ok()) return false;
    GlContext& g = *c->gl();
    while (g.GetError() != kNoError) {
    }
    shadow = c->tileGpuFamily() && size < kShadowLimit;
    if (shadow) copy.assign(size, 0);
    g.GenBuffers(1, &name);
    boundStamp(c, target) = 0;
    g.BindBuffer(target, name);
    // Zeroed: new storage never shows what GPU memory held.
    const std::vector<uint8_t> zero(shadow ? 0 : size);
    g.BufferData(target, intptr_t(size), shadow ? copy.data() : zero.data(), kStaticDraw);
    if (g.GetError() != kNoError) {
        g.DeleteBuffers(1, &name);
        name = 0;
        copy.clear();
        shadow = false;
        return false;
    }
    usesBufferObject = true;
    return true;
}

void GLBufferStore::bind(GLContext3D* c, uint32_t target, uint32_t stamp, bool always) {
    uint32_t& cached = boundStamp(c, target);
    if (!always && cached == stamp) return;
    c->gl()->BindBuffer(target, name);
    cached = stamp;
}

void GLBufferStore::flush(GLContext3D* c, uint32_t target) {
    if (!shadow || pending == 0) return;
    if (pending >= bytes)
        c->gl()->BufferData(target, intptr_t(bytes), copy.data(), kStaticDraw);
    else
        c->gl()->BufferSubData(target, 0, intptr_t(pending), copy.data());
    pending = 0;
}

void GLBufferStore::write(GLContext3D* c, uint32_t target, uint32_t offset, const uint8_t* data,
                          uint32_t size) {
    if (!usesBufferObject || shadow) {
        std::memcpy(copy.data() + offset, data, size);
        if (shadow) pending = std::max(pending, offset + size);
        return;
    }
    if (offset == 0 && size == bytes)
        c->gl()->BufferData(target, intptr_t(size), data, kStaticDraw);
    else
        c->gl()->BufferSubData(target, intptr_t(offset), intptr_t(size), data);
}

void GLBufferStore::release(GLContext3D* c, const void*) {
    if (name && c && c->gl()) {
        GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
        if (guard.ok()) {
            c->surface()->prepareForDelete();
            c->gl()->DeleteBuffers(1, &name);
        }
        c->cache().arrayBufferStamp = c->cache().elementBufferStamp = 0;
    }
    name = 0;
    copy.clear();
    copy.shrink_to_fit();
    usesBufferObject = shadow = false;
    pending = 0;
    bytes = 0;
}

// ---- Vertex buffers

GLVertexBuffer3D::GLVertexBuffer3D(GLContext3D* context, uint32_t numVertices, uint32_t data32PerVertex)
    : VertexBufferResource3D(context, numVertices, data32PerVertex) {
    const uint64_t size = uint64_t(numVertices) * data32PerVertex * 4;
    if (size <= 0xFFFFFFFFu) store.allocate(context, kArrayBuffer, uint32_t(size), this);
}

GLVertexBuffer3D::~GLVertexBuffer3D() {
    if (Context3DCore* c = context()) {
        c->unregisterResource(this);
        GLVertexBuffer3D::detachContext();
    }
}

void GLVertexBuffer3D::detachContext() {
    auto* c = static_cast<GLContext3D*>(context());
    if (c) {
        store.release(c, this);
        if (accounted) c->releaseResource(kResourceVertexBuffer, numVertices() * data32PerVertex() * 4);
        accounted = false;
    }
    VertexBufferResource3D::detachContext();
}

bool GLVertexBuffer3D::write(const uint8_t* rows, uint32_t startVertex, uint32_t count) {
    auto* c = static_cast<GLContext3D*>(context());
    const uint32_t row = data32PerVertex() * 4;
    if (store.usesBufferObject) {
        GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
        if (!guard.ok()) return false;
        store.bind(c, kArrayBuffer, stamp(), c->forceAttributeRebind());
        store.write(c, kArrayBuffer, startVertex * row, rows, count * row);
    } else {
        store.write(c, kArrayBuffer, startVertex * row, rows, count * row);
    }
    return uploadVertices(startVertex, count);
}

bool GLVertexBuffer3D::uploadBytes(const uint8_t* source, uint32_t stride, uint32_t startVertex,
                                   uint32_t count) {
    const uint32_t row = data32PerVertex() * 4;
    if (!source || count == 0 || uint64_t(startVertex) + count > numVertices() || stride == 0 || stride < row)
        return false;
    if (!context() || !isValid()) return false;
    if (stride == row) return write(source, startVertex, count);
    std::vector<uint8_t> packed(size_t(count) * row);
    for (uint32_t i = 0; i < count; i++)
        std::memcpy(packed.data() + size_t(i) * row, source + size_t(i) * stride, row);
    return write(packed.data(), startVertex, count);
}

bool GLVertexBuffer3D::uploadDoubles(const double* source, uint32_t startVertex, uint32_t count) {
    if (!source || count == 0 || uint64_t(startVertex) + count > numVertices()) return false;
    if (!context() || !isValid()) return false;
    std::vector<float> floats(size_t(count) * data32PerVertex());
    for (size_t i = 0; i < floats.size(); i++) floats[i] = float(source[i]);
    return write(reinterpret_cast<const uint8_t*>(floats.data()), startVertex, count);
}

// ---- Index buffers

GLIndexBuffer3D::GLIndexBuffer3D(GLContext3D* context, uint32_t numIndices)
    : IndexBufferResource3D(context, numIndices) {
    store.allocate(context, kElementArrayBuffer, numIndices * 2, this);
}

GLIndexBuffer3D::~GLIndexBuffer3D() {
    if (Context3DCore* c = context()) {
        c->unregisterResource(this);
        GLIndexBuffer3D::detachContext();
    }
}

void GLIndexBuffer3D::detachContext() {
    auto* c = static_cast<GLContext3D*>(context());
    if (c) {
        store.release(c, this);
        if (accounted) c->releaseResource(kResourceIndexBuffer, numIndices() * 2);
        accounted = false;
    }
    IndexBufferResource3D::detachContext();
}

bool GLIndexBuffer3D::write(const uint16_t* indices, uint32_t startOffset, uint32_t count) {
    auto* c = static_cast<GLContext3D*>(context());
    const auto* bytes = reinterpret_cast<const uint8_t*>(indices);
    if (store.usesBufferObject) {
        GPUContextGuard guard(c->surface(), GPUContextGuard::kResources, c, GPUContextGuard::kCommands, c);
        if (!guard.ok()) return false;
        store.bind(c, kElementArrayBuffer, stamp(), false);
        store.write(c, kElementArrayBuffer, startOffset * 2, bytes, count * 2);
    } else {
        store.write(c, kElementArrayBuffer, startOffset * 2, bytes, count * 2);
    }
    return missing.markUploaded(startOffset, count);
}

bool GLIndexBuffer3D::uploadShorts(const uint16_t* source, uint32_t startOffset, uint32_t count) {
    if (!source || uint64_t(startOffset) + count > numIndices() || !context() || !isValid()) return false;
    std::vector<uint16_t> copy(count);
    if (!trackIndexRange16(*this, source, count, copy.data())) return false;
    return count == 0 || write(copy.data(), startOffset, count);
}

bool GLIndexBuffer3D::uploadInts(const uint32_t* source, uint32_t startOffset, uint32_t count) {
    if (!source || uint64_t(startOffset) + count > numIndices() || !context() || !isValid()) return false;
    std::vector<uint16_t> copy(count);
    if (!trackIndexRange32(*this, source, count, copy.data())) return false;
    return count == 0 || write(copy.data(), startOffset, count);
}

} // namespace player
