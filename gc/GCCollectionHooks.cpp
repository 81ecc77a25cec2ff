// The zero-count table's side of the collection cycle.
#include "gc/GCInternal.h"

namespace HXgc {

void GC::reapZeroCountTable(bool scanStack) {
    zct.reap(scanStack);
}

void GC::resetZeroCountTableAfterAbort() {
    zct.resetAfterAbort();
}

} // namespace HXgc
