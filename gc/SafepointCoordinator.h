// Safepoints: a group of VM threads shares one coordinator; each thread
// registers a participant record while it runs VM code. A thread is stopped
// when it blocks in a safepoint-aware operation or answers a safepoint
// request at an interrupt check of its VM. A requester asks every running
// participant to stop through its VM core's interrupt word, waits until all
// are stopped, runs its task and lets them go; a participant that wants to run
// again meanwhile waits at the coordinator's lock until the task is over.
#pragma once

#include "gc/RecursiveMutex.h"
#include "gc/WaitNotifyMonitor.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace HXgc::vmbase {

class SafepointCoordinator;

// Interrupt code that asks a VM core's thread for a safepoint.
constexpr int32_t kSafepointInterrupt = 3;

// Work run while every other participant is stopped.
class SafepointTask {
public:
    virtual void run() = 0;
    virtual ~SafepointTask() = default;
};

// One per thread and coordinator, usually part of a scope on the thread's
// stack (SafepointScope).
struct SafepointParticipant {
    // 0 running VM code; 1 at a safepoint. Written by its own thread, polled
    // by a requester without the lock.
    std::atomic<int32_t> stopped{0};
    // Stack position when the thread stopped; the stack above it holds all of
    // the thread's register values.
    std::atomic<void*> stackPosition{nullptr};
    // The record the thread had before this one (another group), or null.
    SafepointParticipant* enclosing = nullptr;
    SafepointParticipant* previous = nullptr;
    SafepointParticipant* next = nullptr;
    // Where the record is registered; null when unregistered.
    SafepointCoordinator* coordinator = nullptr;
    // The interrupt code word of the thread's VM core; null when it has none
    // (then the thread is never asked and stops only by blocking).
    std::atomic<int32_t>* interruptWord = nullptr;
    // The core's entry bound of compiled code, raised past every address
    // with the request so that compiled methods stop at their next entry;
    // null when the core has none.
    std::atomic<uintptr_t>* entryLimitWord = nullptr;
    // Identity of the thread's VM; records with the requester's identity are
    // not asked to stop.
    uintptr_t identity = 0;

    // The calling thread's current record, or null.
    static SafepointParticipant* current();
};

class SafepointCoordinator {
public:
    SafepointCoordinator();
    // The list must be empty.
    ~SafepointCoordinator();
    SafepointCoordinator(const SafepointCoordinator&) = delete;
    SafepointCoordinator& operator=(const SafepointCoordinator&) = delete;

    // Done on the thread that runs VM code, by the scope around that code.
    void registerParticipant(SafepointParticipant* record);
    void unregisterParticipant(SafepointParticipant* record);

    // Runs task.run() with every other participant stopped. The calling
    // thread's current record must be registered here.
    void runTaskAtSafepoint(SafepointTask* task);

    // True while a thread is requesting or running a task.
    bool hasRequester() const { return m_requester.load() != pthread_t{}; }
    int32_t processors() const { return m_processors; }

private:
    friend struct SafepointAccess;

    // Head of the list of registered records, newest first.
    SafepointParticipant* m_participants = nullptr;
    // Guards the list and the re-entry of stopped threads; held by a requester
    // for its whole task. Its condition announces every change of a
    // participant's state.
    WaitNotifyMonitor m_monitor;
    // The requesting thread, zero when none (no live thread has handle zero).
    std::atomic<pthread_t> m_requester{};
    int32_t m_processors = 1;
};

// The blocking routines at a safepoint, on the calling thread's current
// record. Each is called through spillRegistersAndCall, so that stackPosition
// covers the thread's registers: mark the record stopped at stackPosition, do
// the blocking step, then wait at the coordinator's lock until no task runs and
// mark it running again.

// Answers a safepoint request (no blocking step).
void takeSafepoint(void* stackPosition);
// Takes the mutex, waiting (the plain lock of the mutex).
void lockAtSafepoint(void* stackPosition, RecursiveMutex* mutex);
// Waits on the monitor's condition; the caller holds the monitor.
void waitAtSafepoint(void* stackPosition, WaitNotifyMonitor* monitor);
// Waits at most `millis` milliseconds on the monitor's condition; true when
// the time ran out.
bool timedWaitAtSafepoint(void* stackPosition, WaitNotifyMonitor* monitor, int32_t millis);
// Sleeps for `millis` milliseconds.
void sleepAtSafepoint(void* stackPosition, int32_t millis);

// What a VM core's interrupt check does with a safepoint request it has taken
// from its interrupt word: stops at a safepoint (registers spilled) when the
// thread's current coordinator has a requester, else nothing (the request is
// stale).
void answerSafepointRequest();

} // namespace HXgc::vmbase
