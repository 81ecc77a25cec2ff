// Exact tracers from field lists. A managed class names the fields that hold
// managed values, and QVM_TRACE_FIELDS turns that list into its gcTrace:
//
//   class Traits : public HXgc::GCFinalizedObject {
//       ...
//       QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, base_, pool_, name_, ns_)
//   };
//
// The tracer runs the base's gcTrace (with the same cursor, so a sliced base
// keeps its slices) and, on the first slice, reports every listed field by
// its kind:
//   GCMember, GCRCMember, GCAtomSlot   the slot's value
//   GCWeakMember                       its weak reference (not the object)
//   T* (a raw managed pointer)         the pointer
//   Multiname                          its name and its namespace or set
//   anything with gcTrace(GC*) const   that (the VM lists report their
//                                      storage, the member lists and maps
//                                      their entries; HeapMultiname its
//                                      record)
// A field of another kind does not compile, so a plain word can never be
// reported by mistake. Fields that are not listed are not traced: the owner
// keeps them alive some other way (a root, the core, a weak reference).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "vm/core/Multiname.h"

namespace qvmplus {

namespace tracefields {

template <class T>
inline void traceField(HXgc::GC* gc, const HXgc::GCMember<T>& m) {
    m.trace(gc);
}
template <class T>
inline void traceField(HXgc::GC* gc, const HXgc::GCRCMember<T>& m) {
    m.trace(gc);
}
template <class T>
inline void traceField(HXgc::GC* gc, const HXgc::GCWeakMember<T>& m) {
    m.trace(gc);
}
inline void traceField(HXgc::GC* gc, const HXgc::GCAtomSlot& a) {
    a.trace(gc);
}
template <class T>
inline void traceField(HXgc::GC* gc, T* const& p) {
    static_assert(!std::is_arithmetic_v<T>, "a pointer to plain data is not a managed field");
    gc->tracePointer(p);
}
inline void traceField(HXgc::GC* gc, const Multiname& m) {
    gc->tracePointer(m.getName());
    if (m.isNsset())
        gc->tracePointer(m.getNsset());
    else
        gc->tracePointer(m.singleNamespace());
}
template <class T>
requires requires(const T& t, HXgc::GC* gc) {
    t.gcTrace(gc);
}
inline void traceField(HXgc::GC* gc, const T& t) {
    t.gcTrace(gc);
}

} // namespace tracefields

// Reports each of the given fields; for tracers that do more than a field
// list (slot areas, sliced arrays).
template <class... Fields>
inline void traceFields(HXgc::GC* gc, const Fields&... fields) {
    (tracefields::traceField(gc, fields), ...);
}

// A new zeroed, finalized, exactly traced object of type T, constructed in
// place. T's constructor should not allocate managed memory: a collection
// during it would trace members not constructed yet.
template <class T, class... Args>
T* makeExact(HXgc::GC* gc, Args&&... args) {
    void* memory = gc->allocate(sizeof(T), HXgc::GC::kZero | HXgc::GC::kContainsPointers |
                                               HXgc::GC::kFinalize | HXgc::GC::kExact);
    return new (memory) T(std::forward<Args>(args)...);
}

} // namespace qvmplus

// Defines `bool gcTrace(GC*, size_t cursor) override`: the base's slices,
// and the listed fields with the first one.
#define QVM_TRACE_FIELDS(Base, ...)                                                                          \
    bool gcTrace(HXgc::GC* gc_, size_t cursor_) override {                                                   \
        const bool more_ = Base::gcTrace(gc_, cursor_);                                                      \
        if (cursor_ == 0) ::qvmplus::traceFields(gc_, __VA_ARGS__);                                          \
        return more_;                                                                                        \
    }
