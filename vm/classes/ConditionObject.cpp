#include "vm/classes/ConditionObject.h"

#include <cmath>

#include "vm/classes/Aggregate.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/LockTelemetrySpan.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

void ConditionObject::State::destroy() {
    mutexState.clear();
    delete this;
}

ConditionObject::State::WaitResult ConditionObject::State::wait(int32_t timeoutMs, Isolate* isolate,
                                                                HXgc::Telemetry* telemetry) {
    LockTelemetrySpan span(telemetry, LockTelemetrySpan::kConditionWait);
    const WaitResult result = waitUntimed(timeoutMs, isolate);
    // An interrupted wait leaves by the worker's exit, not as a span.
    if (result == kInterrupted) span.abandon();
    return result;
}

ConditionObject::State::WaitResult ConditionObject::State::waitUntimed(int32_t timeoutMs, Isolate* isolate) {
    if (isolate == nullptr) return kNotified;
    MutexObject::State* m = mutexState.get();
    m->owner.store(0);
    uint64_t savedCount = m->lockCount;
    m->lockCount = 0;

    WaitResult result = kNotified;
    {
        WaitNode node;
        // Enqueued before the mutex is given up: no notification is lost.
        WorkerWait w1(&node, &monitor, isolate);
        pthread_mutex_unlock(&m->mutex);
        m->monitor.notifyAll();
        w1.wait(timeoutMs);
        if (w1.interrupted) return kInterrupted;
        if (w1.timedOut) {
            result = kTimedOut;
        } else {
            // Waiters leave in the order they began to wait.
            while (!w1.isAtHead()) {
                w1.wait(1);
                if (w1.interrupted) return kInterrupted;
            }
        }
    }
    WaitNode node;
    WorkerWait w2(&node, &m->monitor, isolate);
    while (!(w2.isAtHead() && pthread_mutex_trylock(&m->mutex) == 0)) {
        w2.wait(-1);
        if (w2.interrupted) return kInterrupted;
    }
    m->owner.store(currentThreadId());
    m->lockCount = savedCount;
    return result;
}

ConditionObject* ConditionObject::create(VTable* ivtable, ScriptObject* delegate, State* state) {
    return new (allocate(ivtable, sizeof(ConditionObject))) ConditionObject(ivtable, delegate, state);
}

ConditionObject::ConditionObject(VTable* ivtable, ScriptObject* delegate, State* state)
    : ScriptObject(ivtable, delegate), state_(state) {}

ConditionObject::~ConditionObject() {
    state_.clear();
    mutex_ = nullptr;
}

bool ConditionObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) mutex_.trace(gc);
    return more;
}

void ConditionObject::construct(MutexObject* mutex) {
    if (!workersSupported(toplevel())) toplevel()->raiseError(kConditionInitializationError);
    if (mutex == nullptr) toplevel()->raiseNullArgumentError("mutex");
    mutex_ = mutex;
    state_ = new State(mutex->state());
    toplevel()->registerObjectById(state_.get(), this);
}

ConditionObject::State* ConditionObject::checkedState() {
    // A handle whose construction failed has no condition to offer.
    if (!state_.get()) toplevel()->raiseError(kConditionInitializationError);
    return state_.get();
}

MutexObject* ConditionObject::mutex() {
    checkedState();
    if (mutex_.get() == nullptr) {
        MutexChannelItem item(state_->mutexState.get());
        mutex_ = MutexObject::fromObject(static_cast<ScriptObject*>(atomPtr(item.getAtom(toplevel()))));
    }
    return mutex_.get();
}

int32_t ConditionObject::timeoutMillis(double timeout) {
    if (timeout == -1) return -1;
    if (std::isnan(timeout)) return 0;
    double up = std::ceil(timeout);
    if (up >= 2147483647.0) return INT32_MAX;
    if (up <= -2147483648.0) return INT32_MIN;
    return int32_t(up);
}

bool ConditionObject::wait(double timeout) {
    checkedState();
    if (timeout < 0 && timeout != -1) toplevel()->raiseArgumentError(kInvalidConditionTimeoutError);
    if (!state_->mutexState->isOwnedByCurrentThread())
        toplevel()->raiseIllegalOperationError(kConditionWaitNotOwnedError);
    Isolate* isolate = Isolate::currentOf(core());
    State::WaitResult r = state_->wait(timeoutMillis(timeout), isolate, core()->gc()->telemetry);
    if (r == State::kInterrupted) isolate->aggregate()->handleWaitInterrupt(toplevel());
    return r == State::kTimedOut;
}

void ConditionObject::notify() {
    if (!checkedState()->mutexState->isOwnedByCurrentThread())
        toplevel()->raiseIllegalOperationError(kConditionNotifyNotOwnedError);
    state_->monitor.notify();
}

void ConditionObject::notifyAll() {
    if (!checkedState()->mutexState->isOwnedByCurrentThread())
        toplevel()->raiseIllegalOperationError(kConditionNotifyAllNotOwnedError);
    state_->monitor.notifyAll();
}

ChannelItem* ConditionObject::makeChannelItem() {
    return new ConditionChannelItem(checkedState());
}

Atom ConditionChannelItem::getAtom(Toplevel* toplevel) {
    if (ScriptObject* known = toplevel->lookupObjectById(state.get())) return known->atom();
    ClassClosure* c = registeredClassObject(toplevel, RegisteredClass::kCondition);
    if (c == nullptr) toplevel->raiseError(kConditionInitializationError); // no Condition class here
    ConditionObject* handle = ConditionObject::create(c->ivtable(), c->prototype(), state.get());
    toplevel->registerObjectById(state.get(), handle);
    return handle->atom();
}

} // namespace qvmplus
