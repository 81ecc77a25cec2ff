// The places where allocation, freeing and the enter protocol hand over to
// the collection cycle, marking, the zero-count table and weak references.
// Until those exist each hook does only what is stated at it; the code that
// brings each of them replaces its hook's body here.
#include "gc/GC.h"

namespace HXgc {

// The allocation budget ran out. Records the request; no collection runs,
// so the budget stays negative and every later allocation asks again.
void GC::collectionWork() {
    if (collectionOff) return;
    ++collectionWorkRequests_;
}

// A full collection. Records the request and clears the pending request
// flag, as a finished collection does; nothing is marked or freed.
void GC::collect(bool scanStack, bool normal) {
    (void)scanStack;
    (void)normal;
    policy.fullCollectionRequested = false;
    if (collectionOff) return;
    ++collectionRequests_;
}

// Reaping the zero-count table: no object is entered in one yet.
void GC::reapZeroCountTable(bool scanStack) { (void)scanStack; }

// The zero-count table's reset after an abort: no table state yet.
void GC::resetZeroCountTableAfterAbort() {}

// Roots carry no mark-stack sentinel while there is no mark stack; drop any
// record anyway so that an abandoned collection leaves none.
void GC::clearRootSentinels() {
    GCAcquireSpinlock hold(rootLock);
    for (GCRoot* root = roots; root; root = root->nextRoot()) root->sentinel = nullptr;
}

// The mark and barrier stacks: none exist yet, so there is nothing to empty.
void GC::clearMarkStacks() {}

// No weak reference can exist yet, so no object is in the weak-reference
// table; only the object's flag is dropped.
void GC::removeWeakRef(void* object) { GCBlockHeader::of(object)->markByte(object) &= uint8_t(~kHasWeakRef); }

// Weak references of unmarked objects: none can exist yet.
void GC::clearWeakRefsOfUnmarked() {}

}  // namespace HXgc
