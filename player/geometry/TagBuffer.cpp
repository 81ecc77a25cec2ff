#include "player/geometry/TagBuffer.h"

#include "gc/GC.h"
#include "gc/SystemAlloc.h"

namespace player {

TagBuffer* TagBuffer::create(const uint8_t* data, int32_t length, int32_t size) {
    TagBuffer* b = new TagBuffer;
    b->data_ = data;
    b->length_ = length;
    b->size_ = data && size > 0 ? size : 0;
    return b;
}

void TagBuffer::makeOwned() {
    if (owned_) return;
    owned_ = 1;
    accounted_ = isUnbounded() ? 0 : uint32_t(length_);
    if (collector_ && accounted_) collector_->accountExternalAlloc(accounted_, 1);
}

void TagBuffer::release() {
    if (--refCount_ > 0) return;
    if (owned_) {
        if (collector_ && accounted_) collector_->accountExternalFree(accounted_, 1);
        if (releaser_)
            releaser_(data_, releaserContext_);
        else
            HXgc::systemFree(const_cast<uint8_t*>(data_));
    }
    delete this;
}

} // namespace player
