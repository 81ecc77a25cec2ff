// The script Condition over a Mutex: waiters queue in the condition state's
// WorkerMonitor and leave in the order they began to wait; each takes the
// mutex again, first come first served, before its wait returns.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/classes/MutexObject.h"

namespace qvmplus {

class ConditionObject : public ScriptObject {
public:
    class State : public FixedHeapRCObject {
    public:
        explicit State(MutexObject::State* mutexState) : mutexState(mutexState) {}
        void destroy() override;

        enum WaitResult { kNotified, kTimedOut, kInterrupted };
        // The caller owns the mutex. timeoutMs -1 waits without limit. On
        // kInterrupted the mutex is not held again. A telemetry (null: none)
        // gets the span of a wait that ended.
        WaitResult wait(int32_t timeoutMs, Isolate* isolate, HXgc::Telemetry* telemetry = nullptr);

        FixedHeapRef<MutexObject::State> mutexState;
        WorkerMonitor monitor;

    private:
        WaitResult waitUntimed(int32_t timeoutMs, Isolate* isolate);

    public:
        static void* operator new(size_t size) { return FixedHeapRCObject::operator new(size); }
        static void operator delete(void* p) { FixedHeapRCObject::operator delete(p); }
    };

    static ConditionObject* create(VTable* ivtable, ScriptObject* delegate, State* state);
    ConditionObject(VTable* ivtable, ScriptObject* delegate, State* state);
    ~ConditionObject();
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // The constructor's work: 1519 when workers are unsupported, 2007 for a
    // null mutex.
    void construct(MutexObject* mutex);
    // The constructor's native.
    void ctor(MutexObject* mutex) { construct(mutex); }
    static bool isSupported(Toplevel* toplevel) { return workersSupported(toplevel); }
    MutexObject* mutex();
    MutexObject* get_mutex() { return mutex(); }
    // True when the timeout elapsed.
    bool wait(double timeout);
    void notify();
    void notifyAll();
    ChannelItem* makeChannelItem();

    State* state() const { return state_.get(); }
    static ConditionObject* fromObject(ScriptObject* object) {
        return dynamic_cast<ConditionObject*>(object);
    }

    // The wait's timeout in milliseconds: -1 for -1, else rounded up and
    // saturated to int32 (NaN gives 0).
    static int32_t timeoutMillis(double timeout);

private:
    State* checkedState();
    HXgc::GCRCMember<MutexObject> mutex_;
    FixedHeapRef<State> state_;
};

class ConditionChannelItem : public ChannelItem {
public:
    explicit ConditionChannelItem(ConditionObject::State* s) : state(s) {}
    Atom getAtom(Toplevel* toplevel) override;
    FixedHeapRef<ConditionObject::State> state;
};

} // namespace qvmplus
