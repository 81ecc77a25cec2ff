// The player's workers for shader jobs: 16 worker slots, of which the first
// min(processor count, 16) are used. A submitted job's rows are shared
// among the used workers by their index (worker i of n runs rows
// [i * rows / n, (i + 1) * rows / n)); a worker runs its share of every
// queued job it has not yet worked on, marks each done for itself, and
// sleeps when it finds no more work until the manager starts it again.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "player/foundation/TSafeThread.h"
#include "player/foundation/WaitEvent.h"

namespace player {

class ThreadList;
class ShaderJobManager;

// One job: its rows and the work of a row range. runRows is called on the
// workers' threads, each range by one worker.
class ShaderJobWork {
public:
    explicit ShaderJobWork(int32_t rows) : rows_(rows < 0 ? 0 : rows) {}
    virtual ~ShaderJobWork() = default;
    ShaderJobWork(const ShaderJobWork&) = delete;
    ShaderJobWork& operator=(const ShaderJobWork&) = delete;

    int32_t rows() const { return rows_; }
    virtual void runRows(int32_t first, int32_t end, int32_t worker) = 0;

    // Whether every used worker has done its share.
    bool isDone();
    // Waits until the job is done; false when ms passed first.
    bool waitDone(uint32_t ms);

private:
    friend class ShaderJobManager;
    const int32_t rows_;
    // Bit i: worker i has done its share; guarded by the manager's lock.
    uint32_t doneWorkers_ = 0;
    std::mutex doneLock_;
    std::condition_variable doneChanged_;
    bool done_ = false;
};

class ShaderJobManager {
public:
    static constexpr int32_t kSlotCount = 16;
    static constexpr int32_t kThreadPriority = 97;
    static constexpr const char* kThreadName = "ShaderJobManager";
    // The stop limit of shutdown, the largest signed 32-bit value.
    static constexpr uint32_t kStopLimitMs = 2147483647u;

    // processors: the machine's processor count (0 or less: ask the system).
    // The worker threads are registered in threads when it is given.
    explicit ShaderJobManager(ThreadList* threads = nullptr, int32_t processors = 0);
    // Shuts the workers down.
    ~ShaderJobManager();
    ShaderJobManager(const ShaderJobManager&) = delete;
    ShaderJobManager& operator=(const ShaderJobManager&) = delete;

    int32_t usedWorkers() const { return used_; }
    // Queues the job (not owned: it must live until it is done, and is not
    // submitted again before) and starts the workers. Nothing after
    // shutdown, which abandons the jobs still queued.
    void submit(ShaderJobWork* job);
    // Wakes every used worker that is not working.
    void startWorkers();
    // Asks each running worker to quit and waits for it.
    void shutdown();

    // For tests and the thread list: a slot's thread.
    const TSafeThread& workerThread(int32_t slot) const { return slots_[size_t(slot)]->thread; }
    int32_t runningWorkers() const;

private:
    struct WorkerSlot {
        WorkerSlot();
        std::atomic<uint8_t> quit{0};
        uint8_t started = 0; // guarded by the manager's lock
        int32_t index = 0;
        TSafeThread thread{kThreadPriority};
        WaitEvent wake{&thread};
        WaitEvent idle{&thread};
        ShaderJobManager* manager = nullptr;
    };

    static int32_t workerMain(void* slot);
    void work(WorkerSlot& slot);
    // The first queued job the worker has not done; null (and the worker's
    // started flag cleared, under the same lock) when there is none.
    ShaderJobWork* nextJobFor(WorkerSlot& slot);
    void finished(ShaderJobWork* job, int32_t index);

    std::array<std::unique_ptr<WorkerSlot>, kSlotCount> slots_;
    int32_t used_ = 1;
    ThreadList* threads_;
    std::mutex lock_;
    std::deque<ShaderJobWork*> queue_;
    bool shutDown_ = false;
};

} // namespace player
