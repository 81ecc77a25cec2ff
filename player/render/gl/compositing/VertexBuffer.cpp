#include "player/render/gl/compositing/VertexBuffer.h"

#include <vector>

#include "host/gl/GlConstants.h"
#include "host/gl/GlContext.h"
#include "player/render/gl/compositing/GLCompositingContext.h"

namespace player {

VertexBuffer::~VertexBuffer() {
    if (context_) context_->forgetVertexBuffer(this);
    release();
}

uint32_t VertexBuffer::target() const {
    return kind_ == kIndices ? hostgl::kElementArrayBuffer : hostgl::kArrayBuffer;
}

void VertexBuffer::setVertices(int32_t elementSize, int32_t components, int32_t count, const void* data) {
    hostgl::GlContext* g = context_ ? context_->gl() : nullptr;
    if (!name_ || !g || elementSize <= 0 || components <= 0 || count < 0) return;
    kind_ = kVertices;
    const uint32_t bound = context_->boundArrayBuffer();
    context_->bindArrayBuffer(name_);
    g->BufferData(hostgl::kArrayBuffer, intptr_t(int64_t(elementSize) * components * count), data,
                  hostgl::kStaticDraw);
    context_->bindArrayBuffer(bound);
    count_ = count;
    components_ = components;
    elementSize_ = elementSize;
}

void VertexBuffer::setIndices(int32_t count, const uint16_t* data) {
    upload(count, data, 2);
}

void VertexBuffer::setIndices(int32_t count, const uint32_t* data, int32_t vertexCount) {
    if (!context_ || count < 0) return;
    if (vertexCount > GLCompositingContext::kNarrowIndexVertices) {
        if (context_->wideIndices()) {
            upload(count, data, 4);
            return;
        }
        // The draws take the client copy, split.
        kind_ = kIndices;
        count_ = components_ = elementSize_ = 0;
        return;
    }
    std::vector<uint16_t> shorts(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) shorts[size_t(i)] = uint16_t(data[i]);
    upload(count, shorts.data(), 2);
}

void VertexBuffer::dropWideIndices() {
    if (kind_ != kIndices || elementSize_ != 4) return;
    upload(0, nullptr, 4);
    count_ = components_ = elementSize_ = 0;
}

void VertexBuffer::upload(int32_t count, const void* data, int32_t elementSize) {
    hostgl::GlContext* g = context_ ? context_->gl() : nullptr;
    if (!name_ || !g || count < 0) return;
    kind_ = kIndices;
    g->BindBuffer(hostgl::kElementArrayBuffer, name_);
    g->BufferData(hostgl::kElementArrayBuffer, intptr_t(int64_t(elementSize) * count), data,
                  hostgl::kStaticDraw);
    g->BindBuffer(hostgl::kElementArrayBuffer, 0);
    count_ = count;
    components_ = 1;
    elementSize_ = elementSize;
}

uint32_t VertexBuffer::indexType() const {
    return elementSize_ == 4 ? hostgl::kUnsignedInt : hostgl::kUnsignedShort;
}

void VertexBuffer::bind() {
    if (!context_ || !name_) return;
    if (kind_ == kVertices) {
        context_->bindArrayBuffer(name_);
        return;
    }
    if (hostgl::GlContext* g = context_->gl()) g->BindBuffer(target(), name_);
}

void VertexBuffer::unbind() {
    if (!context_ || !name_) return;
    if (kind_ == kVertices) {
        context_->bindArrayBuffer(0);
        return;
    }
    if (hostgl::GlContext* g = context_->gl()) g->BindBuffer(target(), 0);
}

void VertexBuffer::release() {
    if (name_ && context_) context_->recycleBufferName(name_);
    name_ = 0;
    count_ = components_ = elementSize_ = 0;
}

} // namespace player
