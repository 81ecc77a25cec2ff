// Collector callbacks, object locks, scoped RC root segments and calls made
// with the thread's stack kept as a root.
#include "gc/GCCallback.h"

#include <new>

#include "gc/GCInternal.h"
#include "gc/GCObjectLock.h"
#include "gc/Platform.h"

namespace HXgc {

GCCallback::GCCallback(GC* gc) : collector_(gc) {
    if (gc) gc->addCallback(this);
}

GCCallback::~GCCallback() {
    detach();
}

void GCCallback::detach() {
    if (!collector_) return;
    collector_->removeCallback(this);
    collector_ = nullptr;
}

void GC::addCallback(GCCallback* callback) {
    callback->previous_ = nullptr;
    callback->next_ = callbacks;
    if (callbacks) callbacks->previous_ = callback;
    callbacks = callback;
}

void GC::removeCallback(GCCallback* callback) {
    if (callbacks == callback) callbacks = callback->next_;
    if (callback->previous_) callback->previous_->next_ = callback->next_;
    if (callback->next_) callback->next_->previous_ = callback->previous_;
    callback->next_ = callback->previous_ = nullptr;
}

// ---- Object locks

GCObjectLock::~GCObjectLock() {
    next = nullptr;
    previous = nullptr;
}

bool GCObjectLock::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    gc->tracePointer(object);
    gc->tracePointer(next);
    gc->tracePointer(previous);
    return false;
}

GCObjectLock* GC::lockObject(const void* object) {
    void* memory = allocate(sizeof(GCObjectLock), kZero | kContainsPointers | kExact);
    auto* lock = new (memory) GCObjectLock(nullptr);
    slotBarrierStore(&lock->object, object);
    if (GCBlockHeader::of(object)->counted) RCObject::incrementRef(object);
    slotBarrierStore(&lock->next, objectLocks);
    if (objectLocks) slotBarrierStore(&objectLocks->previous, lock);
    objectLocks = lock;
    return lock;
}

void GC::unlockObject(GCObjectLock* lock) {
    if (!lock) return;
    if (lock->object && GCBlockHeader::of(lock->object)->counted) RCObject::decrementRef(lock->object);
    if (objectLocks == lock) objectLocks = lock->next;
    if (lock->previous) slotBarrierStore(&lock->previous->next, lock->next);
    if (lock->next) slotBarrierStore(&lock->next->previous, lock->previous);
    lock->next = nullptr;
    lock->previous = nullptr;
    lock->object = nullptr;
}

// ---- Scoped RC root segments

GC::AutoRCRootSegment::AutoRCRootSegment(GC* gc, void* start, uint32_t size)
    : RCRootSegment(gc, start, size) {}

GC::AutoRCRootSegment::~AutoRCRootSegment() {
    GC* gc = collector();
    if (gc) {
        if (gc->rcSegments == this) gc->rcSegments = nextSegment;
        if (prevSegment) prevSegment->nextSegment = nextSegment;
        if (nextSegment) nextSegment->prevSegment = prevSegment;
        prevSegment = nextSegment = nullptr;
    }
}

namespace {
struct RootedCall {
    GC* gc;
    void (*function)(void*);
    void* argument;
};

void callRooted(void* stackPosition, void* argument) {
    auto* call = static_cast<RootedCall*>(argument);
    auto start = (reinterpret_cast<uintptr_t>(stackPosition) + 7) & ~uintptr_t(7);
    auto base = reinterpret_cast<uintptr_t>(platformStackBase());
    uint32_t size = start < base ? uint32_t((base - start) & ~uintptr_t(7)) : 0;
    GC::AutoRCRootSegment segment(call->gc, reinterpret_cast<void*>(start), size);
    GC::LeaveScoped out(call->gc);
    call->function(call->argument);
}
} // namespace

void GC::callWithStackRooted(void (*function)(void*), void* argument) {
    RootedCall call{this, function, argument};
    spillRegistersAndCall(callRooted, &call);
}

} // namespace HXgc
