// The out-of-memory protocol: callbacks and collectors, release passes,
// status changes, the limit checks, the abort, and the enter frames it
// unwinds to.
#include <cstdio>

#include <cstdlib>
#include <thread>

#include "gc/GCHeap.h"
#include "gc/GCHeapInternal.h"
#include "gc/HeapAbortRequest.h"
#include "gc/SystemAlloc.h"

namespace HXgc {

namespace {
uint32_t clampPages(uint64_t pages) {
    return pages > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(pages);
}
} // namespace

// ---- Registration

void GCHeap::registerOOMCallback(OOMCallback* callback) {
    HeapLockScope scope(this);
    if (!oomCallbacks_.add(callback)) abortOutOfMemory();
}

// A pass on another thread may have picked the callback up before it left
// the list and be about to call it, or be inside it: the caller is usually
// about to destroy the callback, so wait until every such call has returned.
// The calling thread's own calls are not waited for (a callback may
// unregister itself).
void GCHeap::unregisterOOMCallback(OOMCallback* callback) {
    HeapLockScope scope(this);
    oomCallbacks_.remove(callback);
    while (calledOnAnotherThread(callback)) {
        unlock();
        std::this_thread::yield();
        lock();
    }
}

void GCHeap::addCollector(GC* gc) {
    HeapLockScope scope(this);
    if (!collectors_.add(gc)) abortOutOfMemory();
}

void GCHeap::removeCollector(GC* gc) {
    HeapLockScope scope(this);
    collectors_.remove(gc);
    if (HeapEnterFrame* frame = frameSlot_.get())
        if (frame->gc == gc) frame->gc = nullptr;
}

// ---- Passes

namespace {
thread_local char callingThread;
} // namespace

void GCHeap::notifyCallback(OOMCallback* callback, int32_t from, int32_t to) {
    // Takes the record out of the list also when an abort passes through
    // the callback (the abort has released the lock by then).
    struct Scope {
        GCHeap* heap;
        CallbackCall call;
        ~Scope() {
            const bool relock = !tHoldsHeapLock;
            if (relock) heap->lock();
            for (CallbackCall** p = &heap->callsInFlight_; *p; p = &(*p)->next)
                if (*p == &call) {
                    *p = call.next;
                    break;
                }
            if (relock) heap->unlock();
        }
    } scope{this, {callback, &callingThread, callsInFlight_, false}};
    callsInFlight_ = &scope.call;
    unlock();
    callback->memoryStatusChange(from, to);
    lock();
}

bool GCHeap::calledOnAnotherThread(const OOMCallback* callback) {
    bool found = false;
    for (CallbackCall* call = callsInFlight_; call; call = call->next)
        if (call->callback == callback && call->thread != &callingThread) found = call->awaited = true;
    return found;
}

void GCHeap::setStatus(int32_t to) {
    if (notifying_ && status_ == to) return;
    if (!statusEventsEnabled_) return;
    notifying_ = true;
    const int32_t from = status_;
    status_ = to;
    oomCallbacks_.walk(
        [&](OOMCallback* callback, uint32_t) {
            notifyCallback(callback, from, to);
            return true;
        },
        [&] {
            notifying_ = false;
            checkStatusNormal();
        });
}

void GCHeap::releaseMemory(uint32_t minimumPages) {
    if (notifying_ || status_ != kMemNormal || !statusEventsEnabled_) return;
    notifying_ = true;
    const uint32_t before = uint32_t(totalWithExternal());
    bool asked = false;
    uint32_t lastSlot = 0;
    oomCallbacks_.walk(
        [&](OOMCallback* callback, uint32_t slot) {
            notifyCallback(callback, kMemReleaseRequest, kMemReleaseRequest);
            unlock();
            decommitFreePages();
            lock();
            asked = true;
            lastSlot = slot;
            // Unsigned difference: a total that grew ends the pass too.
            uint32_t released = before - uint32_t(totalWithExternal());
            return !(released > minimumPages);
        },
        [&] {
            // The next pass starts with the next callback.
            oomCallbacks_.cursor = asked ? oomCallbacks_.nextUsedSlot(lastSlot) : 0;
            notifying_ = false;
        });
}

void GCHeap::requestRelease(size_t bytes) {
    HeapLockScope scope(this);
    releaseMemory(bytes == ~size_t(0) ? 0xFFFFFFFFu : clampPages(bytes / kPage));
}

void GCHeap::systemAllocFailed(size_t size, uint32_t attempt) {
    HeapLockScope scope(this);
    if (attempt != 0 || notifying_) abortOutOfMemory();
    releaseMemory(clampPages(uint64_t(size / kPage) + 1));
}

// ---- Limits

bool GCHeap::hardLimitExceeded(uint32_t pages) const {
    return totalWithExternal() + pages > uint64_t(config_.hardLimitPages);
}

bool GCHeap::softLimitExceeded(uint32_t pages) const {
    uint32_t soft = config_.softLimitPages;
    return soft != 0 && totalWithExternal() + pages > soft;
}

void GCHeap::checkHardLimit() {
    if (hardLimitExceeded(0)) abortOutOfMemory();
}

void GCHeap::checkSoftLimit() {
    if (status_ == kMemNormal && !notifying_ && softLimitExceeded(0)) setStatus(kMemSoftLimit);
}

void GCHeap::checkLimits() {
    if (status_ == kMemAbort || notifying_) return;
    const uint64_t total = totalWithExternal();
    const uint64_t soft = config_.softLimitPages;
    const uint64_t hard = config_.hardLimitPages;
    uint64_t want;
    if (soft != 0 && total > soft)
        want = total - soft;
    else if (total > hard)
        want = total - hard + hard / 10;
    else
        return;
    releaseMemory(clampPages(want));
    checkHardLimit();
    checkSoftLimit();
}

void GCHeap::checkStatusNormal() {
    if (notifying_ || status_ == kMemNormal || status_ == kMemAbort) return;
    const uint64_t total = totalWithExternal();
    const uint64_t soft = config_.softLimitPages;
    if (soft != 0) {
        if (status_ == kMemSoftLimit && total <= soft) setStatus(kMemNormal);
    } else if (total * 10 < (peakBytes_ / kPage + externalBytes_ / kPage) * 9) {
        setStatus(kMemNormal);
    }
}

void GCHeap::addExternalBytes(size_t bytes) {
    HeapLockScope scope(this);
    externalBytes_ += bytes;
    checkLimits();
}

void GCHeap::removeExternalBytes(size_t bytes) {
    HeapLockScope scope(this);
    externalBytes_ -= bytes < externalBytes_ ? bytes : externalBytes_;
    checkStatusNormal();
}

// ---- The abort

namespace {
thread_local uint64_t tAbortRequestBytes = 0;
}

void noteAbortRequest(uint64_t requestBytes) {
    tAbortRequestBytes = requestBytes;
}

uint64_t abortRequestBytes() {
    return tAbortRequestBytes;
}

void GCHeap::abortOutOfMemory() {
    GCHeap* heap = instance();
    HeapEnterFrame* frame = nullptr;
    uint32_t exitStatus = 0;
    if (heap) {
        heap->status_ = kMemAbort;
        frame = heap->frameSlot_.get();
        exitStatus = heap->config_.oomExitStatus;
        if (tHoldsHeapLock) {
            heap->statusEventsEnabled_ = true;
            heap->notifying_ = false;
        }
    }
    heapLog("error: out of memory\n");
    if (heap && tHoldsHeapLock) heap->unlock();
    if (exitStatus != 0) std::exit(int(exitStatus));
    if (!frame || !frame->heap) {
        std::fflush(nullptr);
        std::abort();
    }
    frame->unwindAll();
    throw HeapAbort{frame};
}

void GCHeap::abortInconsistentHeap(const char* text) {
    heapLog("Inconsistent heap state: %s\n", text);
    abortOutOfMemory();
}

void GCHeap::abortObjectTooLarge() {
    heapLog("Implementation limit exceeded: attempting to allocate too-large object\n");
    abortOutOfMemory();
}

// ---- Frames

int GCHeap::isEntryBlocked() {
    GCHeap* heap = instance();
    if (!heap) return 1;
    if (heap->status_ != kMemAbort) return 0;
    HeapEnterFrame* frame = heap->frameSlot_.get();
    return (!frame || frame->suspended) ? 1 : 0;
}

HeapEnterFrame* GCHeap::currentFrame() {
    GCHeap* heap = instance();
    return heap ? heap->frameSlot_.get() : nullptr;
}

void GCHeap::pushFrame(HeapEnterFrame* frame) {
    enterCount_.fetch_add(1, std::memory_order_relaxed);
    frameSlot_.set(frame);
}

void GCHeap::leaveFrame() {
    bool notified;
    {
        HeapLockScope scope(this);
        if (status_ == kMemAbort && !abortNotified_) {
            abortNotified_ = true;
            setStatus(kMemAbort); // the callbacks hear (3, 3) once per abort
        }
        notified = abortNotified_;
    }
    instanceEnterLock().acquire();
    HeapEnterFrame* frame = frameSlot_.get();
    frameSlot_.set(frame ? frame->previous : nullptr);
    uint32_t remaining = enterCount_.fetch_sub(1, std::memory_order_relaxed) - 1;
    if (status_ == kMemAbort && remaining == 0 && notified && destroyHolds_.load() == 0) destroyInstance();
    instanceEnterLock().release();
}

void GCHeap::suspendFrame(SuspendedHeapFrame* scope) {
    scope->frame = nullptr;
    if (HeapEnterFrame* frame = frameSlot_.get()) {
        frame->suspended = true;
        scope->frame = frame;
    }
}

void GCHeap::resumeFrame(SuspendedHeapFrame* scope) {
    if (scope->frame) scope->frame->suspended = false;
    // An abort that happened while suspended continues to this frame.
    if (status_ == kMemAbort) abortOutOfMemory();
}

HeapEnterFrame::HeapEnterFrame() {
    GCHeap* h = GCHeap::instance();
    if (!h) return;
    previous = GCHeap::currentFrame();
    if (previous && !previous->suspended) return; // nested: stays inactive
    if (previous) gc = previous->gc;
    heap = h;
    h->pushFrame(this);
}

HeapEnterFrame::~HeapEnterFrame() {
    if (!heap) return;
    GCHeap* h = heap;
    heap = nullptr;
    h->leaveFrame();
}

void HeapEnterFrame::linkUnwindObject(AbortUnwindObject* object) {
    object->next = unwindList;
    object->previous = nullptr;
    if (unwindList) unwindList->previous = object;
    unwindList = object;
}

void HeapEnterFrame::unlinkUnwindObject(AbortUnwindObject* object) {
    if (unwindList == object) unwindList = object->next;
    if (object->previous) object->previous->next = object->next;
    if (object->next) object->next->previous = object->previous;
    object->next = object->previous = nullptr;
}

void HeapEnterFrame::unwindAll() {
    while (AbortUnwindObject* head = unwindList) {
        head->unwind();
        if (unwindList == head) {
            // Still linked: move past it and leave it unlinked, so its own
            // later unlink finds nothing to do.
            unwindList = head->next;
            if (unwindList) unwindList->previous = nullptr;
            head->next = head->previous = nullptr;
        }
    }
}

} // namespace HXgc
