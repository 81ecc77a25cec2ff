#include "vm/classes/JSONOutputBuffer.h"

#include <climits>

#include "gc/FixedHeap.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

JsonOutputBuffer::JsonOutputBuffer(HXgc::FixedHeap* heap) : heap_(heap) {
    addChunk();
}

JsonOutputBuffer::JsonChunk* JsonOutputBuffer::addChunk() {
    auto* c = static_cast<JsonChunk*>(heap_->allocatePages(kChunkSize));
    c->next = nullptr;
    c->used = 0;
    if (last_) {
        last_->next = c;
    } else {
        first_ = c;
    }
    last_ = c;
    return c;
}

void JsonOutputBuffer::freeChunks() {
    for (JsonChunk* c = first_; c;) {
        JsonChunk* next = c->next;
        heap_->releasePages(c);
        c = next;
    }
    first_ = last_ = nullptr;
}

uint32_t JsonOutputBuffer::chunkCount() const {
    uint32_t n = 0;
    for (JsonChunk* c = first_; c; c = c->next) n++;
    return n;
}

String* JsonOutputBuffer::toString(QvmCore* core) {
    if (total_ > size_t(INT32_MAX)) return nullptr;
    const bool large = total_ > HXgc::FixedHeap::kLargestItem;
    // One block even for the empty text.
    const size_t size = total_ ? total_ : 1;
    auto* flat = static_cast<uint8_t*>(large ? heap_->allocatePages(size) : heap_->allocate(size));
    size_t at = 0;
    for (JsonChunk* c = first_; c; c = c->next) {
        std::memcpy(flat + at, c->data, c->used);
        at += c->used;
    }
    struct Release {
        HXgc::FixedHeap* heap;
        void* block;
        bool large;
        ~Release() { large ? heap->releasePages(block) : heap->release(block); }
    } release{heap_, flat, large};
    return core->stringFromUTF8(reinterpret_cast<const char*>(flat), int32_t(at), false);
}

} // namespace qvmplus
