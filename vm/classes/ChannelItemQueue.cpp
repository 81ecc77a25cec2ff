#include "vm/classes/ChannelItemQueue.h"

#include "gc/GCHeap.h"

namespace qvmplus {

ChannelItemQueue::ChannelItemQueue()
    : items_(static_cast<ChannelItem**>(
          HXgc::systemMalloc(sizeof(ChannelItem*) * kInitialCapacity, HXgc::kSystemZero))) {}

ChannelItemQueue::~ChannelItemQueue() {
    ChannelItem* item;
    while (get(item)) delete item;
    HXgc::systemFree(items_);
}

bool ChannelItemQueue::put(ChannelItem* item) {
    if (isFull()) {
        int32_t newCapacity = capacity_ + 16;
        if (newCapacity >= (1 << 30)) HXgc::GCHeap::abortObjectTooLarge();
        auto** fresh = static_cast<ChannelItem**>(
            HXgc::systemMalloc(sizeof(ChannelItem*) * size_t(newCapacity), HXgc::kSystemZero));
        int32_t n = size();
        for (int32_t i = 0; i < n; ++i) fresh[i] = items_[(readIndex_ + i) % capacity_];
        HXgc::systemFree(items_);
        items_ = fresh;
        readIndex_ = 0;
        writeIndex_ = n;
        capacity_ = newCapacity;
    }
    items_[writeIndex_] = item;
    writeIndex_ = (writeIndex_ + 1) % capacity_;
    nonEmpty_ = true;
    return true;
}

bool ChannelItemQueue::get(ChannelItem*& out) {
    if (isEmpty()) return false;
    out = items_[readIndex_];
    items_[readIndex_] = nullptr;
    readIndex_ = (readIndex_ + 1) % capacity_;
    if (readIndex_ == writeIndex_) nonEmpty_ = false;
    return true;
}

int32_t ChannelItemQueue::size() const {
    if (writeIndex_ == readIndex_) return nonEmpty_ ? capacity_ : 0;
    if (readIndex_ < writeIndex_) return writeIndex_ - readIndex_;
    return writeIndex_ + capacity_ - readIndex_;
}

} // namespace qvmplus
