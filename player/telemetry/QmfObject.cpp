#include "player/telemetry/QmfObject.h"

#include <atomic>

#include "player/telemetry/QmfCycleGroup.h"

namespace player {

namespace {

std::atomic<int64_t> gLiveCounted{0};

} // namespace

QmfCounted::QmfCounted(bool counted) : counted_(counted) {
    if (counted_) gLiveCounted.fetch_add(1, std::memory_order_relaxed);
}

QmfCounted::~QmfCounted() {
    if (counted_) gLiveCounted.fetch_sub(1, std::memory_order_relaxed);
}

int64_t QmfCounted::liveCount() {
    return gLiveCounted.load(std::memory_order_relaxed);
}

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
