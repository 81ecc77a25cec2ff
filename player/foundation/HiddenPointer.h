// A pointer kept with its top bit flipped, so that the collector's
// conservative scan of the object holding it does not take it for a
// reference. A cleared value reads as null.
#pragma once

#include <cstdint>

namespace player {

template <typename T>
class HiddenPointer {
public:
    HiddenPointer() = default;
    explicit HiddenPointer(T* pointer) { set(pointer); }

    void set(T* pointer) { bits_ = reinterpret_cast<uintptr_t>(pointer) ^ kFlip; }
    T* get() const { return reinterpret_cast<T*>(bits_ ^ kFlip); }
    // The stored form: kFlip when none.
    uintptr_t bits() const { return bits_; }

    static constexpr uintptr_t kFlip = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);

private:
    uintptr_t bits_ = kFlip;
};

} // namespace player
