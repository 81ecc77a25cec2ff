// The script Mutex: a thin handle in a worker's heap over a lock state
// outside every heap, shared by reference count among the workers holding a
// handle to it. Waiters queue in the state's WorkerMonitor, first come first
// served, and a terminated worker is freed from the wait.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "vm/classes/ChannelItem.h"
#include "vm/classes/FixedHeapRCObject.h"
#include "vm/classes/FixedHeapRef.h"
#include "vm/classes/WorkerMonitor.h"
#include "vm/runtime/ScriptObject.h"

namespace HXgc {
class Telemetry;
}

namespace qvmplus {

class Isolate;
class Toplevel;

// Whether the embedder runs workers (its toplevel's answer): where it does
// not, the classes that need them refuse construction.
bool workersSupported(Toplevel* toplevel);

// The calling thread as the states record their owner; never 0.
uintptr_t currentThreadId();

class MutexObject : public ScriptObject {
public:
    class State : public FixedHeapRCObject {
    public:
        State();
        ~State() override;
        void destroy() override;

        // False when the wait was interrupted (the worker is terminating or
        // a script timeout is pending): the mutex is then not held. Without
        // an isolate it returns at once, holding nothing. A telemetry (null:
        // none) gets the span of the moment the mutex was taken.
        bool lock(Isolate* isolate, HXgc::Telemetry* telemetry = nullptr);
        // Timed on the telemetry, when there is one.
        bool tryLock(HXgc::Telemetry* telemetry = nullptr);
        // False when the calling thread does not own the mutex.
        bool unlock();
        bool isOwnedByCurrentThread() const { return owner.load() == currentThreadId(); }

        pthread_mutex_t mutex;
        // lock calls not yet matched; the platform mutex is held once while
        // it is above 0.
        uint64_t lockCount = 0;
        std::atomic<uintptr_t> owner{0};
        bool initialised = false;
        WorkerMonitor monitor;

        static void* operator new(size_t size) { return FixedHeapRCObject::operator new(size); }
        static void operator delete(void* p) { FixedHeapRCObject::operator delete(p); }
    };

    static MutexObject* create(VTable* ivtable, ScriptObject* delegate, State* state);
    MutexObject(VTable* ivtable, ScriptObject* delegate, State* state);
    ~MutexObject();

    // The constructor's work: a fresh state, registered in the Toplevel, or
    // 1520 when workers are unsupported or the platform mutex failed.
    void construct();
    // The constructor's native.
    void ctor() { construct(); }
    static bool isSupported(Toplevel* toplevel) { return workersSupported(toplevel); }
    void lock();
    bool tryLock();
    void unlock();
    ChannelItem* makeChannelItem();

    State* state() const { return state_.get(); }
    static MutexObject* fromObject(ScriptObject* object) { return dynamic_cast<MutexObject*>(object); }

private:
    State* checkedState();
    HXgc::Telemetry* telemetry() const;
    FixedHeapRef<State> state_;
};

// The handle registered for a state in a Toplevel, or a new one of that
// Toplevel's Mutex class.
class MutexChannelItem : public ChannelItem {
public:
    explicit MutexChannelItem(MutexObject::State* s) : state(s) {}
    Atom getAtom(Toplevel* toplevel) override;
    FixedHeapRef<MutexObject::State> state;
    // The Mutex instance type of the receiving Toplevel; set by the class.
};

} // namespace qvmplus
