// One script world of the worker model: a VM core of its own on a thread of
// its own, started from a private copy of a bytecode block. Isolates live
// outside every collected heap and are shared by reference count; the
// player's subclass creates the core, runs the scripts and makes the script
// Worker object. Every state change goes through the owning Aggregate.
#pragma once

#include <atomic>
#include <cstdint>

#include "gc/RecursiveMutex.h"
#include "gc/Runnable.h"
#include "gc/WaitNotifyMonitor.h"
#include "vm/classes/FixedHeapRCObject.h"
#include "vm/classes/FixedHeapRef.h"
#include "vm/classes/SharedPropertyMap.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class Aggregate;
class ByteArray;
class ChannelItem;
class QvmCore;
class ScriptObject;
class Toplevel;
class WorkerMonitor;

class Isolate : public HXgc::vmbase::Runnable, public FixedHeapRCObject {
public:
    enum State : int32_t {
        kNew = 1,
        kStarting = 2,
        kInitializing = 3,
        kRunning = 4,
        kTerminating = 5,
        kTerminated = 6,
        kFailed = 7,
        // Accepted by the aggregate's transitions; nothing requests them.
        kReserved8 = 8,
        kReserved9 = 9,
    };

    struct ByteCodeBlock {
        uint8_t* bytes;
        uint32_t length;
    };

    Isolate(int32_t descriptor, int32_t parentDescriptor, Aggregate* aggregate);
    ~Isolate() override;

    // The thread body: enters state 3 and runs doRun, or ends at once in
    // state 6 when the isolate was stopped before its thread ran.
    void run() override;
    void destroy() override { delete this; }

    // A private copy of the byte array's current contents; null does nothing.
    virtual void copyByteCode(ByteArray* byteArray);
    virtual ScriptObject* workerObject(Toplevel* toplevel) = 0;
    virtual void onInterrupt() {}
    virtual void doRun() = 0;
    virtual void onStateChanged(int32_t newState) { (void)newState; }
    // Frees the shared properties and wakes the thread if it waits.
    virtual void releaseActiveResources();
    // The value as an item that another isolate can turn back into a value.
    virtual ChannelItem* makeChannelItem(Toplevel* toplevel, Atom atom);

    bool hasFailed() const { return failed_; }
    bool isInterrupted() const { return interrupted_.load(); }
    bool isPrimordial() const;
    // Moves a not yet interrupted isolate to state 5; answers the previous
    // interrupted flag.
    bool requestExit();
    // Wakes the thread from the WorkerMonitor it is blocked in, if any.
    void interruptWait();

    // Null item deletes the property (the value undefined). The table takes
    // the item; the key is copied.
    void setSharedProperty(const char* key, uint32_t length, ChannelItem* item);
    // A fresh value in the reader's Toplevel, or undefined.
    Atom getSharedProperty(const char* key, uint32_t length, Toplevel* toplevel);

    int32_t descriptor() const { return descriptor_; }
    int32_t parentDescriptor() const { return parentDescriptor_; }
    void setParentDescriptor(int32_t d) { parentDescriptor_ = d; }
    QvmCore* core() const { return core_; }
    Aggregate* aggregate() const { return aggregate_.get(); }
    int32_t byteCodeBlockCount() const { return byteCodeBlockCount_; }
    const ByteCodeBlock* byteCodeBlocks() const { return byteCodeBlocks_; }
    WorkerMonitor* waitingOn() const { return waitingOn_.load(); }

    // The isolate bound to a core, or null (a counted reference while
    // bound).
    static Isolate* currentOf(const QvmCore* core);
    // False while no core is bound to any isolate (a player without
    // workers): lets the script entry points skip the lookup.
    static bool anyCoreBound();
    // The core's pending interrupt code, looking past a pending safepoint
    // request to the code kept behind it.
    static int32_t pendingInterruptReason(const QvmCore* core);

    static void* operator new(size_t size) { return FixedHeapRCObject::operator new(size); }
    static void operator delete(void* p) { FixedHeapRCObject::operator delete(p); }

private:
    friend class Aggregate;
    friend class WorkerWait;

    ByteCodeBlock* byteCodeBlocks_ = nullptr;
    int32_t byteCodeBlockCount_ = 0;
    int32_t descriptor_;
    int32_t parentDescriptor_;
    HXgc::vmbase::WaitNotifyMonitor propertyLock_;
    SharedPropertyMap sharedProperties_;
    QvmCore* core_ = nullptr;
    std::atomic<WorkerMonitor*> waitingOn_{nullptr};
    HXgc::vmbase::WaitNotifyMonitor stateLock_;
    FixedHeapRef<Aggregate> aggregate_;
    int32_t state_ = kNew;
    bool failed_ = false;
    std::atomic<bool> interrupted_{false};
};

} // namespace qvmplus
