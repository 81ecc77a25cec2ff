// The slot table, the name box, the slots' name words and flags, the hash
// index and the iterator of legacy objects.
#include "player/legacy/VariableTable.h"

#include <new>

#include "gc/GC.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/VariableIndex.h"
#include "player/legacy/VariableIterator.h"
#include "player/legacy/VariableNameBox.h"

namespace player {

// ---- The table

VariableTable* VariableTable::create(HXgc::GC* gc, uint32_t capacity, FinalizeRoutine finalize) {
    const uint64_t bytes = sizeof(VariableTable) + uint64_t(capacity) * sizeof(ScriptVariable);
    if (bytes > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
    // Finalized only with a finalize routine: a plain table's values are
    // released by its object, which may run after the table died with it.
    const uint32_t flags = HXgc::GC::kContainsPointers | HXgc::GC::kExact | HXgc::GC::kZero |
                           (finalize ? uint32_t(HXgc::GC::kFinalize) : 0u);
    void* memory = gc->allocate(uint32_t(bytes), flags);
    auto* table = new (memory) VariableTable(capacity, finalize);
    ScriptVariable* slots = table->slots();
    for (uint32_t i = 0; i < capacity; ++i) new (&slots[i]) ScriptVariable();
    return table;
}

VariableTable::~VariableTable() {
    if (finalize_) finalize_(this);
    ScriptVariable* s = slots();
    for (uint32_t i = 0; i < capacity_; ++i) ScriptAtom::release(&s[i].value);
}

bool VariableTable::gcTrace(HXgc::GC* gc, size_t cursor) {
    const uint64_t first = uint64_t(cursor) * kTraceChunk;
    if (first >= capacity_) return false;
    const uint64_t end = first + kTraceChunk < capacity_ ? first + kTraceChunk : capacity_;
    ScriptVariable* s = slots();
    for (uint64_t i = first; i < end; ++i) {
        traceScriptAtom(gc, s[i].value);
        if (s[i].nameWord) gc->tracePointer(reinterpret_cast<const void*>(s[i].nameWord & ~uintptr_t(7)));
    }
    return end < capacity_;
}

// ---- Name boxes and slots

VariableNameBox* VariableNameBox::create(HXgc::GC* gc, StringRep16* name, uint16_t flags) {
    void* memory = gc->allocate(sizeof(VariableNameBox),
                                HXgc::GC::kContainsPointers | HXgc::GC::kExact | HXgc::GC::kZero);
    return new (memory) VariableNameBox(name, flags);
}

bool VariableNameBox::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(name);
    return false;
}

void ScriptVariable::boxName() {
    if (!nameWord || hasBoxedName()) return;
    StringRep16* plain = reinterpret_cast<StringRep16*>(nameWord & ~uintptr_t(7));
    HXgc::GC* gc = HXgc::GC::collectorOf(plain);
    VariableNameBox* box = VariableNameBox::create(gc, plain, 0);
    if (gc->marking) gc->requeueContainerOf(this);
    nameWord = reinterpret_cast<uintptr_t>(box) | kBoxedName | (nameWord & kNameFlagMask);
}

void ScriptVariable::setFlags(uint32_t bits) {
    if (!nameWord) return;
    nameWord |= bits & kNameFlagMask;
    const uint32_t wide = bits & ~uint32_t(kNameFlagMask) & 0xFFFF;
    if (!wide) return;
    boxName();
    nameBox()->flags = uint16_t(nameBox()->flags | wide);
}

void ScriptVariable::clearFlags(uint32_t bits) {
    nameWord &= ~uintptr_t(bits & kNameFlagMask);
    if (VariableNameBox* box = nameBox()) box->flags = uint16_t(box->flags & ~bits);
}

uint8_t ScriptVariable::extraFlags() const {
    VariableNameBox* box = nameBox();
    return box ? box->extraFlags : 0;
}

void ScriptVariable::setExtraFlags(uint8_t bits) {
    if (!nameWord) return;
    boxName();
    nameBox()->extraFlags = bits;
}

void ScriptVariable::clear() {
    ScriptAtom::release(&value);
    if (VariableNameBox* box = nameBox()) freeManaged(HXgc::GC::collectorOf(box), box);
    nameWord = 0;
    debuggerLine = debuggerColumn = 0;
}

// ---- The index

VariableIndex* VariableIndex::create(HXgc::GC* gc, uint32_t capacity) {
    uint32_t size = 2;
    while (size < capacity && size < 0x40000000u) size <<= 1;
    auto* buckets = static_cast<int32_t*>(gc->allocate(size * uint32_t(sizeof(int32_t)), HXgc::GC::kCanFail));
    if (!buckets) return nullptr;
    void* memory =
        gc->allocate(sizeof(VariableIndex), HXgc::GC::kContainsPointers | HXgc::GC::kExact |
                                                HXgc::GC::kFinalize | HXgc::GC::kZero | HXgc::GC::kCanFail);
    if (!memory) {
        gc->free(buckets);
        return nullptr;
    }
    auto* index = new (memory) VariableIndex(size, buckets);
    index->clear();
    return index;
}

VariableIndex::~VariableIndex() {
    if (buckets_) freeManaged(HXgc::GC::collectorOf(buckets_), buckets_);
    buckets_ = nullptr;
}

bool VariableIndex::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(buckets_);
    return false;
}

