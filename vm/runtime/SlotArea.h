// A native argument area or atom vector of 8-byte slots built for one call:
// on the machine stack up to 4,000 bytes, else on the collector's temporary
// stack, given back when the call is done (also when an error unwinds
// through it). A count whose size would overflow ends the process through
// the heap's too-large-object abort.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GC.h"

namespace qvmplus {

class SlotArea {
public:
    static constexpr size_t kStackAreaBytes = 4000;

    SlotArea(HXgc::GC* gc, size_t slots) {
        if (slots > UINT32_MAX / sizeof(uint64_t)) HXgc::GC::abortObjectTooLarge();
        const size_t bytes = slots * sizeof(uint64_t);
        if (bytes <= sizeof local_) {
            slots_ = local_;
        } else {
            gc_ = gc;
            slots_ = static_cast<uint64_t*>(gc->pushTempStack(uint32_t(bytes), cookie_));
        }
    }
    ~SlotArea() {
        if (gc_) gc_->restoreTempStack(cookie_.savedTop);
    }
    SlotArea(const SlotArea&) = delete;
    SlotArea& operator=(const SlotArea&) = delete;
    uint64_t* slots() const { return slots_; }

private:
    uint64_t local_[kStackAreaBytes / sizeof(uint64_t)];
    uint64_t* slots_ = nullptr;
    HXgc::GC* gc_ = nullptr;
    HXgc::GC::TempStackCookie cookie_;
};

} // namespace qvmplus
