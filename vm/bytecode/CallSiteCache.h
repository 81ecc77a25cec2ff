// The call sites of a compiled block, one record each: the receiver's method
// table a site last called through, the method environment that table holds
// at the site's dispatch id and that method's machine entry. A call whose
// receiver has the recorded table goes straight to the recorded entry; any
// other receiver takes the full lookup, which records what it found, up to
// kMaxChanges times: a site whose receivers keep changing tables (one call
// through a list of objects of several classes) stops recording, and the
// lookup alone is cheaper than a lookup and a record per call.
//
// Kept by the block's pool (one per VM core), made on the first record;
// its records are traced, so a recorded table cannot be freed and its
// address reused by another while the record names it.
#pragma once

#include <cstdint>

#include "gc/ExactStructContainer.h"
#include "gc/GC.h"
#include "gc/GCMember.h"

namespace qvmplus {

class MethodEnv;
class VTable;

struct CallSiteRecord {
    HXgc::GCMember<VTable> vtable;
    HXgc::GCMember<MethodEnv> callee;
    const void* code = nullptr;
    // How often the record was replaced by another table's.
    uint32_t changes = 0;
    // A slot-offset site's record keeps only this: the offset of its slot
    // in objects of its type (0 until first looked up).
    uint32_t slotOffset = 0;
    static constexpr uint32_t kMaxChanges = 8;
    void gcTrace(HXgc::GC* gc) const {
        vtable.trace(gc);
        callee.trace(gc);
    }
};

using CallSiteCache = HXgc::ExactStructContainer<CallSiteRecord>;

} // namespace qvmplus