void VariableIndex::clear() {
    for (uint32_t i = 0; i < capacity_; ++i) buckets_[i] = kEmpty;
    used_ = deleted_ = 0;
}

namespace {

// The first bucket of a key: the bits of its address mixed, since names
// made one after another lie at a fixed stride that the plain address would
// crowd into a fraction of the buckets.
inline uint32_t bucketOf(const StringRep16* key, uint32_t mask) {
    return uint32_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

inline uint32_t VariableIndex::probe(VariableTable* table, StringRep16* name, bool caseSensitive) const {
    StringRep16* key = foldedName(name);
    const uint32_t mask = capacity_ - 1;
    uint32_t bucket = bucketOf(key, mask);
    uint32_t step = 7;
    // Under four fifths of the buckets are used, so a probe meets an empty
    // one; the bound guards a sequence that keeps missing it.
    for (uint64_t probes = 0; probes < uint64_t(capacity_) * 2; ++probes) {
        const int32_t entry = buckets_[bucket];
        if (entry == kEmpty) return bucket;
        if (entry >= 0) {
            StringRep16* other = (*table)[uint32_t(entry)].name();
            if (other == name) return bucket;
            if (!caseSensitive && other && foldedName(other) == key) return bucket;
        }
        bucket = (bucket + step) & mask;
        ++step;
    }
    for (uint32_t i = 0; i < capacity_; ++i)
        if (buckets_[i] == kEmpty) return i;
    return capacity_;
}

int32_t VariableIndex::find(VariableTable* table, StringRep16* name, bool caseSensitive) const {
    const uint32_t bucket = probe(table, name, caseSensitive);
    if (bucket >= capacity_) return kEmpty;
    const int32_t entry = buckets_[bucket];
    return entry >= 0 ? entry : kEmpty;
}

void VariableIndex::insert(VariableTable* table, int32_t slot) {
    if (uint64_t(used_) * 5 + 5 >= uint64_t(capacity_) * 4) grow(table);
    StringRep16* name = (*table)[uint32_t(slot)].name();
    if (!name) return;
    const uint32_t bucket = probe(table, name, true);
    if (bucket >= capacity_) return;
    if (buckets_[bucket] == kEmpty) ++used_;
    buckets_[bucket] = slot;
}

void VariableIndex::remove(VariableTable* table, StringRep16* name) {
    const uint32_t bucket = probe(table, name, true);
    if (bucket >= capacity_ || buckets_[bucket] < 0) return;
    buckets_[bucket] = kDeleted;
    ++deleted_;
}

void VariableIndex::grow(VariableTable* table) {
    const uint32_t capacity = deleted_ >= 5 ? capacity_ : capacity_ * 2;
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    auto* buckets = static_cast<int32_t*>(gc->allocate(capacity * uint32_t(sizeof(int32_t)), 0));
    int32_t* old = buckets_;
    const uint32_t oldCapacity = capacity_;
    HXgc::GC::slotBarrierStore(&buckets_, buckets);
    capacity_ = capacity;
    clear();
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i] < 0) continue;
        StringRep16* name = (*table)[uint32_t(old[i])].name();
        if (!name) continue;
        const uint32_t bucket = probe(table, name, true);
        if (bucket >= capacity_) continue;
        if (buckets_[bucket] == kEmpty) ++used_;
        buckets_[bucket] = old[i];
    }
    freeManaged(gc, old);
}

// ---- Iteration

VariableIterator::VariableIterator(ScriptObject* object, bool backwards) : table_(object->table_) {
    const int64_t capacity = table_ ? table_->capacity() : 0;
    if (backwards) {
        index_ = capacity - 1;
        end_ = -1;
        step_ = -1;
    } else {
        index_ = 0;
        end_ = capacity;
        step_ = 1;
    }
}

ScriptVariable* VariableIterator::next() {
    for (; index_ != end_; index_ += step_) {
        ScriptVariable* slot = &(*table_)[uint32_t(index_)];
        if (slot->name()) {
            index_ += step_;
            return slot;
        }
    }
    return nullptr;
}

} // namespace player
