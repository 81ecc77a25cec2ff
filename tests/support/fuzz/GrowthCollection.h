// When a fuzz target over one long-lived collector collects its garbage.
// A collection marks everything still live, the library's pools above all,
// which costs the same whatever the inputs left behind; collecting every few
// inputs made that marking the largest part of each input's time. Collecting
// when the heap has grown by a fixed amount since the last collection keeps
// the heap bounded and the marking off nearly every input.
#pragma once

#include <cstddef>

#include "gc/GC.h"
#include "gc/GCAlloc.h"

namespace nimbra::fuzzing {

class GrowthCollection {
public:
    explicit GrowthCollection(size_t growth = size_t(48) << 20, unsigned maxInputs = 1024)
        : growth_(growth), maxInputs_(maxInputs) {}

    // Called once an input: whether the heap has grown enough since the
    // last collection, or enough inputs ran; the caller then collects and
    // calls collected().
    bool due(const HXgc::GC* gc) {
        // The pages the collector owns: counted as they come and go (its
        // bytes in use are a walk of every allocator).
        const size_t now = size_t(gc->pagesOwned()) * HXgc::GCAlloc::kPageSize;
        if (!started_ || now < base_) {
            base_ = now;
            started_ = true;
        }
        return now - base_ >= growth_ || ++inputs_ >= maxInputs_;
    }
    void collected(const HXgc::GC* gc) {
        base_ = size_t(gc->pagesOwned()) * HXgc::GCAlloc::kPageSize;
        inputs_ = 0;
    }

    // Collects gc itself when due.
    void step(HXgc::GC* gc) {
        if (!due(gc)) return;
        gc->collect(false, true);
        collected(gc);
    }

private:
    size_t growth_;
    unsigned maxInputs_;
    unsigned inputs_ = 0;
    size_t base_ = 0;
    bool started_ = false;
};

} // namespace nimbra::fuzzing
