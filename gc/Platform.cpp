#include "gc/Platform.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/mach/HostKernel.h"
#include "host/mach/HostLargePages.h"

#if defined(__SANITIZE_ADDRESS__)
#define HXGC_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define HXGC_LEAK_CHECKER 1
#endif
#endif
#ifdef HXGC_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>

#include <mutex>
#include <utility>
#include <vector>
#endif

namespace HXgc {

namespace {

// Mappings of the heap carry this accounting tag where the kernel supports it.
constexpr int kHeapMemoryTag = 240;

// The device decided by its kernel release whether reserve/commit virtual
// memory (and mapping tags) could be used; every Linux kernel has both.
bool kernelHasVirtualMemory() {
    return true;
}

int heapTag() {
    return kernelHasVirtualMemory() ? kHeapMemoryTag : -1;
}

#ifdef HXGC_LEAK_CHECKER
// The leak checker scans malloc's blocks, stacks and globals, not our own
// mappings: an object of the heap that holds a system allocation would look
// like a leak of it. Each reservation is a root region while it is mapped
// (the checker scans only its readable, committed parts); a release drops
// every region inside the released range, so merged or split ranges need no
// bookkeeping of their own.
std::mutex& rootRegionLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::pair<char*, size_t>>& rootRegions() {
    static auto* regions = new std::vector<std::pair<char*, size_t>>;
    return *regions;
}
void addRootRegion(void* base, size_t length) {
    std::lock_guard<std::mutex> guard(rootRegionLock());
    __lsan_register_root_region(base, length);
    rootRegions().emplace_back(static_cast<char*>(base), length);
}
void dropRootRegions(void* base, size_t length) {
    std::lock_guard<std::mutex> guard(rootRegionLock());
    char* const begin = static_cast<char*>(base);
    auto& regions = rootRegions();
    for (size_t i = 0; i < regions.size();) {
        if (regions[i].first >= begin && regions[i].first + regions[i].second <= begin + length) {
            __lsan_unregister_root_region(regions[i].first, regions[i].second);
            regions[i] = regions.back();
            regions.pop_back();
        } else {
            i++;
        }
    }
}
#else
void addRootRegion(void*, size_t) {}
void dropRootRegions(void*, size_t) {}
#endif

} // namespace

// ---- Virtual memory

void* platformReserve(void* address, size_t length) {
    void* p = address ? hostkernel::vmMapNoReplace(address, length, hostkernel::kProtNone, heapTag())
                      : hostkernel::vmMap(nullptr, length, hostkernel::kProtNone, false, heapTag());
    if (p) addRootRegion(p, length);
    return p;
}

void* platformReserveAligned(size_t length, size_t alignment) {
    // The kernel places a mapping of whole large pages on a large-page
    // boundary where it can, so such a length is tried as it is first; else
    // (or when that lands elsewhere) the range is reserved with room to
    // spare and trimmed at both ends.
    if (length % alignment == 0) {
        void* p = hostkernel::vmMap(nullptr, length, hostkernel::kProtNone, false, heapTag());
        if (p && reinterpret_cast<uintptr_t>(p) % alignment == 0) {
            addRootRegion(p, length);
            return p;
        }
        if (p) hostkernel::vmDeallocate(p, length);
    }
    const size_t spare = alignment - size_t(pageSize());
    auto* p = static_cast<char*>(
        hostkernel::vmMap(nullptr, length + spare, hostkernel::kProtNone, false, heapTag()));
    if (!p) return nullptr;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + alignment - 1) & ~uintptr_t(alignment - 1);
    char* const aligned = reinterpret_cast<char*>(start);
    if (aligned != p) hostkernel::vmDeallocate(p, size_t(aligned - p));
    if (aligned + length != p + length + spare)
        hostkernel::vmDeallocate(aligned + length, size_t(p + length + spare - (aligned + length)));
    addRootRegion(aligned, length);
    return aligned;
}

