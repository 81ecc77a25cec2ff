// The VM's growable array. A list is one pointer to its storage; the helper
// decides the storage kind (unmanaged ListData or managed TracedListData)
// and how elements are stored, released, moved and read back. No operation
// checks an index or a count: callers check first and raise their own
// script errors. Sizes past the limits end in the too-large abort.
//
// Life: construct once, use, and let the owner call destroy once (usually
// from its own destructor); a second destroy does nothing.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gc/GC.h"

namespace qvmplus {

using HXgc::GC;

template <class T, class Helper>
class ListImpl {
public:
    using Storage = typename Helper::Storage;
    using Value = T;

    static constexpr uint32_t kMinCapacity = 4;
    static constexpr uint32_t kMaxLength = 0x7FFFFFF;

    // Storage for max(capacity, 4) entries. With values, the first capacity
    // values become the elements.
    ListImpl(GC* gc, uint32_t capacity, const T* values = nullptr) {
        Storage* s = Helper::create(gc, std::max(capacity, kMinCapacity));
        Helper::storeListPointer(&data_, s);
        if (values) {
            for (uint32_t i = 0; i < capacity; ++i) Helper::storeInitial(data_, i, values[i]);
            storeLength(capacity);
        }
    }
    ListImpl(const ListImpl&) = delete;
    ListImpl& operator=(const ListImpl&) = delete;

    // ---- Storage

    uint32_t capacity() const { return Helper::capacity(data_); }
    uint32_t storageSize() const { return Helper::storageSize(data_); }
    bool isDestroyed() const { return data_ == nullptr; }
    Storage* storage() const { return data_; }

    void storeLength(uint32_t n) {
        if (n > kMaxLength) HXgc::GC::abortObjectTooLarge();
        data_->length = n;
    }
    void ensureCapacity(uint32_t n) {
        if (capacity() < n) grow(n);
    }
    void ensureCapacityExtra(uint32_t base, uint32_t extra) {
        const uint64_t n = uint64_t(base) + extra;
        ensureCapacity(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n));
    }
    // Replacement storage of capacity n + n/4.
    void grow(uint32_t n) {
        const uint64_t c = uint64_t(n) + n / 4;
        if (c > 0xFFFFFFFFu) HXgc::GC::abortObjectTooLarge();
        replace(uint32_t(c), length());
    }
    // Replacement storage of capacity max(n, 4); entries past it are dropped
    // without being released.
    void setCapacity(uint32_t n) {
        const uint32_t t = std::max(n, kMinCapacity);
        if (t == capacity()) return;
        replace(t, std::min(t, length()));
    }
    // Frees the storage, leaving its entries as they are.
    void releaseStorage() {
        Storage* s = data_;
        data_ = nullptr;
        Helper::releaseStorage(s);
    }
    void destroy() {
        if (!data_) return;
        GC* gc = Helper::collector(data_);
        if (gc->sampler) gc->sampler->recordDeallocation(this, 0);
        Helper::clearRange(data_, 0, length());
        releaseStorage();
    }
    // How an exactly traced owner reports a list member.
    void gcTrace(GC* gc) const { gc->tracePointer(data_); }

    // ---- Reading

    uint32_t length() const { return data_->length; }
    bool isEmpty() const { return length() == 0; }
    T get(uint32_t index) const { return Helper::load(data_, index); }
    T first() const { return get(0); }
    T last() const { return get(length() - 1); }
    int32_t indexOf(T value) const {
        for (uint32_t i = 0, n = length(); i < n; ++i)
            if (Helper::equal(get(i), value)) return int32_t(i);
        return -1;
    }
    int32_t lastIndexOf(T value) const {
        for (uint32_t i = length(); i-- > 0;)
            if (Helper::equal(get(i), value)) return int32_t(i);
        return -1;
    }

    // ---- Lengthening

    void add(T value) {
        const uint32_t n = length();
        ensureCapacityExtra(n, 1);
        Helper::storeInitial(data_, n, value);
        storeLength(n + 1);
    }
    // An entry inside the list replaced (index below the length).
    void overwrite(uint32_t index, T value) { Helper::storeOver(data_, index, value); }
    // Past the end the length is stored first; the entries between the old
    // length and index are not written.
    void set(uint32_t index, T value) {
        if (index >= length()) {
            ensureCapacityExtra(index, 1);
            storeLength(index + 1);
        }
        Helper::storeOver(data_, index, value);
    }
    // other may be this list.
    void addAll(const ListImpl& other) {
        const uint32_t n = other.length();
        const uint32_t l = length();
        ensureCapacityExtra(l, n);
        for (uint32_t i = 0; i < n; ++i) Helper::storeInitial(data_, l + i, other.get(i));
        storeLength(l + n);
    }
    // An index past the end appends. With null values the new slots keep
    // what they hold.
    void insert(uint32_t index, const T* values, uint32_t count) {
        const uint32_t p = openGap(index, count);
        if (values)
            for (uint32_t i = 0; i < count; ++i) Helper::storeInitial(data_, p + i, values[i]);
        storeLength(length() + count);
    }
    void insert(uint32_t index, T value, uint32_t count) {
        const uint32_t p = openGap(index, count);
        for (uint32_t i = 0; i < count; ++i) Helper::storeOver(data_, p + i, value);
        storeLength(length() + count);
    }

