// The named values one worker sets and any worker reads: owned key copies to
// owned channel items.
#pragma once

#include <cstdint>

#include "vm/classes/FixedHeapHashTable.h"

namespace qvmplus {

class ChannelItem;

// A byte string outside the collected heap; data may be null.
struct FixedHeapArray {
    char* data = nullptr;
    uint32_t length = 0;

    // A private copy of the bytes.
    static FixedHeapArray* copyOf(const char* bytes, uint32_t length);
    static void free(FixedHeapArray* array);
};

class SharedPropertyMap : public FixedHeapHashTable<FixedHeapArray*, ChannelItem*> {
public:
    static constexpr int32_t kInitialCapacity = 127;
    SharedPropertyMap() : FixedHeapHashTable(kInitialCapacity) {}
    ~SharedPropertyMap() override { clear(); }

protected:
    uint32_t hash(FixedHeapArray* const& key) const override;
    bool equals(FixedHeapArray* const& stored, FixedHeapArray* const& key) const override;
    void dispose(FixedHeapArray*& key, ChannelItem*& value) override;
};

} // namespace qvmplus
