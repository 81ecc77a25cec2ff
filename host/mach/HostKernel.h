// The kernel services the runtime was written against, provided over Linux:
// anonymous virtual memory with reserve/commit semantics, the monotonic tick
// counter and its timebase, system-control queries, the resident-page walk,
// thread stack bounds and spin locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hostkernel {

// Protection bits of a mapping.
enum : int { kProtNone = 0, kProtRead = 1, kProtWrite = 2, kProtExecute = 4 };

// Maps `length` bytes of anonymous private memory. With `fixed`, the mapping
// replaces whatever is at `address`; without it `address` is only a hint.
// `tag` is an accounting tag (-1 for none); Linux names tagged mappings so
// they can be told apart in the process map. Returns null on failure.
void* vmMap(void* address, size_t length, int prot, bool fixed, int tag);

// Like vmMap without `fixed`, but never replaces an existing mapping: returns
// null when any page of [address, address + length) is already mapped.
void* vmMapNoReplace(void* address, size_t length, int prot, int tag);

// Unmaps the range. False on failure.
bool vmDeallocate(void* address, size_t length);

// Changes the protection of the range. False on failure.
bool vmProtect(void* address, size_t length, int prot);

// Excludes the range from child processes created by fork.
void vmDontFork(void* address, size_t length);

// Maps writable pages for the whole committed range at once, as writes to
// each would one fault at a time (a write to each page where the kernel
// cannot map them at once).
void vmPopulate(void* address, size_t length);

// Number of private pages of the process that are resident right now, summed
// over every region of its address space. -1 when the kernel cannot tell.
long privateResidentPages();

// Number of pages of [address, address + length) that are resident.
long residentPagesIn(void* address, size_t length);

// The system's virtual-memory page size.
size_t systemPageSize();

// The host's virtual-memory statistics: the pages free for new use (the
// kernel's MemAvailable estimate of /proc/meminfo in pages of the page
// size). False when the figures cannot be read.
struct VmStatistics {
    uint64_t freeCount = 0;
};
bool hostVmStatistics(VmStatistics* out);
// The page size the statistics count in; false without an answer.
bool hostPageSize(size_t* out);
// Test hook: the statistics come from this file instead of /proc/meminfo
// (empty: back to it).
void setMeminfoPath(const std::string& path);

// The kernel release string ("6.1.0-13-amd64").
std::string kernelRelease();

// Number of online processors.
int processorCount();

// Monotonic tick counter and its timebase: ticks × numer / denom = nanoseconds.
uint64_t absoluteTime();
void timebaseInfo(uint32_t* numer, uint32_t* denom);

// Bounds of the calling thread's stack: base (highest address) and size.
void currentThreadStack(void** base, size_t* size);

// A test-and-set spin lock. Zero-initialised means unlocked.
struct SpinLock {
    std::atomic<uint32_t> word{0};
};
void spinLockLock(SpinLock* lock);
void spinLockUnlock(SpinLock* lock);
bool spinLockTry(SpinLock* lock);

// Gives up the processor to another runnable thread.
void processorYield();

} // namespace hostkernel
