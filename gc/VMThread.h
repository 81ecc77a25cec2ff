// A joinable VM thread that runs a Runnable. It is started once; joining and
// destroying wait on the thread's monitor (the platform thread is detached
// when its body ends), and both are safepoint-aware.
#pragma once

#include "gc/Runnable.h"
#include "gc/WaitNotifyMonitor.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace HXgc::vmbase {

// Accepted by VMThread::start and ignored: threads run at the default priority.
enum class ThreadPriority { Low, Normal, High };

class VMThread : public Runnable {
public:
    // Without a name the thread is called "Thread-N", N counting automatic
    // names from 1; without a runnable it runs its own run().
    VMThread(const char* name, Runnable* runnable);
    explicit VMThread(Runnable* runnable);
    explicit VMThread(const char* name);
    VMThread();
    // Waits until a started thread has finished and every joiner has left
    // join. A subclass that overrides run must join before it is destroyed.
    ~VMThread() override;
    VMThread(const VMThread&) = delete;
    VMThread& operator=(const VMThread&) = delete;

    // The body of a thread made without a runnable; does nothing here.
    void run() override {}

    // False when the thread was already started or the platform refused to
    // create it (then it stays unstarted).
    bool start();
    bool start(ThreadPriority priority);
    // Applies the stack and guard sizes first; false, with nothing started,
    // when the platform refuses either.
    bool start(ThreadPriority priority, size_t stackSize, size_t guardSize);

    // Returns once the thread has finished; at once when it has finished or
    // was never started.
    void join();

    const char* getName() const { return m_name.c_str(); }

    // The calling thread's VMThread; null on threads not made by VMThread.
    static VMThread* current();

private:
    enum State : int32_t { kNotStarted = 0, kRunning = 1, kFinished = 2 };

    bool startWith(pthread_attr_t* attributes);
    static void* threadEntry(void* self);

    Runnable* m_runnable;
    std::string m_name;
    pthread_t m_handle{};
    // State and joiners are guarded by the monitor; its condition announces
    // the end of the thread and the last joiner leaving.
    int32_t m_state = kNotStarted;
    WaitNotifyMonitor m_monitor;
    int32_t m_joiners = 0;
};

} // namespace HXgc::vmbase
