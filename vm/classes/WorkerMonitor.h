// The interruptible wait every blocking operation of the workers rests on.
// A WorkerMonitor keeps a queue of waiting threads (their WaitNodes) behind a
// monitor; a WorkerWait enqueues its thread and records, on its isolate,
// which monitor it is blocked in, so that terminating the isolate can wake it
// (a forced wake, counted in pendingWakes so that each waiter consumes one).
#pragma once

#include <atomic>
#include <cstdint>

#include "gc/WaitNotifyMonitor.h"

namespace qvmplus {

class Isolate;

struct WaitNode {
    WaitNode* next = nullptr;
    bool forcedWake = false;
};

class WorkerMonitor {
public:
    WorkerMonitor() = default;
    WorkerMonitor(const WorkerMonitor&) = delete;
    WorkerMonitor& operator=(const WorkerMonitor&) = delete;

    // Wait until earlier forced wakes are consumed, then wake one or all.
    void notify();
    void notifyAll();
    // The forced wake: every queued waiter is marked and woken.
    void wakeAllWaiters();
    bool hasWaiters() const { return waiterCount_.load() != 0; }

    WaitNode* head() const { return head_; }

private:
    friend class Aggregate;
    friend class WorkerWait;

    void awaitPendingWakes();
    // Marks are set on every queued node but counted only for the threads
    // inside a wait, so the count never goes below 0.
    void consumeWake() {
        if (pendingWakes_ > 0) --pendingWakes_;
    }

    HXgc::vmbase::WaitNotifyMonitor monitor_;
    std::atomic<int32_t> waiterCount_{0};
    int32_t pendingWakes_ = 0;
    WaitNode* head_ = nullptr;
    WaitNode* tail_ = nullptr;
};

// A scope on the waiting thread's stack: holds the monitor (except while
// blocked) from construction to destruction. A null isolate waits without
// being interruptible.
class WorkerWait {
public:
    WorkerWait(WaitNode* node, WorkerMonitor* monitor, Isolate* isolate);
    ~WorkerWait();
    WorkerWait(const WorkerWait&) = delete;
    WorkerWait& operator=(const WorkerWait&) = delete;

    // timeoutMs -1 waits without limit. Afterwards interrupted and timedOut
    // tell what ended the wait.
    void wait(int32_t timeoutMs);
    // Signals the monitor's condition directly.
    void signal();

    bool isAtHead() const { return monitor_->head_ == node_; }

    bool interrupted = false;
    bool timedOut = false;

private:
    bool interruptPending() const;

    Isolate* isolate_;
    WorkerMonitor* monitor_;
    WaitNode* node_;
};

} // namespace qvmplus