    // ---- Removing

    T removeAt(uint32_t index) {
        const uint32_t n = length();
        T v = get(index);
        Helper::clearRange(data_, index, index + 1);
        if (index + 1 < n) Helper::move(data_, index, index + 1, n - index - 1);
        data_->length = n - 1;
        return v;
    }
    T removeFirst() { return removeAt(0); }
    T removeLast() {
        const uint32_t n = length();
        T v = get(n - 1);
        Helper::clearRange(data_, n - 1, n);
        data_->length = n - 1;
        return v;
    }
    // Drops the zero elements, keeping the order; returns how many.
    uint32_t removeNullItems() {
        const uint32_t n = length();
        uint32_t kept = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (Helper::isZero(data_, i)) continue;
            if (i != kept) Helper::storeOver(data_, kept, Helper::load(data_, i));
            ++kept;
        }
        Helper::clearRange(data_, kept, n);
        data_->length = kept;
        return n - kept;
    }
    // Weak lists: drops the entries whose element was collected.
    uint32_t removeCollectedItems() {
        const uint32_t n = length();
        uint32_t kept = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (!Helper::isLive(data_, i)) continue;
            if (i != kept) Helper::storeOver(data_, kept, Helper::load(data_, i));
            ++kept;
        }
        Helper::clearRange(data_, kept, n);
        data_->length = kept;
        return n - kept;
    }

    // ---- Splicing, reversing, resizing

    // Replaces deleteCount elements at insertPoint by insertCount elements
    // of source from sourceOffset.
    void splice(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, const ListImpl& source,
                uint32_t sourceOffset) {
        spliceMove(insertPoint, insertCount, deleteCount);
        for (uint32_t i = 0; i < insertCount; ++i)
            Helper::storeOver(data_, insertPoint + i, source.get(sourceOffset + i));
        storeLength(length() + insertCount - deleteCount);
    }
    // With null values the inserted slots keep what they hold.
    void splice(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, const T* values) {
        spliceMove(insertPoint, insertCount, deleteCount);
        if (values)
            for (uint32_t i = 0; i < insertCount; ++i) Helper::storeOver(data_, insertPoint + i, values[i]);
        storeLength(length() + insertCount - deleteCount);
    }
    void reverse() {
        if (length() >= 2) Helper::reverse(data_, length());
    }
    // New elements are the zero element (the null atom in atom lists);
    // dropped ones are released.
    void setLength(uint32_t n) {
        const uint32_t l = length();
        if (n == l) return;
        ensureCapacity(n);
        Helper::clearRange(data_, std::min(n, l), std::max(n, l));
        storeLength(n);
    }
    // Empties the list; storage larger than the minimum is replaced.
    void clear() {
        Helper::clearRange(data_, 0, length());
        data_->length = 0;
        if (capacity() > kMinCapacity) replace(kMinCapacity, 0);
    }

private:
    // Makes room for count elements at index (or at the end when index is
    // past it) and returns the write position.
    uint32_t openGap(uint32_t index, uint32_t count) {
        const uint32_t l = length();
        ensureCapacityExtra(l, count);
        if (index < l) {
            Helper::move(data_, index + count, index, l - index);
            return index;
        }
        return l;
    }
    void spliceMove(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount) {
        const uint32_t l = length();
        if (insertCount > deleteCount) {
            ensureCapacityExtra(l, insertCount - deleteCount);
            Helper::move(data_, insertPoint + insertCount - deleteCount, insertPoint, l - insertPoint);
        } else if (insertCount < deleteCount) {
            Helper::clearRange(data_, insertPoint + insertCount, insertPoint + deleteCount);
            Helper::move(data_, insertPoint + insertCount, insertPoint + deleteCount,
                         l - insertPoint - deleteCount);
        }
    }
    // New storage of capacity c keeping the first k entries; references
    // move bit for bit, without barriers or counts.
    void replace(uint32_t c, uint32_t k) {
        Storage* old = data_;
        GC* gc = Helper::collector(old);
        Storage* s = Helper::create(gc, c);
        Helper::copyBits(s, old, k);
        s->length = k;
        releaseStorage();
        Helper::storeListPointer(&data_, s);
        if (gc->sampler) gc->sampler->storageChanged(this);
    }

    Storage* data_ = nullptr;
};

// A list that a C++ scope owns: leaving the scope (or unwinding through it)
// destroys it, releasing the elements as the helper releases them and
// freeing the storage at once. A local list left undestroyed lives on as
// garbage that still names its elements after they have died.
template <class List>
class ScopedList : public List {
public:
    using List::List;
    ~ScopedList() { this->destroy(); }
};

} // namespace qvmplus
