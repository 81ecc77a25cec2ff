// The player's name table: one interned StringRep16 per name text, the
// table every legacy name and every folded twin comes from (it is the
// interner PlayerStrings calls). Open addressing over words that hold the
// string's pointer or-ed with the low 3 bits of its first unit; 0 is an
// empty entry and 1 a deleted one. Texts compare unit for unit, except
// that a name interned under the 8-bit rule (root content below version 6)
// and one interned under the Unicode rule differ when either holds a unit
// of 128 or more. A name whose whole text is a decimal integer that fits
// 32 signed bits carries that integer as its index.
//
// The names of small non-negative integers are cached (100 entries at
// first, growing by a quarter when an index just past the end is asked
// for). By default the table holds its names; a player that sweeps it
// (sweepUnmarked at the start of every sweep) makes it weak, so that names
// nothing else reaches go with the sweep.
#pragma once

#include <cstdint>
#include <memory>

#include "player/foundation/PlayerStrings.h"

namespace HXgc {
class GC;
}

namespace player {

class StringRep16;

class LegacyNameTable : public StringRep16Interner {
public:
    static constexpr uint32_t kInitialCapacity = 1024;

    explicit LegacyNameTable(HXgc::GC* gc);
    // The strings that give the empty name and fold the names (their
    // interner is normally this table); set before the first name.
    void setStrings(PlayerStrings* strings) { strings_ = strings; }
    ~LegacyNameTable() override;
    LegacyNameTable(const LegacyNameTable&) = delete;
    LegacyNameTable& operator=(const LegacyNameTable&) = delete;

    // The interned name of length units; eightBit is the current rule
    // (root content below version 6). The empty text gives the empty name.
    StringRep16* internUnits(const char16_t* units, int32_t length, bool eightBit);
    // The interner's entry point: the name equal to s (under s's own rule),
    // s itself entered when there is none.
    StringRep16* intern(StringRep16* s) override;
    // Marks a name's entry deleted; false when it is not in the table.
    bool remove(StringRep16* name);

    // Rebuilds the table with capacity slots (a power of two), dropping the
    // deleted entries. 2^30 slots or more is beyond the implementation's
    // limit: the heap's too-large abort.
    void rehashNames(uint32_t capacity);
    // Whether the table keeps its names alive (the default) or leaves them
    // to the collector and sweepUnmarked.
    void setWeak(bool weak) { weak_ = weak; }
    bool isWeak() const { return weak_; }
    // At the start of a sweep: every entry whose name is not marked becomes
    // a deleted entry, every cached integer name that is not marked is
    // forgotten.
    void sweepUnmarked();

    // The cached name of a non-negative integer below the cache's size, or
    // null when it is not cached yet; cacheIntegerName fills the entry.
    static constexpr uint32_t kInitialIntegerCache = 100;
    static constexpr int32_t kMaxCachedInteger = 999999;
    StringRep16* cachedIntegerName(int32_t index) const {
        return index >= 0 && uint32_t(index) < integerCacheSize_ ? integerCache_[index] : nullptr;
    }
    // Whether an index is cached, growing the cache by a quarter when the
    // index falls inside the grown size (and is at most 999,999).
    bool integerCacheCovers(int32_t index);
    void cacheIntegerName(int32_t index, StringRep16* name) { integerCache_[index] = name; }
    uint32_t integerCacheSize() const { return integerCacheSize_; }

    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    uint32_t deleted() const { return deleted_; }

    // The hash of a text: h := c ^ (h << 4) ^ (h >> 28, arithmetic).
    static int32_t hash(const char16_t* units, int32_t length);
    // The integer a whole text stands for: decimal digits after optional
    // blanks and a sign, the value within 32 signed bits.
    static bool integerIndex(const char16_t* units, int32_t length, int32_t& value);

private:
    struct Root;

    // The entry of a text, or of the first deleted entry passed (or the
    // empty one that ends the probe) when it is absent.
    uint32_t probe(const char16_t* units, int32_t length, bool eightBit, bool& found) const;
    uint32_t probe(const char16_t* units, int32_t length, bool eightBit, uint32_t hash, bool& found) const;
    void growIfNeeded();
    void rehash(uint32_t capacity);
    StringRep16* enter(uint32_t entry, StringRep16* s, bool reusesDeleted, uint32_t hash);

    HXgc::GC* gc_;
    PlayerStrings* strings_ = nullptr;
    std::unique_ptr<Root> root_;
    uintptr_t* entries_ = nullptr;
    // Each entry's hash beside it, so that a probe dereferences only the
    // strings whose hash matches.
    uint32_t* hashes_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t deleted_ = 0;
    bool weak_ = false;
    // The names of 0 ... integerCacheSize_ - 1 (null: not yet made).
    StringRep16** integerCache_ = nullptr;
    uint32_t integerCacheSize_ = 0;
};

} // namespace player