void platformAdviseLargePages(void* address, size_t length) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
    const uintptr_t first = (begin + kPlatformLargePage - 1) & ~uintptr_t(kPlatformLargePage - 1);
    const uintptr_t end = (begin + length) & ~uintptr_t(kPlatformLargePage - 1);
    if (first < end) hostkernel::vmAdviseLargePages(reinterpret_cast<void*>(first), size_t(end - first));
}

bool platformCommit(void* address, size_t length) {
    void* p =
        hostkernel::vmMap(address, length, hostkernel::kProtRead | hostkernel::kProtWrite, true, heapTag());
    return p == address;
}

void platformPopulate(void* address, size_t length) {
    hostkernel::vmPopulate(address, length);
}

bool platformDecommit(void* address, size_t length) {
    // Replacing the range with a fresh inaccessible mapping drops its physical
    // pages and keeps the addresses reserved.
    void* p = hostkernel::vmMap(address, length, hostkernel::kProtNone, true, heapTag());
    if (p != address) return false;
    hostkernel::vmDontFork(address, length);
    return true;
}

void* platformMapZeroed(size_t length) {
    void* p =
        hostkernel::vmMap(nullptr, length, hostkernel::kProtRead | hostkernel::kProtWrite, false, heapTag());
    if (p) addRootRegion(p, length);
    return p;
}

bool platformRelease(void* address, size_t length) {
    dropRootRegions(address, length);
    return hostkernel::vmDeallocate(address, length);
}

void* platformAllocAligned(size_t length) {
    void* p = nullptr;
    if (posix_memalign(&p, pageSize(), length) != 0) return nullptr;
    return p;
}

void platformFreeBlock(void* block) {
    std::free(block);
}

bool platformUseVirtualMemory() {
    return kernelHasVirtualMemory();
}
bool platformCanMergeRegions() {
    return kernelHasVirtualMemory();
}
bool platformCanCommitOverCommitted() {
    return true;
}
bool platformNewPagesDirty() {
    return false;
}

size_t platformPrivateResidentPages() {
    long n = hostkernel::privateResidentPages();
    return n < 0 ? 0 : (size_t)n;
}

// ---- Threads and stacks

namespace {
// A thread's stack never moves, and finding it can mean reading the
// process's memory map (the main thread's): asked once per thread for both
// its base and its size, since every stack scan of the collector and the
// zero-count table asks for the base and every entry into script (the stack
// guard's bound) for the size.
struct ThreadStack {
    void* base;
    size_t size;
};
const ThreadStack& currentStack() {
    thread_local const ThreadStack stack = [] {
        ThreadStack found{};
        hostkernel::currentThreadStack(&found.base, &found.size);
        return found;
    }();
    return stack;
}
} // namespace

void* platformStackBase() {
    return currentStack().base;
}

size_t platformStackSize() {
    return currentStack().size;
}

bool platformAttrInit(pthread_attr_t* attributes) {
    return pthread_attr_init(attributes) == 0;
}
bool platformAttrDestroy(pthread_attr_t* attributes) {
    return pthread_attr_destroy(attributes) == 0;
}

bool platformAttrSetStackSize(pthread_attr_t* attributes, size_t bytes) {
    return pthread_attr_setstacksize(attributes, bytes) == 0;
}

bool platformAttrSetGuardSize(pthread_attr_t* attributes, size_t bytes) {
    return pthread_attr_setguardsize(attributes, bytes) == 0;
}

size_t platformDefaultStackSize() {
    pthread_attr_t a;
    size_t size = 0;
    if (pthread_attr_init(&a) == 0) {
        pthread_attr_getstacksize(&a, &size);
        pthread_attr_destroy(&a);
    }
    return size;
}

size_t platformDefaultGuardSize() {
    pthread_attr_t a;
    size_t size = 0;
    if (pthread_attr_init(&a) == 0) {
        pthread_attr_getguardsize(&a, &size);
        pthread_attr_destroy(&a);
    }
    return size;
}

bool platformThreadCreate(pthread_t* thread, pthread_attr_t* attributes, void* (*start)(void*),
                          void* argument) {
    return pthread_create(thread, attributes, start, argument) == 0;
}

