// The scope a host entry point keeps while it runs script on a core. It is
// an unwind object of the thread's heap enter frame: when an out-of-memory
// abort unwinds the thread past it, it puts the core's call-stack head back
// to what it was at entry.
#pragma once

#include "gc/AbortUnwindObject.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

class QvmCoreAutoEnter : public HXgc::AbortUnwindObject {
public:
    explicit QvmCoreAutoEnter(QvmCore* core)
        : frame_(HXgc::GCHeap::currentFrame()), core_(core), savedCallStack_(core->callStack) {
        if (frame_) frame_->linkUnwindObject(this);
    }
    ~QvmCoreAutoEnter() override {
        if (frame_ && (isLinked() || frame_->unwindList == this)) frame_->unlinkUnwindObject(this);
    }
    void unwind() override { core_->callStack = savedCallStack_; }

private:
    HXgc::HeapEnterFrame* frame_;
    QvmCore* core_;
    CallStackEntry* savedCallStack_;
};

} // namespace qvmplus
