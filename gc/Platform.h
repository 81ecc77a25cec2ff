// The memory manager's view of the operating system: virtual memory, thread
// and condition wrappers, the clocks, the log hook, the register spill used
// by conservative stack scanning, and the two small timer threads of the
// sampler and telemetry. Everything else in the VM reaches the system only
// through these functions.
#pragma once

#include <pthread.h>

#include <atomic>

#include <cstddef>
#include <cstdint>

namespace HXgc {

// ---- Virtual memory (addresses and lengths are multiples of the page size)

// Reserves `length` bytes of inaccessible address space, at `address` when
// one is given. Null when the mapping fails or would land elsewhere; nothing
// is left mapped then.
void* platformReserve(void* address, size_t length);
// The size of the system's large pages for anonymous memory, and the
// alignment a range needs for one of them.
constexpr size_t kPlatformLargePage = size_t(2) << 20;
// Like platformReserve(nullptr, length), with the range's start a multiple
// of `alignment` (a power of two, a multiple of the page size).
void* platformReserveAligned(size_t length, size_t alignment);
// Asks for large pages over committed memory (whole aligned large pages of
// the range only): one fault then gives a large page where small ones would
// each take their own. Ignored where the system has no large pages.
void platformAdviseLargePages(void* address, size_t length);
// Commits read/write memory over exactly [address, address + length); the
// pages read as zero afterwards. False when the mapping does not land there.
bool platformCommit(void* address, size_t length);
// Gives committed pages their memory now, in one call, where a start-up
// would touch them one fault at a time.
void platformPopulate(void* address, size_t length);
// Gives the physical pages back while keeping the range reserved.
bool platformDecommit(void* address, size_t length);
// Unmaps the range.
bool platformRelease(void* address, size_t length);
// Maps `length` bytes of read/write memory anywhere, reading as zero and
// given physical pages only as they are written (platformRelease unmaps it):
// for sparse tables most of which a process never touches. Null on failure.
void* platformMapZeroed(size_t length);
// Page-aligned block from the system allocator, for heaps that do not use
// virtual memory.
void* platformAllocAligned(size_t length);
void platformFreeBlock(void* block);
bool platformUseVirtualMemory();
bool platformCanMergeRegions();
bool platformCanCommitOverCommitted();
bool platformNewPagesDirty();
// Private resident pages of the whole process (system page size units).
size_t platformPrivateResidentPages();

// ---- Threads and stacks

// Highest address of the calling thread's stack.
void* platformStackBase();
// Size of the calling thread's stack in bytes.
size_t platformStackSize();

bool platformAttrInit(pthread_attr_t* attributes);
bool platformAttrDestroy(pthread_attr_t* attributes);
bool platformAttrSetStackSize(pthread_attr_t* attributes, size_t bytes);
bool platformAttrSetGuardSize(pthread_attr_t* attributes, size_t bytes);
size_t platformDefaultStackSize();
size_t platformDefaultGuardSize();
bool platformThreadCreate(pthread_t* thread, pthread_attr_t* attributes, void* (*start)(void*),
                          void* argument);
bool platformThreadDetach(pthread_t thread);
void platformThreadJoin(pthread_t thread);

void platformCondSignal(pthread_cond_t* condition);
void platformCondBroadcast(pthread_cond_t* condition);
void platformCondWait(pthread_cond_t* condition, pthread_mutex_t* mutex);
// Waits at most `milliseconds` from now. True when the wait timed out.
bool platformCondTimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, int32_t milliseconds);

// Creates a thread-local key without destructor; `*key` is written only on success.
bool platformKeyCreate(pthread_key_t* key);
void platformKeyDelete(pthread_key_t key);

// Blocks the calling thread for the given time.
void sleepMillis(int32_t milliseconds);

// ---- Time

uint64_t absoluteTicks();
uint64_t ticksTimebase();
int64_t currentTimeMillis();
double currentTimeMillisDouble();
// Local standard-time offset from UTC in milliseconds, daylight saving excluded.
double localTimeZoneOffset();
// The daylight-saving shift in effect at `time` (ms since 1970) locally in
// milliseconds (3,600,000 in most zones, 1,800,000 at Lord Howe), else 0.
double daylightSavingOffset(double time);

// ---- System

uint32_t pageSize();
const char* platformGetenv(const char* name);
void* platformMalloc(size_t size);
void platformFree(void* pointer);
[[noreturn]] void debugBreak();

// ---- Logging

using LogHook = void (*)(const char* text);
void platformWriteLog(const char* text);
LogHook getLogHook();
void setLogHook(LogHook hook);

// ---- Stack

// Calls function(stackPosition, argument) with every register value of the
// callers stored in memory between stackPosition and the thread's stack base.
using SpilledFunction = void (*)(void* stackPosition, void* argument);
void spillRegistersAndCall(SpilledFunction function, void* argument);

// ---- Timer threads

// Objects driven by a periodic callback override `tick`.
class PeriodicTarget {
public:
    virtual ~PeriodicTarget() = default;
    virtual void tick() = 0;
};

struct PeriodicCallback;
struct FlagTimer;

// Calls target->tick() every intervalMicros (below 1,000,000).
PeriodicCallback* startPeriodicCallback(int32_t intervalMicros, PeriodicTarget* target);
void stopPeriodicCallback(PeriodicCallback* record);
// Stores 1 into *flag every intervalMillis until stopped.
FlagTimer* startFlagTimer(int32_t intervalMillis, std::atomic<int32_t>* flag);
void stopFlagTimer(FlagTimer* record);

} // namespace HXgc
