// A growable first-in first-out queue of channel items, owned by the queue
// until taken out. Not synchronised: its owner guards it. Its storage comes
// from the memory manager's system blocks, as the channels' other storage
// does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes/Ring.h"
#include "gc/SystemAlloc.h"
#include "vm/classes/ChannelItem.h"

namespace qvmplus {

template <class T>
struct SystemBlockAllocator {
    using value_type = T;
    SystemBlockAllocator() = default;
    template <class U>
    SystemBlockAllocator(const SystemBlockAllocator<U>&) {}
    // systemMalloc retries and aborts rather than answer null.
    T* allocate(size_t n) { return static_cast<T*>(HXgc::systemMalloc(sizeof(T) * n, HXgc::kSystemZero)); }
    void deallocate(T* p, size_t) { HXgc::systemFree(p); }
    template <class U>
    bool operator==(const SystemBlockAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const SystemBlockAllocator<U>&) const {
        return false;
    }
};

class ChannelItemQueue {
public:
    static constexpr int32_t kInitialCapacity = 16;
    ChannelItemQueue();
    // Deletes every queued item.
    ~ChannelItemQueue();
    ChannelItemQueue(const ChannelItemQueue&) = delete;
    ChannelItemQueue& operator=(const ChannelItemQueue&) = delete;

    bool put(ChannelItem* item);
    bool get(ChannelItem*& out);
    int32_t size() const { return int32_t(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    bool isFull() const { return items_.full(); }
    int32_t capacity() const { return int32_t(items_.capacity()); }

private:
    bytes::Ring<ChannelItem*, SystemBlockAllocator<ChannelItem*>> items_;
};

} // namespace qvmplus
