// Names a collection phase for the sampler for the lifetime of the scope,
// through the VM core that uses the collector (nothing without a core).
#pragma once

#include "gc/GC.h"
#include "gc/GCCoreHooks.h"

namespace HXgc {

class GCPseudoFrame {
public:
    GCPseudoFrame(GC* gc, const char* name) : core_(gc->core) {
        if (core_) token_ = core_->enterPseudoFrame(name);
    }
    ~GCPseudoFrame() {
        if (core_) core_->leavePseudoFrame(token_);
    }
    GCPseudoFrame(const GCPseudoFrame&) = delete;
    GCPseudoFrame& operator=(const GCPseudoFrame&) = delete;

private:
    GCCoreHooks* core_;
    void* token_ = nullptr;
};

} // namespace HXgc
