// Unmanaged list storage: a header and the elements, from the fixed-size
// allocator, owned by exactly one list and charged to a collector's budget
// as external memory. The capacity is not stored: it follows from the size
// the allocator actually gave. DataListHelper is the element helper of the
// lists kept in it (plain values and unmanaged pointers, stored and read
// back bit for bit).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gc/GC.h"
#include "gc/GCHeap.h"

namespace qvmplus {

using HXgc::GC;

template <class T>
struct ListData {
    uint32_t length;
    GC* gc;

    T* entries() { return reinterpret_cast<T*>(this + 1); }
    const T* entries() const { return reinterpret_cast<const T*>(this + 1); }

    // Bytes of the allocation (the size class or page run used).
    uint32_t allocationSize() const {
        const uintptr_t p = reinterpret_cast<uintptr_t>(this);
        if ((p & (HXgc::FixedAlloc::kBlockSize - 1)) == 0)
            return uint32_t(gc->heap->fixedHeap().largeSize(this));
        return HXgc::FixedBlock::of(this)->itemSize;
    }
    uint32_t capacity() const { return uint32_t((allocationSize() - sizeof(ListData)) / sizeof(T)); }

    static ListData* create(GC* gc, uint32_t n) {
        const uint64_t bytes = uint64_t(sizeof(ListData)) + uint64_t(n) * sizeof(T);
        if (n == 0 || bytes > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
        auto* data = static_cast<ListData*>(gc->heap->fixedHeap().allocate(size_t(bytes)));
        data->length = 0;
        data->gc = gc;
        gc->accountExternalAlloc(data->allocationSize(), 1);
        return data;
    }
    static void release(ListData* data) {
        GC* gc = data->gc;
        gc->accountExternalFree(data->allocationSize(), 1);
        gc->heap->fixedHeap().release(data);
    }
};

template <class T>
struct DataListHelper {
    static_assert(std::is_trivially_copyable_v<T>);
    using Storage = ListData<T>;
    using Value = T;
    static constexpr bool kManaged = false;

    static Storage* create(GC* gc, uint32_t n) { return Storage::create(gc, n); }
    static GC* collector(const Storage* s) { return s->gc; }
    static uint32_t capacity(const Storage* s) { return s->capacity(); }
    static uint32_t storageSize(const Storage* s) { return s->allocationSize(); }
    static void releaseStorage(Storage* s) { Storage::release(s); }
    static void storeListPointer(Storage** field, Storage* s) { *field = s; }

    static T load(const Storage* s, uint32_t i) { return s->entries()[i]; }
    static void storeInitial(Storage* s, uint32_t i, T v) { s->entries()[i] = v; }
    static void storeOver(Storage* s, uint32_t i, T v) { s->entries()[i] = v; }
    // Elements leave the list: their slots become the zero element.
    static void clearRange(Storage* s, uint32_t from, uint32_t to) {
        if (to > from) std::memset(static_cast<void*>(s->entries() + from), 0, size_t(to - from) * sizeof(T));
    }
    // One overlapping move; the vacated slots keep what they held.
    static void move(Storage* s, uint32_t to, uint32_t from, uint32_t count) {
        if (count)
            std::memmove(static_cast<void*>(s->entries() + to), s->entries() + from,
                         size_t(count) * sizeof(T));
    }
    static void copyBits(Storage* to, const Storage* from, uint32_t count) {
        if (count) std::memcpy(static_cast<void*>(to->entries()), from->entries(), size_t(count) * sizeof(T));
    }
    static void reverse(Storage* s, uint32_t length) {
        T* e = s->entries();
        for (uint32_t i = 0; i < length / 2; ++i) {
            T t = e[i];
            e[i] = e[length - 1 - i];
            e[length - 1 - i] = t;
        }
    }
    // Zero element: the all-zero pattern; both zeros of a double count.
    static bool isZero(const Storage* s, uint32_t i) {
        T v = s->entries()[i];
        if constexpr (std::is_floating_point_v<T>)
            return v == T(0);
        else
            return v == T();
    }
    // Doubles compare as numbers (NaN never equal, 0.0 equals -0.0).
    static bool equal(T a, T b) { return a == b; }
};

} // namespace qvmplus
