// A player's job worker: one thread that runs queued jobs in order and
// hands each finished job back to the main thread as a completion message.
// A worker idle for 10 s with nothing undelivered tells the main thread,
// which shuts it down; the next job makes a new worker. Like every
// asynchronous object it is cancelled, never deleted by its owner.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "player/foundation/NetworkASync.h"
#include "player/foundation/PlatformCriticalSection.h"
#include "player/foundation/TSafeThread.h"

namespace player {

class WorkerJob;
class WorkerRunContext;

class BackgroundWorkManager : public NetworkASync {
public:
    static constexpr int32_t kIdleLimitMs = 10000;
    static constexpr uint32_t kStopAndJoinMs = 500000;

    explicit BackgroundWorkManager(ASyncPlayer* player);
    // Waits for the thread (which has ended once the worker is done).
    ~BackgroundWorkManager() override;

    // Starts the thread; false when it could not start (the worker stays
    // done and runs nothing).
    bool start();
    // Appends a job (any thread); wakes the thread when the queue was
    // empty. A job posted to a worker that is shutting down is aborted and
    // destroyed.
    void post(WorkerJob* job);
    bool isQueueEmpty() const;
    // Whether the thread has finished running job, one posted to this
    // worker: jobs run in posting order, so it is finished once the worker
    // has finished it or a later one, and stays so while the worker runs
    // later jobs. False for a job not yet posted or not yet run.
    bool hasFinished(const WorkerJob* job) const;
    void wake();
    void stopAndJoin();

    // The player is closing or the worker was idle: forget it in the
    // player, abort the current job and every queued one, stop the loop.
    void onPlayerClosing() override { shutdown(); }
    void shutdown();
    // Called before every wait of the loop.
    virtual void beforeWait() {}
    // Cancel, then shut down.
    virtual void cancelAndShutdown();
    // Called when the loop ends.
    virtual void onLoopEnd() {}

    // Main thread, from the worker's messages.
    void onJobDone(WorkerJob* job);
    void onIdleMessage();

    bool isIdle() const;
    int32_t outstanding() const;

private:
    static int32_t threadBody(void* self);
    // Under the lock: a job or the stop has come.
    static bool hasWork(const void* self);
    void runLoop(WorkerRunContext& context);

    int32_t idleLimit_ = kIdleLimitMs;
    mutable TMutex lock_;
    WorkerJob* head_ = nullptr;
    WorkerJob* tail_ = nullptr;
    WorkerJob* current_ = nullptr;
    bool stopping_ = false;
    bool idle_ = false;
    int32_t outstanding_ = 0;
    uint64_t posted_ = 0;
    uint64_t finished_ = 0;
    pthread_cond_t wake_;
    TSafeThread thread_{98};
};

// Posts job to the player's worker, making and starting one on first use.
// Main thread.
void postToPlayerWorker(WorkerJob* job, ASyncPlayer* player);

} // namespace player
