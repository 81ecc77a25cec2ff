#include "player/legacy/LegacyNameTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "player/foundation/StringRep16.h"

namespace player {

namespace {

constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kDeleted = 1;

StringRep16* entryString(uintptr_t entry) {
    return entry > kDeleted ? reinterpret_cast<StringRep16*>(entry & ~uintptr_t(7)) : nullptr;
}

bool hasWideUnit(const char16_t* units, int32_t length) {
    for (int32_t i = 0; i < length; ++i)
        if (units[i] >= 128) return true;
    return false;
}

// Exact units, except across the 8-bit and Unicode rules when a unit of
// 128 or more is involved.
bool sameName(StringRep16* s, const char16_t* units, int32_t length, bool eightBit) {
    if (s->length() != length) return false;
    const char16_t* mine = s->chars();
    if (s->isLegacy() != eightBit && (s->hasNonAscii() || hasWideUnit(units, length))) return false;
    // Names are short: a plain loop beats the library call.
    if (length > 32) return std::memcmp(mine, units, size_t(length) * sizeof(char16_t)) == 0;
    for (int32_t i = 0; i < length; ++i)
        if (mine[i] != units[i]) return false;
    return true;
}

} // namespace

// The table's strings are held by the table unless it is weak (then its
// owner sweeps it).
struct LegacyNameTable::Root : HXgc::GCRoot {
    Root(HXgc::GC* gc, LegacyNameTable* table) : HXgc::GCRoot(gc, true), table(table) {}
    bool gcTrace(HXgc::GC* gc, size_t) override {
        if (table->weak_) return false;
        for (uint32_t i = 0; i < table->capacity_; ++i)
            if (StringRep16* s = entryString(table->entries_[i])) gc->tracePointer(s);
        return false;
    }
    LegacyNameTable* table;
};

LegacyNameTable::LegacyNameTable(HXgc::GC* gc)
    : gc_(gc), entries_(new uintptr_t[kInitialCapacity]()), hashes_(new uint32_t[kInitialCapacity]()),
      capacity_(kInitialCapacity), integerCache_(new StringRep16*[kInitialIntegerCache]()),
      integerCacheSize_(kInitialIntegerCache) {
    root_ = std::make_unique<Root>(gc, this);
}

LegacyNameTable::~LegacyNameTable() {
    root_.reset();
    delete[] entries_;
    delete[] hashes_;
    delete[] integerCache_;
}

void LegacyNameTable::rehashNames(uint32_t capacity) {
    if (capacity >= (1u << 30)) HXgc::GCHeap::abortObjectTooLarge();
    rehash(capacity);
}

void LegacyNameTable::sweepUnmarked() {
    for (uint32_t i = 0; i < capacity_; ++i) {
        StringRep16* s = entryString(entries_[i]);
        if (!s || HXgc::GC::isMarked(s)) continue;
        entries_[i] = kDeleted;
        --used_;
        ++deleted_;
    }
    for (uint32_t i = 0; i < integerCacheSize_; ++i)
        if (integerCache_[i] && !HXgc::GC::isMarked(integerCache_[i])) integerCache_[i] = nullptr;
}

bool LegacyNameTable::integerCacheCovers(int32_t index) {
    if (index < 0) return false;
    if (uint32_t(index) < integerCacheSize_) return true;
    const uint32_t grown = integerCacheSize_ * 5 / 4;
    if (uint32_t(index) >= grown || index > kMaxCachedInteger) return false;
    auto* cache = new StringRep16*[grown]();
    std::memcpy(cache, integerCache_, integerCacheSize_ * sizeof(StringRep16*));
    delete[] integerCache_;
    integerCache_ = cache;
    integerCacheSize_ = grown;
    return true;
}

int32_t LegacyNameTable::hash(const char16_t* units, int32_t length) {
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t sign = (h & 0x80000000u) ? 0xFFFFFFF0u : 0u; // h >> 28, sign-propagating
        h = uint32_t(units[i]) ^ (h << 4) ^ ((h >> 28) | sign);
    }
    return int32_t(h);
}

bool LegacyNameTable::integerIndex(const char16_t* units, int32_t length, int32_t& value) {
    int32_t i = 0;
    while (i < length && (units[i] == '\t' || units[i] == '\n' || units[i] == '\r' || units[i] == ' ')) ++i;
    bool negative = false;
    if (i < length && (units[i] == '+' || units[i] == '-')) negative = units[i++] == '-';
    if (i >= length) return false;
    // Accumulated wide, so that a text beyond 32 bits carries nothing
    // instead of wrapping into a small index.
    int64_t v = 0;
    for (; i < length; ++i) {
        if (units[i] < '0' || units[i] > '9') return false;
        v = v * 10 + (units[i] - '0');
        if (v > int64_t(0x80000000)) return false;
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFF || v < -int64_t(0x80000000)) return false;
    value = int32_t(v);
    return true;
}

