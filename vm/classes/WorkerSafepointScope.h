// Takes the calling thread into its worker group's safepoints for the extent
// of one run of script code: when the core is bound to an isolate, a
// participant record for the thread goes into the isolate's aggregate, with
// the core's interrupt word, its compiled code's entry bound and the core
// as identity, and leaves again at the end of the scope. A core of no isolate
// (every core of a player without workers) registers nothing. An enclosing
// scope of the same core on the same thread already covers the run.
//
// Outside such a run the thread is no participant, so it may block on
// anything (its event loop, a wait for its next message) without holding up
// a safepoint; within one, every blocking step must be safepoint-aware.
#pragma once

#include "gc/SafepointCoordinator.h"
#include "vm/classes/FixedHeapRef.h"

namespace qvmplus {

class Aggregate;
class QvmCore;

class WorkerSafepointScope {
public:
    explicit WorkerSafepointScope(QvmCore* core);
    ~WorkerSafepointScope();
    WorkerSafepointScope(const WorkerSafepointScope&) = delete;
    WorkerSafepointScope& operator=(const WorkerSafepointScope&) = delete;

    // Leaves the group early (before an error is raised again further out);
    // does nothing when the scope registered nothing or left already.
    void leave();
    // True while this scope keeps a record registered.
    bool registered() const { return record_.coordinator != nullptr; }

private:
    FixedHeapRef<Aggregate> aggregate_;
    HXgc::vmbase::SafepointParticipant record_;
};

} // namespace qvmplus
