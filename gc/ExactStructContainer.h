// A managed, exactly traced array of fixed-size records with a count and an
// optional finalizer, which clears records 1 … count-1 (record 0 is cleared
// by the container itself, with or without one). T provides
// `void gcTrace(GC* gc) const`, reporting the managed pointers of one
// record; records are traced 500 per gcTrace slice so that incremental
// marking can resume between slices. Pointer fields of
// records are GCMember slots, so stores go through the write barrier.
#pragma once

#include <cstdint>
#include <new>

#include "gc/GC.h"
#include "gc/GCTraceableBase.h"

namespace HXgc {

template <class T>
class ExactStructContainer : public GCTraceableBase {
public:
    using Finalizer = void (*)(ExactStructContainer* container);
    static constexpr uint32_t kSlice = 500;

    // count zeroed records. Every container is allocated finalizable, so
    // that the sweep runs its destructor (and the finalizer, when set).
    static ExactStructContainer* create(GC* gc, Finalizer finalizer, uint32_t count) {
        uint64_t bytes = uint64_t(count) * sizeof(T);
        if (bytes > 0xFFFFFFFFu) GC::abortObjectTooLarge();
        uint32_t flags = GC::kZero | GC::kContainsPointers | GC::kExact | GC::kFinalize;
        void* memory = gc->allocateExtra(sizeof(ExactStructContainer), uint32_t(bytes), flags);
        return new (memory) ExactStructContainer(finalizer, count);
    }

    // The finalizer, then record 0 cleared always, so that what it holds
    // (counted references among them) is released like the others'.
    ~ExactStructContainer() override {
        if (finalizer_) finalizer_(this);
        if (count_ > 0) records()[0] = T();
    }

    bool gcTrace(GC* gc, size_t cursor) override {
        uint64_t from = uint64_t(kSlice) * cursor;
        uint64_t to = from + kSlice < count_ ? from + kSlice : count_;
        for (uint64_t i = from; i < to; ++i) records()[i].gcTrace(gc);
        return from + kSlice < count_;
    }

    uint32_t count() const { return count_; }
    T& operator[](uint32_t i) { return records()[i]; }
    const T& operator[](uint32_t i) const { return records()[i]; }
    T* records() { return reinterpret_cast<T*>(this + 1); }
    const T* records() const { return reinterpret_cast<const T*>(this + 1); }

private:
    ExactStructContainer(Finalizer finalizer, uint32_t count) : count_(count), finalizer_(finalizer) {}

    uint32_t count_;
    Finalizer finalizer_;
};

} // namespace HXgc
