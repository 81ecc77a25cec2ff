#include "player/foundation/MemoryPressure.h"

#include "gc/GCHeap.h"
#include "player/foundation/CTGlobals.h"

namespace player {

void OOMListener::memoryStatusChanged(int32_t, int32_t newStatus) {
    if (newStatus == HXgc::kMemSoftLimit) releaseMemoryIfOverSoftLimit();
    if (newStatus == HXgc::kMemAbort) globals_->setOutOfMemory();
}

void releaseMemoryIfOverSoftLimit() {
    HXgc::GCHeap* heap = HXgc::GCHeap::instance();
    if (heap && heap->status() == HXgc::kMemSoftLimit) heap->decommitFreePages();
}

} // namespace player
