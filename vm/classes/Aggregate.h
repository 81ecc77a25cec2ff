// All isolates of the process: numbers them, keeps them in a table, records
// which thread runs which, drives each through its numbered states under one
// lock, and stops one of them or all. The player supplies the concrete
// isolates through the factory given at construction.
#pragma once

#include <cstdint>

#include "gc/SafepointCoordinator.h"
#include "gc/VMThread.h"
#include "gc/WaitNotifyMonitor.h"
#include "vm/classes/FixedHeapHashTable.h"
#include "vm/classes/FixedHeapRCObject.h"
#include "vm/classes/FixedHeapRef.h"
#include "vm/classes/Isolate.h"

namespace qvmplus {

class QvmCore;
class Toplevel;

class Aggregate : public FixedHeapRCObject {
public:
    // Makes the player's isolate for (descriptor, parent descriptor).
    using IsolateFactory = Isolate* (*)(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate);

    class IsolateMap : public FixedHeapHashTable<int32_t, FixedHeapRef<Isolate>> {
    public:
        IsolateMap() : FixedHeapHashTable(16) {}
        HXgc::vmbase::WaitNotifyMonitor monitor;
    };
    class ActiveIsolateThreadMap : public FixedHeapHashTable<int32_t, HXgc::vmbase::VMThread*> {
    public:
        ActiveIsolateThreadMap() : FixedHeapHashTable(15) {}
        // Joins and deletes every thread, then empties the table.
        void cleanup();
    };

    struct Globals {
        HXgc::vmbase::WaitNotifyMonitor monitor;
        int32_t nextDescriptor = 1;
        bool descriptorsWrapped = false;
        IsolateMap isolates;

        // Runs 1, 2, 3 ...; after the counter reaches the largest int32,
        // restarts from 1 and skips every descriptor in use.
        int32_t allocateDescriptor();
        // Every isolate whose parent is `descriptor` becomes an orphan.
        void orphanFor(int32_t descriptor);
    };

    explicit Aggregate(IsolateFactory factory);
    ~Aggregate() override;
    void destroy() override { delete this; }

    // Raises error 1513 in the toplevel; never returns.
    [[noreturn]] virtual void throwWorkerTerminated(Toplevel* toplevel);

    void stateTransition(Isolate* isolate, int32_t newState);
    int32_t queryState(Isolate* isolate);
    Isolate* newIsolate(Isolate* parent);
    bool spawnIsolateThread(Isolate* isolate);
    Isolate* getIsolate(int32_t descriptor);
    bool requestIsolateExit(int32_t descriptor, Toplevel* toplevel);
    void isolateFinished(Isolate* isolate);
    void requestAggregateExit();
    void waitForAggregateExit();
    void bindCore(Isolate* isolate, QvmCore* core);
    void unbindCore(Isolate* isolate);
    // After a wait ended by an interrupt: the script timeout error, or 1513.
    [[noreturn]] void handleWaitInterrupt(Toplevel* toplevel);

    int32_t activeIsolateCount();
    int32_t primordialDescriptor() const { return primordialDescriptor_; }
    Globals& globals() { return globals_; }
    bool hasThreadFor(int32_t descriptor);
    // The safepoints of every thread that runs script code of this
    // aggregate's isolates (WorkerSafepointScope registers them).
    HXgc::vmbase::SafepointCoordinator* safepointCoordinator() { return &safepointManager_; }

    static void* operator new(size_t size) { return FixedHeapRCObject::operator new(size); }
    static void operator delete(void* p) { FixedHeapRCObject::operator delete(p); }

private:
    friend class Isolate;

    void interruptIsolate(Isolate* isolate);
    // Removes the thread entry of a dying isolate (unless it is the calling
    // thread's own) and joins that thread.
    void forgetThreadOf(Isolate* isolate);

    Globals globals_;
    int32_t primordialDescriptor_ = 0;
    int32_t activeIsolateCount_ = 0;
    HXgc::vmbase::SafepointCoordinator safepointManager_;
    bool exiting_ = false;
    ActiveIsolateThreadMap activeIsolateThreads_;
    IsolateFactory factory_;
};

} // namespace qvmplus
