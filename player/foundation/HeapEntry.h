// Entering the heap from a player thread: a heap frame of the thread's own,
// unless the heap refuses new entries (it is being destroyed).
#pragma once

#include <utility>

#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"

namespace player {

// Runs body in a heap frame unless entry is blocked; answers whether the
// frame was made. An out-of-memory abort inside body ends only body;
// completed, when given, tells whether body ran to its end.
template <class Body>
bool runInHeapFrame(Body&& body, bool* completed = nullptr) {
    HXgc::GCSpinLock& enterLock = HXgc::GCHeap::instanceEnterLock();
    enterLock.acquire();
    if (HXgc::GCHeap::isEntryBlocked()) {
        enterLock.release();
        return false;
    }
    HXgc::HeapEnterFrame frame;
    enterLock.release();
    const bool ran = frame.run(std::forward<Body>(body));
    if (completed) *completed = ran;
    return true;
}

// A host entry point's body: in a heap frame as above, or run directly when
// no heap exists (a host with no VM has no abort to guard against).
template <class Body>
bool runAsHostEntry(Body&& body) {
    if (!HXgc::GCHeap::instance()) {
        body();
        return true;
    }
    return runInHeapFrame(std::forward<Body>(body));
}

} // namespace player
