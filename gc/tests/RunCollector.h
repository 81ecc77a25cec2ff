// The page heap and one collector for a whole process (fuzz targets,
// benchmarks), made on first use and entered on the calling thread for the
// rest of the run; it collects only past 100,000 pages, so that a run
// explores or measures the code, not its collections.
#pragma once

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"

namespace HXgc::testing {

inline GC* enteredRunCollector() {
    static GC* gc = [] {
        GCHeapConfig config;
        config.initialPages = 1024;
        GCHeap::init(config);
        static HeapEnterFrame frame;
        GCConfig settings;
        settings.lowerLimitPages = 100000;
        auto* made = new GC(GCHeap::instance(), settings);
        static GCAutoEnter scope(made);
        return made;
    }();
    return gc;
}

} // namespace HXgc::testing
