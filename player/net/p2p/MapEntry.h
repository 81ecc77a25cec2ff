// One key/value pair of a SortedMap; both are library objects (or null),
// held for the entry's lifetime.
#pragma once

#include "player/net/p2p/RefObject.h"

namespace rtmfp {

class MapEntry : public RefObject {
public:
    MapEntry(void* key, void* value);
    ~MapEntry() override;
    virtual const void* key() const { return key_; }
    virtual void* value() const { return value_; }

private:
    void* key_;
    void* value_;
    // Both held: each is a library object or null.
    Ref<RefObject> heldKey_;
    Ref<RefObject> heldValue_;
};

// The entry of a UInt64Map: the key is two words, {low, high}, and key()
// answers a pointer to them.
class UInt64MapEntry : public MapEntry {
public:
    UInt64MapEntry(uint32_t low, uint32_t high, void* value) : MapEntry(nullptr, value), words_{low, high} {}
    const void* key() const override { return words_; }
    uint32_t low() const { return words_[0]; }
    uint32_t high() const { return words_[1]; }

private:
    uint32_t words_[2];
};

} // namespace rtmfp
