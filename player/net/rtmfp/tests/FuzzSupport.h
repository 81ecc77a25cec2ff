// What the protocol's fuzz targets share: the heap the library's storage
// comes from, made once per process.
#pragma once

#include "gc/GCHeap.h"

namespace rtmfp::fuzzing {

inline void ensureHeap() {
    static bool made = [] {
        HXgc::GCHeapConfig config;
        config.initialPages = 256;
        HXgc::GCHeap::init(config);
        return true;
    }();
    (void)made;
}

} // namespace rtmfp::fuzzing
