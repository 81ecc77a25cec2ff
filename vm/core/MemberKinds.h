// Element kinds of the member containers (MemberList, MemberMap): how an
// element is kept in a container that lives inside a managed object while
// its entries live outside the managed heap. Each kind fixes what is kept
// (Stored), what a read gives (Value), the barrier and count of a store
// (enter), the count given back when the entry leaves (leave), and what the
// owner's tracer reports (trace). Entering goes through the member barrier
// with the container's address, so the owner is re-queued when marking has
// already scanned it.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCMember.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "vm/core/Atom.h"

namespace qvmplus::member {

// A managed pointer, traced.
template <class T>
struct Strong {
    using Stored = T*;
    using Value = T*;
    static Stored enter(const void* container, T* v) {
        HXgc::memberBarrier(container, v);
        return v;
    }
    static void leave(Stored) {}
    static Value read(Stored s) { return s; }
    static void trace(HXgc::GC* gc, Stored s) { gc->tracePointer(s); }
};

// A pointer to a counted object: the entry holds one count.
template <class T>
struct Counted {
    using Stored = T*;
    using Value = T*;
    static Stored enter(const void* container, T* v) {
        HXgc::memberBarrier(container, v);
        if (v) HXgc::RCObject::incrementRef(v);
        return v;
    }
    static void leave(Stored s) {
        if (s) HXgc::RCObject::decrementRef(s);
    }
    static Value read(Stored s) { return s; }
    static void trace(HXgc::GC* gc, Stored s) { gc->tracePointer(s); }
};

// A pointer that does not keep its object alive: the entry holds the
// object's weak reference (traced) and reads null once the object died.
template <class T>
struct Weak {
    using Stored = HXgc::GCWeakRef*;
    using Value = T*;
    static Stored enter(const void* container, T* v) {
        HXgc::GCWeakRef* ref = v ? HXgc::GC::weakRefFor(v) : nullptr;
        HXgc::memberBarrier(container, ref);
        return ref;
    }
    static void leave(Stored) {}
    static Value read(Stored s) { return s ? static_cast<T*>(s->referent()) : nullptr; }
    static void trace(HXgc::GC* gc, Stored s) { gc->tracePointer(s); }
};

// A pointer used only as an identity (a key compared by address): neither
// traced nor barriered; whatever it points at is kept alive elsewhere.
template <class T>
struct Untraced {
    using Stored = T*;
    using Value = T*;
    static Stored enter(const void*, T* v) { return v; }
    static void leave(Stored) {}
    static Value read(Stored s) { return s; }
    static void trace(HXgc::GC*, Stored) {}
};

// A tagged value: pointer kinds are traced and barriered; counted kinds
// (object, string, namespace) hold a count.
struct Atoms {
    using Stored = Atom;
    using Value = Atom;
    static Stored enter(const void* container, Atom v) {
        if (HXgc::detail::atomCarriesPointer(v)) HXgc::memberBarrier(container, HXgc::detail::atomPointer(v));
        if (const void* r = HXgc::detail::countedReferent(v)) HXgc::RCObject::incrementRef(r);
        return v;
    }
    static void leave(Stored s) {
        if (const void* r = HXgc::detail::countedReferent(s)) HXgc::RCObject::decrementRef(r);
    }
    static Value read(Stored s) { return s; }
    static void trace(HXgc::GC* gc, Stored s) { gc->traceAtom(s); }
};

} // namespace qvmplus::member
