// Entering and leaving a collector: at most one thread at a time is inside a
// collector; nested entries by that thread only count.
#include "gc/GCAutoEnter.h"
#include "gc/GCInternal.h"
#include "gc/HeapEnterFrame.h"

namespace HXgc {

namespace {
thread_local char threadMarker;
}

uintptr_t GC::threadId() {
    return reinterpret_cast<uintptr_t>(&threadMarker);
}

GC* GC::current() {
    HeapEnterFrame* frame = GCHeap::currentFrame();
    return frame ? frame->gc : nullptr;
}

void GC::attachMemorySampler(IMemorySampler* memorySampler) {
    if (GCHeap::instance() == nullptr) return;
    HeapEnterFrame* frame = GCHeap::currentFrame();
    if (frame == nullptr || frame->gc == nullptr) return;
    if (memorySampler == nullptr)
        frame->gc->attachedMemorySampler = nullptr;
    else if (frame->gc->attachedMemorySampler == nullptr)
        frame->gc->attachedMemorySampler = memorySampler;
}

namespace {
void setCurrent(GC* gc) {
    if (HeapEnterFrame* frame = GCHeap::currentFrame()) frame->gc = gc;
}
} // namespace

bool GC::enter(GC* gc, AbortUnwindObject* unwindObject, bool doWork, bool tryOnly) {
    if (!gc->enterLock_.tryAcquire()) {
        if (tryOnly) return false;
        if (!gc->isOwnedByCurrentThread()) gc->enterLock_.acquire();
    }
    setCurrent(gc);
    if (gc->enterCount++ != 0) return true;

    if (gc->core) {
        gc->savedCoreValue_ = gc->core->currentStackLimit();
        gc->core->enterStackLimit();
    }
    if (unwindObject)
        if (HeapEnterFrame* frame = GCHeap::currentFrame()) frame->linkUnwindObject(unwindObject);
    gc->enterer = unwindObject;
    gc->owner_.store(threadId(), std::memory_order_relaxed);

    if (doWork && !gc->destroying) {
        if (gc->policy.fullCollectionRequested)
            gc->collect(false, true);
        else
            gc->reapZeroCountTable(false);
    }
    return true;
}

void GC::leave(GC* gc, bool doWork, GC* previousGC) {
    if (gc->enterCount == 1) {
        if (doWork && !gc->destroying) {
            if (gc->policy.fullCollectionRequested)
                gc->collect(false, true);
            else
                gc->reapZeroCountTable(false);
        }
        if (gc->enterer)
            if (HeapEnterFrame* frame = GCHeap::currentFrame()) frame->unlinkUnwindObject(gc->enterer);
    }
    setCurrent(previousGC);
    if (--gc->enterCount != 0) return;
    if (gc->core) gc->core->restoreStackLimit(gc->savedCoreValue_);
    gc->enterer = nullptr;
    gc->owner_.store(0, std::memory_order_relaxed);
    gc->enterLock_.release();
}

void GC::abortUnwind(GC* gc) {
    gc->policy.clearCurrentEvent();
    gc->resetZeroCountTableAfterAbort();
    if (gc->collecting || gc->marking) {
        gc->clearRootSentinels();
        gc->clearMarkStacks();
        gc->clearMarks();
        gc->markStackOverflow = 0;
        gc->collecting = 0;
        gc->marking = 0;
        gc->nesting = 0;
    }
    if (auto* scope = dynamic_cast<GCAutoEnter*>(gc->enterer); scope && scope->gc) {
        GC* entered = scope->gc;
        GC* previous = scope->previousGC;
        scope->gc = nullptr;
        scope->previousGC = nullptr;
        leave(entered, false, previous);
    }
}

GCAutoEnter::GCAutoEnter(GC* gc, EntryType type) {
    if (!gc || gc == GC::current()) return;
    GC* previous = GC::current();
    if (GC::enter(gc, this, true, type == kTry)) {
        this->gc = gc;
        previousGC = previous;
    }
}

GCAutoEnter::~GCAutoEnter() {
    leave(true);
}

void GCAutoEnter::leave(bool doWork) {
    if (!gc) return;
    GC* entered = gc;
    GC* previous = previousGC;
    gc = nullptr;
    previousGC = nullptr;
    GC::leave(entered, doWork, previous);
}

void GCAutoEnter::unwind() {
    if (gc) GC::abortUnwind(gc);
}

GC::LeaveScoped::LeaveScoped(GC* gc) : gc_(gc), enterer_(gc->enterer) {
    GC::leave(gc, false, gc);
}

GC::LeaveScoped::~LeaveScoped() {
    GC::enter(gc_, enterer_, false, false);
}

} // namespace HXgc