bool platformThreadDetach(pthread_t thread) {
    return pthread_detach(thread) == 0;
}

void platformThreadJoin(pthread_t thread) {
    pthread_join(thread, nullptr);
}

void platformCondSignal(pthread_cond_t* condition) {
    pthread_cond_signal(condition);
}
void platformCondBroadcast(pthread_cond_t* condition) {
    pthread_cond_broadcast(condition);
}
void platformCondWait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    pthread_cond_wait(condition, mutex);
}

bool platformCondTimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, int32_t milliseconds) {
    // Relative to now on the monotonic clock, so wall-clock changes do not
    // stretch or cut the wait.
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (milliseconds < 0) milliseconds = 0;
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return pthread_cond_clockwait(condition, mutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT;
}

bool platformKeyCreate(pthread_key_t* key) {
    pthread_key_t k;
    if (pthread_key_create(&k, nullptr) != 0) return false;
    *key = k;
    return true;
}

void platformKeyDelete(pthread_key_t key) {
    pthread_key_delete(key);
}

void sleepMillis(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    pthread_mutexattr_t ma;
    pthread_mutexattr_init(&ma);
    pthread_mutexattr_settype(&ma, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, &ma);
    pthread_mutexattr_destroy(&ma);
    pthread_cond_t cond;
    pthread_cond_init(&cond, nullptr);
    pthread_mutex_lock(&mutex);
    // Nobody signals this condition; a spurious wake-up just waits again.
    uint64_t end = absoluteTicks() + (uint64_t)milliseconds * ticksTimebase() / 1000;
    for (;;) {
        uint64_t now = absoluteTicks();
        if (now >= end) break;
        int32_t left = (int32_t)((end - now) * 1000 / ticksTimebase());
        platformCondTimedWait(&cond, &mutex, left > 0 ? left : 1);
    }
    pthread_mutex_unlock(&mutex);
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
}

// ---- Time

uint64_t absoluteTicks() {
    return hostkernel::absoluteTime();
}

namespace {
std::atomic<uint64_t> tickRateCache{0};
}

uint64_t ticksTimebase() {
    uint64_t rate = tickRateCache.load(std::memory_order_relaxed);
    if (rate == 0) {
        uint32_t numer, denom;
        hostkernel::timebaseInfo(&numer, &denom);
        rate = (uint64_t)(1000000000.0 / ((double)numer / (double)denom));
        tickRateCache.store(rate, std::memory_order_relaxed);
    }
    return rate;
}

int64_t currentTimeMillis() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

double currentTimeMillisDouble() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    long micros = ts.tv_nsec / 1000;
    double ms = ((double)ts.tv_sec + (double)micros / 1000000.0) * 1000.0;
    return (double)(int64_t)ms;
}

double localTimeZoneOffset() {
    // 64-bit seconds throughout, so instants after 2038 convert correctly.
    time_t t = time(nullptr);
    struct tm local, utc;
    localtime_r(&t, &local);
    gmtime_r(&t, &utc);
    // The UTC fields read back as local standard time (tm_isdst is 0), so the
    // difference is the standard offset whatever the season.
    int64_t a = (int64_t)mktime(&local);
    int64_t b = (int64_t)mktime(&utc);
    return (double)(a - b) * 1000.0;
}

double daylightSavingOffset(double time) {
    if (!(time == time)) return 0; // NaN
    double seconds = time / 1000.0;
    if (seconds > 9.2e18 || seconds < -9.2e18) return 0;
    time_t t = (time_t)(int64_t)seconds;
    struct tm local;
    if (!localtime_r(&t, &local)) return 0;
    if (local.tm_isdst <= 0) return 0;
    // The zone's own shift (30 minutes at Lord Howe): its offset then less
    // its standard offset; an hour where the two do not tell one.
    const double shift = (double)local.tm_gmtoff * 1000.0 - localTimeZoneOffset();
    return shift > 0 ? shift : 3600000.0;
}

// ---- System

uint32_t pageSize() {
    return (uint32_t)hostkernel::systemPageSize();
}

