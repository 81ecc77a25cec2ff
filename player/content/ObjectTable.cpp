#include "player/content/ObjectTable.h"

#include <cstdlib>
#include <new>

#include "player/legacy/ScriptAtom-inline.h"
#include "player/legacy/ScriptAtom.h"

namespace player {

namespace {

int32_t objectTableBuckets(int32_t capacity) {
    int32_t buckets = 8;
    // Room for capacity objects below three quarters full.
    while (buckets < (1 << 29) && int64_t(buckets) * 3 < int64_t(capacity) * 4 + 4) buckets <<= 1;
    return buckets;
}

uint32_t objectTableHash(const ScriptObject* object) {
    uint64_t word = reinterpret_cast<uintptr_t>(object) >> 3;
    return uint32_t((word * 0x9E3779B97F4A7C15ull) >> 32);
}

} // namespace

ObjectTable::ObjectTable(HXgc::GC* gc, int32_t capacity) : root_(gc, nullptr, 0) {
    if (!rehash(objectTableBuckets(capacity < 0 ? 0 : capacity))) throw std::bad_alloc();
}

ObjectTable::~ObjectTable() {
    clear();
    root_.setRange(nullptr, 0);
    std::free(words_);
}

int32_t ObjectTable::findSlot(const ScriptObject* object) const {
    const uint32_t mask = uint32_t(capacity_) - 1;
    for (uint32_t i = objectTableHash(object) & mask, n = 0; n < uint32_t(capacity_);
         i = (i + 1) & mask, ++n) {
        if (words_[i] == kEmpty) return -1;
        if (words_[i] == reinterpret_cast<uintptr_t>(object)) return int32_t(i);
    }
    return -1;
}

bool ObjectTable::contains(const ScriptObject* object) const {
    return object && findSlot(object) >= 0;
}

bool ObjectTable::rehash(int32_t capacity) {
    auto* words = static_cast<uintptr_t*>(std::calloc(size_t(capacity), sizeof(uintptr_t)));
    if (!words) return false;
    const uint32_t mask = uint32_t(capacity) - 1;
    for (int32_t i = 0; i < capacity_; ++i) {
        uintptr_t w = words_[i];
        if (w == kEmpty || w == kRemoved) continue;
        uint32_t j = objectTableHash(reinterpret_cast<ScriptObject*>(w)) & mask;
        while (words[j] != kEmpty) j = (j + 1) & mask;
        words[j] = w;
    }
    // The collector scans the new words before the old ones go.
    root_.setRange(words, uint32_t(size_t(capacity) * sizeof(uintptr_t)));
    std::free(words_);
    words_ = words;
    capacity_ = capacity;
    used_ = count_;
    return true;
}

bool ObjectTable::add(ScriptObject* object) {
    if (!object || contains(object)) return false;
    if (int64_t(used_ + 1) * 4 > int64_t(capacity_) * 3) {
        int32_t grown = int64_t(count_ + 1) * 2 > capacity_ ? capacity_ * 2 : capacity_;
        if (grown >= (1 << 29) || !rehash(grown)) return false;
    }
    const uint32_t mask = uint32_t(capacity_) - 1;
    uint32_t i = objectTableHash(object) & mask;
    while (words_[i] != kEmpty && words_[i] != kRemoved) i = (i + 1) & mask;
    if (words_[i] == kEmpty) ++used_;
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    words_[i] = reinterpret_cast<uintptr_t>(object);
    ++count_;
    return true;
}

bool ObjectTable::remove(ScriptObject* object) {
    int32_t i = object ? findSlot(object) : -1;
    if (i < 0) return false;
    words_[i] = kRemoved;
    --count_;
    ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    return true;
}

void ObjectTable::clear() {
    for (int32_t i = 0; i < capacity_; ++i) {
        uintptr_t w = words_[i];
        words_[i] = kEmpty;
        if (w != kEmpty && w != kRemoved)
            ScriptAtom::release(ScriptAtom::fromObjectPointer(reinterpret_cast<ScriptObject*>(w)));
    }
    count_ = 0;
    used_ = 0;
}

ScriptObject* ObjectTable::next(int32_t* cursor) const {
    for (int32_t i = *cursor < 0 ? 0 : *cursor; i < capacity_; ++i) {
        if (words_[i] >= 2) {
            *cursor = i + 1;
            return reinterpret_cast<ScriptObject*>(words_[i]);
        }
    }
    *cursor = capacity_;
    return nullptr;
}

} // namespace player
