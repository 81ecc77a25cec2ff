#include "player/foundation/CriticalSection.h"

#include "gc/GCHeap.h"

namespace player {

CriticalSection::~CriticalSection() {
    while (holdCount_ != 0) {
        uint32_t before = holdCount_;
        dropHold();
        if (holdCount_ == before) {
            // No frame on this thread to count against: forget the holds, but
            // leave no link behind in the frame that counted them.
            if (frame_ && isLinked()) frame_->unlinkUnwindObject(this);
            holdCount_ = 0;
            frame_ = nullptr;
        }
    }
}

bool CriticalSection::enter() {
    lock();
    HXgc::HeapEnterFrame* frame = HXgc::GCHeap::currentFrame();
    if (!frame) return false;
    if (holdCount_++ == 0) {
        frame_ = frame;
        frame->linkUnwindObject(this);
    }
    return true;
}

void CriticalSection::dropHold() {
    if (holdCount_ == 0) return;
    if (!HXgc::GCHeap::currentFrame()) return;
    if (--holdCount_ == 0) {
        // Unlink from the frame that counted the first hold, which is the
        // current one unless a nested frame has been entered meanwhile.
        frame_->unlinkUnwindObject(this);
        frame_ = nullptr;
    }
}

void CriticalSection::unwind() {
    unwindGeneration_.fetch_add(1, std::memory_order_acq_rel);
    uint32_t holds = holdCount_;
    holdCount_ = 0;
    if (frame_) frame_->unlinkUnwindObject(this);
    frame_ = nullptr;
    while (holds-- != 0) unlock();
}

} // namespace player
