// Members of managed objects that hold managed values. Every store goes
// through the collector's write barrier, so incremental marking can never
// miss a pointer that the program moves into an object it already scanned.
// They may live only inside managed objects (the barrier finds the
// containing object from the member's own address); unmanaged holders use
// roots instead.
//
//   GCMember<T>    a managed pointer
//   GCRCMember<T>  a pointer to a counted object; also maintains its count
//   GCAtomSlot     a tagged value (atom); pointer kinds get the barrier and,
//                  when they point at counted objects, the count
//   GCWeakMember<T> a pointer that does not keep its object alive: it holds
//                  the object's weak reference and reads null once the
//                  object died
//
// memberBarrier is the same barrier for containers that live inside a
// managed object but keep their entries outside it (the VM's member lists).
#pragma once

#include <cstdint>
#include <type_traits>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"

namespace HXgc {

// A counted object held by an uncounted member can be freed by a reap of
// the zero-count table while the member still points at it; the next trace
// through the member then marks freed memory. Such members are GCRCMember.
// The stores of a GCMember refuse a counted type when they are compiled
// where the type is complete (a unit that only declares the class lets the
// store through; the unit that includes it refuses it).
template <class T>
constexpr bool countedMemberType() {
    if constexpr (requires { sizeof(T); })
        return std::is_base_of_v<RCObject, std::remove_cv_t<T>>;
    else
        return false;
}

template <class T>
constexpr void refuseCountedMember() {
    static_assert(!countedMemberType<T>(),
                  "GCMember of a counted object (an RCObject): a reap of the zero-count table frees it while "
                  "the member still points at it; use GCRCMember");
}

template <class T>
class GCMember {
public:
    GCMember() = default;
    explicit GCMember(T* value) {
        refuseCountedMember<T>();
        GC::slotBarrierStore(&value_, value);
    }
    GCMember(const GCMember&) = delete;

    GCMember& operator=(T* value) {
        refuseCountedMember<T>();
        GC::slotBarrierStore(&value_, value);
        return *this;
    }
    GCMember& operator=(const GCMember& other) { return *this = other.value_; }
    // The store when the caller holds the managed object the member lives
    // in: the barrier reads that object's mark state directly instead of
    // finding the object from the member's address.
    void setIn(const void* container, T* value) {
        refuseCountedMember<T>();
        GC::collectorOf(container)->barrierStore(container, &value_, value);
    }
    // The first store into a member of an object just made (still null),
    // after the caller ran the container's barrier (GC::barrierHit).
    void initAfterBarrier(T* value) {
        refuseCountedMember<T>();
        value_ = value;
    }

    T* get() const { return value_; }
    operator T*() const { return value_; }
    T* operator->() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

    // For exactly traced owners.
    void trace(GC* gc) const { gc->tracePointer(value_); }

private:
    T* value_ = nullptr;
};

template <class T>
class GCRCMember {
public:
    GCRCMember() = default;
    explicit GCRCMember(T* value) { GC::slotBarrierStoreRCInit(&value_, value); }
    GCRCMember(const GCRCMember&) = delete;

    GCRCMember& operator=(T* value) {
        GC::slotBarrierStoreRC(&value_, value);
        return *this;
    }
    GCRCMember& operator=(const GCRCMember& other) { return *this = other.value_; }
    // As GCMember::setIn, with the counts.
    void setIn(const void* container, T* value) {
        GC::collectorOf(container)->barrierStoreRC(container, &value_, value);
    }
    // As GCMember::initAfterBarrier, with the new value's count.
    void initAfterBarrier(T* value) {
        value_ = value;
        if (reinterpret_cast<uintptr_t>(value) > 7) RCObject::incrementRef(value);
    }
    // Drops the reference (no barrier needed for a null store).
    void clear() { GC::clearRCSlot(&value_); }

    T* get() const { return value_; }
    operator T*() const { return value_; }
    T* operator->() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

    void trace(GC* gc) const { gc->tracePointer(value_); }

private:
    T* value_ = nullptr;
};

// While marking, re-queues the managed object that holds member (found from
// the member's own address) when it was already scanned, so that value,
// just stored into it, is traced. Null values need nothing.
inline void memberBarrier(const void* member, const void* value) {
    if (reinterpret_cast<uintptr_t>(value) < 8) return;
    GC* gc = GC::collectorOf(value);
    if (gc->marking)
        if (const void* container = gc->findObjectStart(member)) gc->barrierHit(container);
}

class GCAtomSlot {
public:
    GCAtomSlot() = default;
    GCAtomSlot(const GCAtomSlot&) = delete;

    GCAtomSlot& operator=(uintptr_t atom) {
        GC::slotBarrierStoreAtom(&value_, atom);
        return *this;
    }
    GCAtomSlot& operator=(const GCAtomSlot& other) { return *this = other.value_; }
    // As GCMember::setIn, with the counts of operator=.
    void setIn(const void* container, uintptr_t atom) {
        GC::slotBarrierStoreAtomIn(container, &value_, atom);
    }

    uintptr_t get() const { return value_; }
    operator uintptr_t() const { return value_; }

    void trace(GC* gc) const { gc->traceAtom(value_); }

private:
    uintptr_t value_ = 0;
};

template <class T>
class GCWeakMember {
public:
    GCWeakMember() = default;
    GCWeakMember(const GCWeakMember&) = delete;
    GCWeakMember& operator=(const GCWeakMember&) = delete;

    GCWeakMember& operator=(T* value) {
        GC::slotBarrierStore(&ref_, value ? GC::weakRefFor(value) : nullptr);
        return *this;
    }

    // The object, or null once it died (or when none was stored).
    T* get() const { return ref_ ? static_cast<T*>(ref_->referent()) : nullptr; }
    // Whether an object was stored, dead or alive.
    bool isSet() const { return ref_ != nullptr; }

    // Traces the weak reference, never the object.
    void trace(GC* gc) const { gc->tracePointer(ref_); }

private:
    GCWeakRef* ref_ = nullptr;
};

} // namespace HXgc
