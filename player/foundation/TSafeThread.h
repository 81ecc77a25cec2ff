// A named, detached player thread with a stop request that its body polls
// and a suspend request that its body honours at its safe points. The body
// runs inside a HeapEnterFrame, so an out-of-memory abort ends only the
// body (releasing its critical sections) and the thread finishes normally.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "player/foundation/PlatformCriticalSection.h"

namespace player {

class ThreadList;

class TSafeThread {
public:
    using Body = int32_t (*)(void* argument);

    // Start modes: 0 and 1 keep the default scheduling; 2 asks for a fixed,
    // high priority (audio capture, datagram receive, accept threads).
    enum : int32_t { kModeNormal = 0, kModeStream = 1, kModeHighPriority = 2 };

    explicit TSafeThread(int32_t threadKind);
    // Stops the thread (2,000 ms). A body that ignores the stop is cancelled
    // and waited for, so nothing it uses goes away while it runs.
    ~TSafeThread();
    TSafeThread(const TSafeThread&) = delete;
    TSafeThread& operator=(const TSafeThread&) = delete;

    // Starts body(argument) on a new thread named `name` (up to 127
    // characters), registered in `list` when one is given and it has room.
    // False when the thread could not start: still running, a previous run
    // still winding down, or no thread could be created.
    bool start(Body body, void* argument, int32_t mode, const char* name, ThreadList* list);
    // Requests a stop and waits for the body to return: 1 when it is not
    // running or has returned within limitMs, 0 when it still runs.
    int32_t stop(uint32_t limitMs);
    bool isRunning() const;
    bool isStopRequested() const;

    // Called by the body at its safe points: blocks while a suspension is
    // requested.
    void suspendPoint();
    void markForSuspend();
    // True while a suspension is asked for (the body then goes to its
    // suspend point).
    bool isSuspendRequested() const;
    void resume();
    // True while the body is parked in suspendPoint.
    bool isSuspended() const;

    // Cancels the thread at its next cancellation point; for owners whose
    // stop failed because the body is blocked in a system call.
    void cancel();

    int32_t threadKind() const { return threadKind_; }
    const char* name() const { return name_; }

private:
    static void* threadMain(void* self);
    void run();
    void runGuarded();
    // The thread's end: unregisters, clears running and the stop request.
    void finish();

    int32_t threadKind_;
    char name_[128] = {};
    bool stopRequested_ = false;
    mutable TMutex lock_;
    bool running_ = false;
    Body body_ = nullptr;
    void* argument_ = nullptr;
    pthread_t handle_{};
    bool hasHandle_ = false;
    pthread_cond_t ended_; // with lock_: the body has returned
    mutable pthread_mutex_t suspendMutex_;
    pthread_cond_t suspendCondition_;
    int32_t suspendRequested_ = 0;
    bool parked_ = false;
    ThreadList* list_ = nullptr;
};

} // namespace player
