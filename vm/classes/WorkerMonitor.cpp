#include "vm/classes/WorkerMonitor.h"

#include "gc/Platform.h"
#include "vm/classes/Isolate.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

// The caller holds the monitor; each 0 ms wait lets it go for a moment so
// that the marked waiters can consume their wakes.
void WorkerMonitor::awaitPendingWakes() {
    while (pendingWakes_ > 0) monitor_.waitTimeoutAtSafepoint(0);
}

void WorkerMonitor::notify() {
    monitor_.lock();
    awaitPendingWakes();
    monitor_.notify();
    monitor_.unlock();
}

void WorkerMonitor::notifyAll() {
    monitor_.lock();
    awaitPendingWakes();
    monitor_.notifyAll();
    monitor_.unlock();
}

void WorkerMonitor::wakeAllWaiters() {
    monitor_.lock();
    awaitPendingWakes();
    int32_t waiters = waiterCount_.load();
    if (waiters > 0) {
        pendingWakes_ = waiters;
        for (WaitNode* n = head_; n; n = n->next) n->forcedWake = true;
        monitor_.notifyAll();
    }
    monitor_.unlock();
}

WorkerWait::WorkerWait(WaitNode* node, WorkerMonitor* monitor, Isolate* isolate)
    : isolate_(isolate), monitor_(monitor), node_(node) {
    if (isolate_) {
        isolate_->stateLock_.lock();
        isolate_->waitingOn_ = monitor;
    }
    monitor_->monitor_.lock();
    if (isolate_) isolate_->stateLock_.unlock();
    node_->next = nullptr;
    if (monitor_->tail_)
        monitor_->tail_->next = node_;
    else
        monitor_->head_ = node_;
    monitor_->tail_ = node_;
}

WorkerWait::~WorkerWait() {
    WaitNode* previous = nullptr;
    for (WaitNode* n = monitor_->head_; n; previous = n, n = n->next) {
        if (n != node_) continue;
        if (previous)
            previous->next = n->next;
        else
            monitor_->head_ = n->next;
        if (monitor_->tail_ == n) monitor_->tail_ = previous;
        break;
    }
    // A forced wake this waiter never consumed must not hold up notifiers.
    if (node_->forcedWake) {
        node_->forcedWake = false;
        monitor_->consumeWake();
    }
    monitor_->monitor_.unlock();
    if (isolate_) {
        isolate_->stateLock_.lock();
        isolate_->waitingOn_ = nullptr;
        isolate_->stateLock_.unlock();
    }
}

bool WorkerWait::interruptPending() const {
    if (isolate_ == nullptr) return false;
    if (isolate_->isInterrupted()) return true;
    QvmCore* core = isolate_->core();
    return core && Isolate::pendingInterruptReason(core) == QvmCore::kInterruptTimeout;
}

void WorkerWait::wait(int32_t timeoutMs) {
    if (interruptPending()) {
        interrupted = true;
        return;
    }
    monitor_->waiterCount_.fetch_add(1);
    int64_t deadline = timeoutMs >= 0 ? HXgc::currentTimeMillis() + timeoutMs : 0;
    bool firstPass = true;
    for (;;) {
        if (timeoutMs < 0) {
            monitor_->monitor_.wait();
        } else {
            int64_t remaining = deadline - HXgc::currentTimeMillis();
            if (remaining > 0)
                timedOut = monitor_->monitor_.waitTimeoutAtSafepoint(int32_t(remaining));
            else if (firstPass)
                timedOut = monitor_->monitor_.waitTimeoutAtSafepoint(0);
            else
                timedOut = true;
        }
        firstPass = false;
        interrupted = interruptPending();
        if (!node_->forcedWake) break;
        node_->forcedWake = false;
        monitor_->consumeWake();
        if (interrupted || timedOut) break;
    }
    monitor_->waiterCount_.fetch_sub(1);
}

void WorkerWait::signal() {
    monitor_->monitor_.notify();
}

} // namespace qvmplus
