// A map from interned names to managed pointers or small words, embedded
// in its owner (which traces entries()): open addressing over {key, value}
// entries in a managed array, key 0 empty and 1 deleted. Probing starts at
// the folded name's bucket; a case-insensitive probe stops at a key whose
// folded twin is the name's, a case-sensitive one only at the name itself.
#pragma once

#include <cstdint>

namespace HXgc {
class GC;
}

namespace player {

class StringRep16;

class AtomMap {
public:
    struct Entry {
        uintptr_t key;
        uintptr_t value;
    };

    // capacity: a power of two, at least 2. False when the array could not
    // be made.
    bool init(HXgc::GC* gc, uint32_t capacity);
    bool find(StringRep16* key, bool caseSensitive, uintptr_t& value) const;
    void insert(HXgc::GC* gc, StringRep16* key, uintptr_t value, bool caseSensitive);
    bool remove(HXgc::GC* gc, StringRep16* key, bool caseSensitive);

    Entry* entries() const { return entries_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    uint32_t deleted() const { return deleted_; }

private:
    uint32_t probe(StringRep16* key, bool caseSensitive) const;
    void grow(HXgc::GC* gc);
    static void store(HXgc::GC* gc, Entry* entries, uint32_t at, uintptr_t key, uintptr_t value);

    Entry* entries_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t deleted_ = 0;
};

} // namespace player
