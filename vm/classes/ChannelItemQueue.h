// A growable first-in first-out queue of channel items, owned by the queue
// until taken out. Not synchronised: its owner guards it.
#pragma once

#include <cstdint>

#include "vm/classes/ChannelItem.h"

namespace qvmplus {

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
    int32_t size() const;
    bool isEmpty() const { return writeIndex_ == readIndex_ && !nonEmpty_; }
    bool isFull() const { return writeIndex_ == readIndex_ && nonEmpty_; }
    int32_t capacity() const { return capacity_; }

private:
    bool nonEmpty_ = false;
    ChannelItem** items_;
    int32_t writeIndex_ = 0;
    int32_t readIndex_ = 0;
    int32_t capacity_ = kInitialCapacity;
};

} // namespace qvmplus
