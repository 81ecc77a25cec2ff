// The record a host entry point puts on its stack before it runs script or
// touches a collector. An out-of-memory abort runs the unwind objects linked
// to the thread's current frame and then throws HeapAbort, which the entry
// point that built that frame catches (HeapEnterFrame::run does this).
//
// Host entry protocol:
//   GCHeap::instanceEnterLock().acquire();
//   if (GCHeap::isEntryBlocked()) { GCHeap::instanceEnterLock().release(); return; }
//   HeapEnterFrame frame;
//   GCHeap::instanceEnterLock().release();
//   if (!frame.run([&] { ... enter collector and core, work, leave ... })) return;
#pragma once

#include <utility>

#include "gc/AbortUnwindObject.h"

namespace HXgc {

class GC;
class GCHeap;
class HeapEnterFrame;

// The out-of-memory abort, thrown once the frame's unwind objects have run.
struct HeapAbort {
    HeapEnterFrame* frame;
};

class HeapEnterFrame {
public:
    // Becomes the thread's current frame, unless the thread already has a
    // current frame that is not suspended: then this frame stays inactive
    // and changes nothing. Inactive also when no heap exists.
    HeapEnterFrame();
    ~HeapEnterFrame();
    HeapEnterFrame(const HeapEnterFrame&) = delete;
    HeapEnterFrame& operator=(const HeapEnterFrame&) = delete;

    bool isActive() const { return heap != nullptr; }

    void linkUnwindObject(AbortUnwindObject* object);
    void unlinkUnwindObject(AbortUnwindObject* object);
    // Runs AbortUnwindObject::unwind on every linked object, head first.
    void unwindAll();

    // Runs body; true when it returned, false when an out-of-memory abort
    // aimed at this frame ended it. Aborts aimed at an outer frame pass on.
    template <class Body>
    bool run(Body&& body) {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const HeapAbort& abort) {
            if (abort.frame != this) throw;
            return false;
        }
    }

    // The heap while the frame is active; null when inactive or left.
    GCHeap* heap = nullptr;
    // The collector most recently entered on this thread.
    GC* gc = nullptr;
    AbortUnwindObject* unwindList = nullptr;
    HeapEnterFrame* previous = nullptr;
    bool suspended = false;
};

// What GCHeap::suspendFrame remembers for GCHeap::resumeFrame.
struct SuspendedHeapFrame {
    HeapEnterFrame* frame = nullptr;
};

} // namespace HXgc
