#include "player/render/soft/vector/GraphicsPathData.h"

#include <cstdlib>
#include <cstring>

#include "gc/GC.h"

namespace player {

namespace {

constexpr int32_t kExternalPathMemory = 1;

} // namespace

template <typename T>
PathVector<T>::PathVector(HXgc::GC* collector) : collector_(collector) {
    data_ = static_cast<T*>(std::malloc(kInitialCapacity * sizeof(T)));
    if (!data_) HXgc::GC::abortObjectTooLarge();
    capacity_ = kInitialCapacity;
    if (collector_) collector_->accountExternalAlloc(capacity_, kExternalPathMemory);
}

template <typename T>
PathVector<T>::~PathVector() {
    if (collector_ && capacity_) collector_->accountExternalFree(capacity_, kExternalPathMemory);
    std::free(data_);
}

template <typename T>
void PathVector<T>::reserve(uint64_t needed) {
    if (needed < 4) needed = 4;
    if (needed <= capacity_) return;
    const uint64_t grown = needed + needed / 4;
    if (grown > kMaxCapacity) HXgc::GC::abortObjectTooLarge();
    T* storage = static_cast<T*>(std::malloc(size_t(grown) * sizeof(T)));
    if (!storage) HXgc::GC::abortObjectTooLarge();
    if (collector_) {
        collector_->accountExternalAlloc(uint32_t(grown), kExternalPathMemory);
        if (capacity_) collector_->accountExternalFree(capacity_, kExternalPathMemory);
    }
    if (length_) std::memcpy(storage, data_, size_t(length_) * sizeof(T));
    std::free(data_);
    data_ = storage;
    capacity_ = uint32_t(grown);
}

template <typename T>
T* PathVector<T>::extend(uint32_t n) {
    reserve(uint64_t(length_) + n);
    T* out = data_ + length_;
    length_ += n;
    return out;
}

template <typename T>
uint32_t PathVector<T>::append(const T* values, uint32_t n) {
    const uint32_t first = length_;
    T* out = extend(n);
    if (n) std::memcpy(out, values, size_t(n) * sizeof(T));
    return first;
}

template class PathVector<int32_t>;
template class PathVector<float>;

} // namespace player
