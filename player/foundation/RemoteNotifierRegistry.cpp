#include "player/foundation/RemoteNotifierRegistry.h"

#include <algorithm>

namespace player {

void RemoteNotifierRegistry::append(void* object) {
    if (count_ == capacity_) {
        const int32_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_ + capacity_ / 2;
        auto grown = std::make_unique<void*[]>(size_t(capacity));
        std::copy(objects_.get(), objects_.get() + count_, grown.get());
        objects_ = std::move(grown);
        capacity_ = capacity;
    }
    objects_[count_++] = object;
}

bool RemoteNotifierRegistry::remove(void* object) {
    void** begin = objects_.get();
    void** end = begin + count_;
    void** found = std::find(begin, end, object);
    if (found == end) return false;
    std::copy(found + 1, end, found);
    --count_;
    return true;
}

bool RemoteNotifierRegistry::contains(const void* object) const {
    return std::find(objects_.get(), objects_.get() + count_, object) != objects_.get() + count_;
}

} // namespace player
