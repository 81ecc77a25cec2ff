#include "vm/classes/ChannelItemQueue.h"

#include "gc/GCHeap.h"

namespace qvmplus {

ChannelItemQueue::ChannelItemQueue() : items_(kInitialCapacity) {}

ChannelItemQueue::~ChannelItemQueue() {
    ChannelItem* item;
    while (get(item)) delete item;
}

bool ChannelItemQueue::put(ChannelItem* item) {
    if (isFull()) {
        const int32_t newCapacity = capacity() + 16;
        if (newCapacity >= (1 << 30)) HXgc::GCHeap::abortObjectTooLarge();
        if (!items_.grow(size_t(newCapacity))) HXgc::GCHeap::abortObjectTooLarge();
    }
    return items_.push(item);
}

bool ChannelItemQueue::get(ChannelItem*& out) {
    return items_.pop(out);
}

} // namespace qvmplus
