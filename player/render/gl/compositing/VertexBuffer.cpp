#include "player/render/gl/compositing/VertexBuffer.h"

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
    hostgl::GlContext* g = context_ ? context_->gl() : nullptr;
    if (!name_ || !g || count < 0) return;
    kind_ = kIndices;
    g->BindBuffer(hostgl::kElementArrayBuffer, name_);
    g->BufferData(hostgl::kElementArrayBuffer, intptr_t(2 * int64_t(count)), data, hostgl::kStaticDraw);
    g->BindBuffer(hostgl::kElementArrayBuffer, 0);
    count_ = count;
    components_ = 1;
    elementSize_ = 2;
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
