// The zero-count table's side of the collection cycle and of the counting
// barriers: the barriers' count rules enter and leave the table here.
#include "gc/GC.h"

namespace HXgc {

void GC::reapZeroCountTable(bool scanStack) { zct.reap(scanStack); }

void GC::resetZeroCountTableAfterAbort() { zct.resetAfterAbort(); }

void GC::zctAdd(const void* object) { zct.add(static_cast<RCObject*>(const_cast<void*>(object))); }

void GC::zctRemove(const void* object) { zct.remove(static_cast<RCObject*>(const_cast<void*>(object))); }

}  // namespace HXgc
