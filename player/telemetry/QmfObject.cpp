#include "player/telemetry/QmfObject.h"

#include "player/telemetry/QmfCycleGroup.h"

namespace player {

void QmfCounted::retain() {
    if (!counted_) return;
    if (group_)
        group_->retain();
    else
        ++count_;
}

void QmfCounted::release() {
    if (!counted_) return;
    if (group_) {
        group_->release();
        return;
    }
    if (--count_ == 0) delete this;
}

} // namespace player
