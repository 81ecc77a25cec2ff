#include "vm/classes/WorkerSafepointScope.h"

#include "vm/classes/Aggregate.h"
#include "vm/classes/Isolate.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

WorkerSafepointScope::WorkerSafepointScope(QvmCore* core) {
    if (core == nullptr || !Isolate::anyCoreBound()) return;
    Isolate* isolate = Isolate::currentOf(core);
    Aggregate* aggregate = isolate ? isolate->aggregate() : nullptr;
    if (aggregate == nullptr) return;
    HXgc::vmbase::SafepointCoordinator* coordinator = aggregate->safepointCoordinator();
    HXgc::vmbase::SafepointParticipant* current = HXgc::vmbase::SafepointParticipant::current();
    if (current && current->coordinator == coordinator && current->identity == uintptr_t(core)) return;
    aggregate_ = aggregate;
    record_.interruptWord = &core->interruptCode;
    record_.entryLimitWord = &core->entryStackLimit;
    record_.identity = uintptr_t(core);
    coordinator->registerParticipant(&record_);
}

WorkerSafepointScope::~WorkerSafepointScope() {
    leave();
}

void WorkerSafepointScope::leave() {
    if (record_.coordinator == nullptr) return;
    record_.coordinator->unregisterParticipant(&record_);
    aggregate_.clear();
}

} // namespace qvmplus
