// The samplers' tables keyed by address: open addressing with linear
// probing, key 0 an empty slot and key 1 a deleted one, grown to twice its
// capacity when three quarters are taken. A lookup costs no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace player {

template <class Value>
class TelemetryAddressTable {
public:
    explicit TelemetryAddressTable(uint32_t capacity = 1024) : initial_(capacity) {}
    ~TelemetryAddressTable() { std::free(slots_); }
    TelemetryAddressTable(const TelemetryAddressTable&) = delete;
    TelemetryAddressTable& operator=(const TelemetryAddressTable&) = delete;

    bool empty() const { return live_ == 0; }
    uint32_t size() const { return live_; }
    uint32_t capacity() const { return capacity_; }
    size_t slotSize() const { return sizeof(Slot); }

    // The value of key, or null.
    Value* find(const void* key) const {
        if (!slots_) return nullptr;
        const uintptr_t k = uintptr_t(key);
        for (uint32_t i = indexOf(k);; i = (i + 1) & (capacity_ - 1)) {
            Slot& s = slots_[i];
            if (s.key == k) return &s.value;
            if (s.key == kEmpty) return nullptr;
        }
    }
    // The value of key, entered (default-made) when absent; null when no
    // memory could be had.
    Value* put(const void* key) {
        if ((used_ + 1) * 4 > capacity_ * 3 && !grow()) return nullptr;
        const uintptr_t k = uintptr_t(key);
        Slot* free = nullptr;
        for (uint32_t i = indexOf(k);; i = (i + 1) & (capacity_ - 1)) {
            Slot& s = slots_[i];
            if (s.key == k) return &s.value;
            if (s.key == kDeleted && !free) free = &s;
            if (s.key == kEmpty) {
                if (!free) {
                    free = &s;
                    ++used_;
                }
                free->key = k;
                free->value = Value();
                ++live_;
                return &free->value;
            }
        }
    }
    bool remove(const void* key) {
        Value* v = find(key);
        if (!v) return false;
        removeFound(v);
        return true;
    }
    // Removes the entry whose value find answered.
    void removeFound(Value* value) {
        reinterpret_cast<Slot*>(reinterpret_cast<char*>(value) - offsetof(Slot, value))->key = kDeleted;
        --live_;
    }
    void clear() {
        std::free(slots_);
        slots_ = nullptr;
        capacity_ = used_ = live_ = 0;
    }

private:
    static constexpr uintptr_t kEmpty = 0;
    static constexpr uintptr_t kDeleted = 1;
    struct Slot {
        uintptr_t key;
        Value value;
    };
    uint32_t indexOf(uintptr_t k) const { return uint32_t((k >> 3) ^ (k >> 17)) & (capacity_ - 1); }
    bool grow() {
        // A table mostly of deleted slots is rebuilt at its size.
        const uint32_t capacity = !slots_ ? initial_ : (live_ * 2 >= capacity_ ? capacity_ * 2 : capacity_);
        auto* fresh = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
        if (!fresh) return false;
        Slot* old = slots_;
        const uint32_t oldCapacity = capacity_;
        slots_ = fresh;
        capacity_ = capacity;
        used_ = live_ = 0;
        for (uint32_t i = 0; i < oldCapacity; ++i)
            if (old[i].key > kDeleted) *put(reinterpret_cast<const void*>(old[i].key)) = old[i].value;
        std::free(old);
        return true;
    }

    Slot* slots_ = nullptr;
    uint32_t initial_;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t live_ = 0;
};

} // namespace player