const char* platformGetenv(const char* name) {
    return std::getenv(name);
}

void* platformMalloc(size_t size) {
    return std::malloc(size);
}
void platformFree(void* pointer) {
    std::free(pointer);
}

void debugBreak() {
    std::raise(SIGTRAP);
    std::abort();
}

// ---- Logging

namespace {
std::atomic<LogHook> logHook{nullptr};
}

void platformWriteLog(const char* text) {
    LogHook hook = logHook.load(std::memory_order_relaxed);
    if (hook) {
        hook(text);
    } else {
        // A diagnostic of the runtime: standard output carries only what the
        // program itself prints.
        std::fputs(text, stderr);
    }
}

LogHook getLogHook() {
    return logHook.load(std::memory_order_relaxed);
}
void setLogHook(LogHook hook) {
    logHook.store(hook, std::memory_order_relaxed);
}

// ---- Stack

namespace {

// Kept out of line so that its frame lies below the jump buffer of the caller.
__attribute__((noinline)) void callWithStackPosition(SpilledFunction function, void* argument) {
    volatile uintptr_t marker = 0;
    uintptr_t position = (uintptr_t)&marker & ~(uintptr_t)7;
    function((void*)position, argument);
    (void)marker;
}

} // namespace

__attribute__((noinline)) void spillRegistersAndCall(SpilledFunction function, void* argument) {
    // setjmp stores the callee-saved registers into this frame.
    jmp_buf registers;
    if (setjmp(registers) == 0) {
        callWithStackPosition(function, argument);
    }
    asm volatile("" : : "r"(&registers) : "memory");
}

// ---- Timer threads

struct PeriodicCallback {
    std::atomic<int32_t> interval;
    PeriodicTarget* target;
    pthread_t thread;
    bool started;
};

struct FlagTimer {
    int32_t interval;
    pthread_t thread;
    std::atomic<std::atomic<int32_t>*> flag;
    bool started;
};

namespace {

void sleepMicros(int32_t micros) {
    struct timespec ts = {micros / 1000000, (long)(micros % 1000000) * 1000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void* periodicBody(void* arg) {
    auto* record = static_cast<PeriodicCallback*>(arg);
    int32_t interval;
    while ((interval = record->interval.load(std::memory_order_acquire)) != 0) {
        sleepMicros(interval);
        if (record->interval.load(std::memory_order_acquire) == 0) break;
        record->target->tick();
    }
    return nullptr;
}

void* flagBody(void* arg) {
    auto* record = static_cast<FlagTimer*>(arg);
    int32_t interval = record->interval;
    std::atomic<int32_t>* flag = record->flag.load(std::memory_order_acquire);
    while (record->flag.load(std::memory_order_acquire) != nullptr) {
        sleepMicros(interval);
        flag->store(1, std::memory_order_relaxed);
    }
    return nullptr;
}

} // namespace

PeriodicCallback* startPeriodicCallback(int32_t intervalMicros, PeriodicTarget* target) {
    auto* record = new PeriodicCallback;
    record->interval.store(intervalMicros, std::memory_order_relaxed);
    record->target = target;
    record->started = platformThreadCreate(&record->thread, nullptr, periodicBody, record);
    return record;
}

void stopPeriodicCallback(PeriodicCallback* record) {
    if (!record) return;
    if (record->started) {
        record->interval.store(0, std::memory_order_release);
        platformThreadJoin(record->thread);
    }
    delete record;
}

FlagTimer* startFlagTimer(int32_t intervalMillis, std::atomic<int32_t>* flag) {
    auto* record = new FlagTimer;
    record->interval = intervalMillis * 1000;
    record->flag.store(flag, std::memory_order_release);
    record->started = platformThreadCreate(&record->thread, nullptr, flagBody, record);
    return record;
}

void stopFlagTimer(FlagTimer* record) {
    if (!record) return;
    record->flag.store(nullptr, std::memory_order_release);
    if (record->started) platformThreadJoin(record->thread);
    delete record;
}

} // namespace HXgc
