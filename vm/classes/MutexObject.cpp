#include "vm/classes/MutexObject.h"

#include "vm/classes/Aggregate.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/LockTelemetrySpan.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

bool workersSupported(Toplevel* toplevel) {
    return toplevel && toplevel->concurrencySupported();
}

uintptr_t currentThreadId() {
    static thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}

// ---- The state

MutexObject::State::State() {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
        pthread_mutex_init(&mutex, &attributes) == 0)
        initialised = true;
    pthread_mutexattr_destroy(&attributes);
}

MutexObject::State::~State() = default;

void MutexObject::State::destroy() {
    if (initialised) pthread_mutex_destroy(&mutex);
    delete this;
}

bool MutexObject::State::lock(Isolate* isolate, HXgc::Telemetry* telemetry) {
    if (isolate == nullptr || !initialised) {
        LockTelemetrySpan(telemetry, LockTelemetrySpan::kMutexLock);
        return true;
    }
    WaitNode node;
    WorkerWait wait(&node, &monitor, isolate);
    if (!isOwnedByCurrentThread()) {
        // Only the longest-waiting thread may take the platform mutex.
        while (!(wait.isAtHead() && pthread_mutex_trylock(&mutex) == 0)) {
            wait.wait(-1);
            if (wait.interrupted) return false;
        }
    }
    if (lockCount == 0) owner.store(currentThreadId());
    ++lockCount;
    // The span marks the moment the mutex was obtained, not the wait.
    LockTelemetrySpan(telemetry, LockTelemetrySpan::kMutexLock);
    return true;
}

bool MutexObject::State::tryLock(HXgc::Telemetry* telemetry) {
    LockTelemetrySpan span(telemetry, LockTelemetrySpan::kMutexTryLock);
    if (!initialised) return false;
    if (!monitor.hasWaiters() && isOwnedByCurrentThread()) {
        ++lockCount;
        return true;
    }
    if (!monitor.hasWaiters() && pthread_mutex_trylock(&mutex) == 0) {
        if (lockCount == 0) owner.store(currentThreadId());
        ++lockCount;
        return true;
    }
    return false;
}

bool MutexObject::State::unlock() {
    if (!isOwnedByCurrentThread()) return false;
    if (--lockCount == 0) {
        owner.store(0);
        pthread_mutex_unlock(&mutex);
        monitor.notifyAll();
    }
    return true;
}

// ---- The handle

MutexObject* MutexObject::create(VTable* ivtable, ScriptObject* delegate, State* state) {
    return new (allocate(ivtable, sizeof(MutexObject))) MutexObject(ivtable, delegate, state);
}

MutexObject::MutexObject(VTable* ivtable, ScriptObject* delegate, State* state)
    : ScriptObject(ivtable, delegate), state_(state) {}

// Finalized by the collector: the thread finalizing it gives up the holds it
// still has, so that no worker waits forever for a mutex nobody can reach.
MutexObject::~MutexObject() {
    if (State* s = state_.get()) {
        while (s->isOwnedByCurrentThread() && s->lockCount > 0) s->unlock();
    }
    state_.clear();
}

void MutexObject::construct() {
    state_ = new State();
    if (workersSupported(toplevel()) && state_->initialised) {
        toplevel()->registerObjectById(state_.get(), this);
        return;
    }
    toplevel()->raiseError(kMutexInitializationError);
}

MutexObject::State* MutexObject::checkedState() {
    // A handle whose construction failed has no lock to offer.
    if (!state_.get()) toplevel()->raiseError(kMutexInitializationError);
    return state_.get();
}

HXgc::Telemetry* MutexObject::telemetry() const {
    return core()->gc()->telemetry;
}

void MutexObject::lock() {
    checkedState();
    Isolate* isolate = Isolate::currentOf(core());
    if (!state_->lock(isolate, telemetry())) isolate->aggregate()->handleWaitInterrupt(toplevel());
}

bool MutexObject::tryLock() {
    return checkedState()->tryLock(telemetry());
}

void MutexObject::unlock() {
    if (!checkedState()->unlock()) toplevel()->raiseIllegalOperationError(kUnlockWithoutLockError);
}

ChannelItem* MutexObject::makeChannelItem() {
    return new MutexChannelItem(checkedState());
}

Atom MutexChannelItem::getAtom(Toplevel* toplevel) {
    if (ScriptObject* known = toplevel->lookupObjectById(state.get())) return known->atom();
    ClassClosure* c = registeredClassObject(toplevel, RegisteredClass::kMutex);
    if (c == nullptr) toplevel->raiseError(kMutexInitializationError); // no Mutex class here
    MutexObject* handle = MutexObject::create(c->ivtable(), c->prototype(), state.get());
    toplevel->registerObjectById(state.get(), handle);
    return handle->atom();
}

} // namespace qvmplus
