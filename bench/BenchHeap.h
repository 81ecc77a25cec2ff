// The page heap, enter frame and collector that one benchmark run shares.
// Benchmarks run on the main thread; the first caller's size wins.
#pragma once

#include <cstdint>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"

namespace benchsupport {

// Initialises the page heap once and enters it on this thread.
inline HXgc::HeapEnterFrame& benchHeap(uint32_t initialPages) {
    static HXgc::HeapEnterFrame* frame = [initialPages] {
        HXgc::GCHeapConfig config;
        config.initialPages = initialPages;
        HXgc::GCHeap::init(config);
        return new HXgc::HeapEnterFrame;
    }();
    return *frame;
}

// One collector with default settings, entered for the rest of the run.
inline HXgc::GC* benchCollector(uint32_t initialPages) {
    static HXgc::GC* gc = [initialPages] {
        benchHeap(initialPages);
        auto* made = new HXgc::GC(HXgc::GCHeap::instance());
        static HXgc::GCAutoEnter scope(made);
        return made;
    }();
    return gc;
}

} // namespace benchsupport
