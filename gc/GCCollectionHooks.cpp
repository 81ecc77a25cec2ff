// The zero-count table's side of the collection cycle. Deferred reference
// counting brings the table; until then nothing is ever entered in one, so
// a reap has nothing to do and counted objects whose count reaches zero are
// left to the tracing collector.
#include "gc/GC.h"

namespace HXgc {

void GC::reapZeroCountTable(bool scanStack) { (void)scanStack; }

void GC::resetZeroCountTableAfterAbort() {}

void GC::zctAdd(const void* object) { (void)object; }

void GC::zctRemove(const void* object) { (void)object; }

bool GC::zctReaping() const { return false; }

void GC::zctBeginSweep() {}

void GC::zctEndSweep() {}

void GC::zctReleaseFreePages() {}

}  // namespace HXgc