uint32_t LegacyNameTable::probe(const char16_t* units, int32_t length, bool eightBit, bool& found) const {
    return probe(units, length, eightBit, uint32_t(hash(units, length)), found);
}

uint32_t LegacyNameTable::probe(const char16_t* units, int32_t length, bool eightBit, uint32_t h,
                                bool& found) const {
    const uint32_t mask = capacity_ - 1;
    const uintptr_t low = length > 0 ? uintptr_t(units[0] & 7) : 0;
    uint32_t bucket = h & 0x7FFFFFFFu & mask;
    int64_t firstDeleted = -1;
    found = false;
    // Steps 7, 8, 9 ... do not reach every bucket of a power-of-two table,
    // so after capacity probes the rest is searched in order: the search
    // always ends.
    for (uint32_t n = 0, step = 7; n < 2 * capacity_; ++n) {
        const uintptr_t entry = entries_[bucket];
        if (entry == kEmpty) return firstDeleted >= 0 ? uint32_t(firstDeleted) : bucket;
        if (entry == kDeleted) {
            if (firstDeleted < 0) firstDeleted = bucket;
        } else if (hashes_[bucket] == h && (entry & 7) == low &&
                   sameName(entryString(entry), units, length, eightBit)) {
            found = true;
            return bucket;
        }
        if (n + 1 < capacity_) {
            bucket = (bucket + step) & mask;
            ++step;
        } else {
            bucket = (n + 1 - capacity_) & mask;
        }
    }
    return uint32_t(firstDeleted); // the load limit keeps an empty or deleted entry
}

void LegacyNameTable::rehash(uint32_t capacity) {
    uintptr_t* old = entries_;
    uint32_t* oldHashes = hashes_;
    const uint32_t oldCapacity = capacity_;
    entries_ = new uintptr_t[capacity]();
    hashes_ = new uint32_t[capacity]();
    capacity_ = capacity;
    used_ = deleted_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        StringRep16* s = entryString(old[i]);
        if (!s) continue;
        bool found = false;
        const uint32_t at = probe(s->chars(), s->length(), s->isLegacy(), oldHashes[i], found);
        entries_[at] = old[i];
        hashes_[at] = oldHashes[i];
        ++used_;
    }
    delete[] old;
    delete[] oldHashes;
}

void LegacyNameTable::growIfNeeded() {
    if (uint64_t(capacity_) * 4 >= (uint64_t(used_) + deleted_) * 5 + 5) return;
    const uint64_t size = uint64_t(capacity_) < uint64_t(used_) * 2 ? uint64_t(capacity_) * 2 : capacity_;
    rehashNames(uint32_t(std::min<uint64_t>(size, 1u << 30)));
}

StringRep16* LegacyNameTable::enter(uint32_t entry, StringRep16* s, bool reusesDeleted, uint32_t h) {
    const char16_t* units = s->chars();
    entries_[entry] = reinterpret_cast<uintptr_t>(s) | uintptr_t(s->length() > 0 ? units[0] & 7 : 0);
    hashes_[entry] = h;
    ++used_;
    if (reusesDeleted) --deleted_;
    int32_t index = 0;
    if (integerIndex(units, s->length(), index)) s->setNameIndex(index);
    // The folded twin is interned through this table too.
    s->lowerCaseInterned(*strings_);
    return s;
}

StringRep16* LegacyNameTable::internUnits(const char16_t* units, int32_t length, bool eightBit) {
    if (length <= 0) return strings_->empty();
    growIfNeeded();
    bool found = false;
    const uint32_t h = uint32_t(hash(units, length));
    const uint32_t at = probe(units, length, eightBit, h, found);
    if (found) return entryString(entries_[at]);
    const bool reuses = entries_[at] == kDeleted;
    return enter(at, StringRep16::create(gc_, units, length, eightBit), reuses, h);
}

StringRep16* LegacyNameTable::intern(StringRep16* s) {
    if (s->isEmpty()) return strings_->empty();
    growIfNeeded();
    bool found = false;
    const uint32_t h = uint32_t(hash(s->chars(), s->length()));
    const uint32_t at = probe(s->chars(), s->length(), s->isLegacy(), h, found);
    if (found) return entryString(entries_[at]);
    return enter(at, s, entries_[at] == kDeleted, h);
}

bool LegacyNameTable::remove(StringRep16* name) {
    if (!name || name->isEmpty()) return false;
    bool found = false;
    const uint32_t at = probe(name->chars(), name->length(), name->isLegacy(), found);
    if (!found || entryString(entries_[at]) != name) return false;
    entries_[at] = kDeleted;
    --used_;
    ++deleted_;
    return true;
}

} // namespace player
