#include "player/foundation/TSafeThread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/mach/HostTask.h"
#include "player/foundation/HeapEntry.h"
#include "player/foundation/PlayerClock.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/PosixLock.h"
#include "player/foundation/ThreadList.h"

namespace player {

namespace {

// Thread ids and objects in the trace lines: their low 32 bits.
unsigned traceId(pthread_t thread) {
    return unsigned(uintptr_t(thread));
}
unsigned traceId(const void* object) {
    return unsigned(reinterpret_cast<uintptr_t>(object));
}

constexpr uint32_t kStopPollMs = 20;
constexpr uint32_t kDestructorStopMs = 2000;

} // namespace

TSafeThread::TSafeThread(int32_t threadKind) : threadKind_(threadKind) {
    pthread_cond_init(&ended_, nullptr);
    pthread_mutex_init(&suspendMutex_, nullptr);
    pthread_cond_init(&suspendCondition_, nullptr);
}

TSafeThread::~TSafeThread() {
    if (stop(kDestructorStopMs) == 0) {
        // The body ignores the stop. Its thread and everything it reaches
        // through this object must not outlive the object: cancel it at its
        // next cancellation point and wait until it has finished.
        std::fprintf(stderr, "TSafeThread \"%s\": cancelled after ignoring a stop\n", name_);
        cancel();
        CriticalSectionGuard hold(lock_);
        while (running_) conditionWaitMs(&ended_, &lock_, kWaitForever);
    }
    pthread_cond_destroy(&suspendCondition_);
    pthread_mutex_destroy(&suspendMutex_);
    pthread_cond_destroy(&ended_);
}

bool TSafeThread::start(Body body, void* argument, int32_t mode, const char* name, ThreadList* list) {
    CriticalSectionGuard hold(lock_);
    traceLog(kTraceLifeEvents, "Thread Start: id=%x, instance=%x\n", traceId(pthread_self()), traceId(this));
    if (running_) return false;
    body_ = body;
    argument_ = argument;
    list_ = nullptr;
    if (list && list->add(this)) list_ = list;
    name_[0] = 0;
    if (name) {
        std::strncpy(name_, name, sizeof name_ - 1);
        name_[sizeof name_ - 1] = 0;
    }
    pthread_t handle;
    if (stopRequested_ || pthread_create(&handle, nullptr, &TSafeThread::threadMain, this) != 0) {
        running_ = false;
        if (list_) {
            list_ = nullptr;
            list->remove(this);
        }
        return false;
    }
    handle_ = handle;
    hasHandle_ = true;
    if (mode == kModeHighPriority) {
        hostkernel::KernReturn rc =
            hostkernel::threadPolicySet(handle, hostkernel::ThreadPolicy::Extended, 0);
        if (rc != hostkernel::kKernSuccess) hostkernel::machError("thread_policy_set", rc);
        rc = hostkernel::threadPolicySet(handle, hostkernel::ThreadPolicy::Precedence, 0x7FFFFFFF);
        if (rc != hostkernel::kKernSuccess) hostkernel::machError("thread_policy_set", rc);
    }
    pthread_detach(handle);
    running_ = true;
    return true;
}

void* TSafeThread::threadMain(void* self) {
    auto* thread = static_cast<TSafeThread*>(self);
    // The system keeps 15 characters of a thread's name.
    char shortName[16];
    {
        CriticalSectionGuard hold(thread->lock_);
        size_t length = strnlen(thread->name_, sizeof shortName - 1);
        std::memcpy(shortName, thread->name_, length);
        shortName[length] = 0;
    }
    if (shortName[0]) pthread_setname_np(pthread_self(), shortName);
    thread->run();
    return nullptr;
}

void TSafeThread::run() {
    // Also on cancellation, which unwinds the thread's stack.
    struct Finish {
        TSafeThread* thread;
        ~Finish() { thread->finish(); }
    } finish{this};
    runGuarded();
}

void TSafeThread::runGuarded() {
    runInHeapFrame([&] {
        Body body;
        void* argument;
        {
            CriticalSectionGuard hold(lock_);
            body = body_;
            argument = argument_;
        }
        body(argument);
    });
}

void TSafeThread::finish() {
    // Unregistered without the thread's own lock held (list, then thread, is
    // the order suspendAll takes; start takes thread, then list).
    ThreadList* list;
    {
        CriticalSectionGuard hold(lock_);
        list = list_;
    }
    if (list) list->remove(this);
    CriticalSectionGuard hold(lock_);
    list_ = nullptr;
    running_ = false;
    stopRequested_ = false;
    hasHandle_ = false;
    pthread_cond_broadcast(&ended_);
}

int32_t TSafeThread::stop(uint32_t limitMs) {
    {
        CriticalSectionGuard hold(lock_);
        if (!running_) return 1;
        stopRequested_ = true;
    }
    // Measured on the unwrapped clock: a wrap of the player clock during the
    // wait neither ends it early nor stretches it by 2^31 ms. The thread's
    // end wakes the wait at once; the clock is looked at every poll.
    const uint64_t started = timerMsUnwrapped();
    CriticalSectionGuard hold(lock_);
    for (;;) {
        if (!running_) return 1;
        const uint64_t elapsed = timerMsUnwrapped() - started;
        if (elapsed >= limitMs) return 0;
        conditionWaitMs(&ended_, &lock_, uint32_t(std::min<uint64_t>(kStopPollMs, limitMs - elapsed)));
    }
}

bool TSafeThread::isRunning() const {
    CriticalSectionGuard hold(lock_);
    return running_;
}

bool TSafeThread::isStopRequested() const {
    CriticalSectionGuard hold(lock_);
    return stopRequested_;
}

void TSafeThread::markForSuspend() {
    PosixLock hold(&suspendMutex_);
    traceLog(kTraceLifeEvents, "Mark thread for suspending: id=%x, instance=%x\n", traceId(pthread_self()),
             traceId(this));
    traceLog(kTraceLifeEvents, "TSafeThread %x: Marked for suspending\n", traceId(pthread_self()));
    suspendRequested_ = 1;
}

bool TSafeThread::isSuspendRequested() const {
    PosixLock hold(&suspendMutex_);
    return suspendRequested_ != 0;
}

void TSafeThread::suspendPoint() {
    PosixLock hold(&suspendMutex_);
    if (!suspendRequested_) return;
    traceLog(kTraceLifeEvents, "Thread Suspended: id=%x, instance=%x\n", traceId(pthread_self()),
             traceId(this));
    parked_ = true;
    while (suspendRequested_) pthread_cond_wait(&suspendCondition_, &suspendMutex_);
    parked_ = false;
}

void TSafeThread::resume() {
    PosixLock hold(&suspendMutex_);
    suspendRequested_ = 0;
    traceLog(kTraceLifeEvents, "Thread Resumed: id=%x, instance=%x\n", traceId(pthread_self()),
             traceId(this));
    pthread_cond_signal(&suspendCondition_);
}

bool TSafeThread::isSuspended() const {
    PosixLock hold(&suspendMutex_);
    return parked_;
}

void TSafeThread::cancel() {
    // Only while the thread runs: the handle of a finished detached thread
    // may already name another thread.
    CriticalSectionGuard hold(lock_);
    if (running_ && hasHandle_) pthread_cancel(handle_);
}

} // namespace player
