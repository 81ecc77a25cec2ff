#include "host/mach/HostKernel.h"

#include <pthread.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// Where the process's start left the stack pointer (the C library's).
extern "C" void* __libc_stack_end;

#ifndef PR_SET_VMA
#define PR_SET_VMA 0x53564d41
#define PR_SET_VMA_ANON_NAME 0
#endif

namespace hostkernel {

namespace {

int toLinuxProt(int prot) {
    int p = PROT_NONE;
    if (prot & kProtRead) p |= PROT_READ;
    if (prot & kProtWrite) p |= PROT_WRITE;
    if (prot & kProtExecute) p |= PROT_EXEC;
    return p;
}

void nameMapping(void* address, size_t length, int tag) {
    if (tag < 0) return;
    // Older kernels refuse; the name only helps accounting.
    char name[32];
    std::snprintf(name, sizeof name, "nimbra-vm-%d", tag);
    prctl(PR_SET_VMA, PR_SET_VMA_ANON_NAME, (unsigned long)address, length, (unsigned long)name);
}

} // namespace

void* vmMap(void* address, size_t length, int prot, bool fixed, int tag) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (fixed) flags |= MAP_FIXED;
    void* p = mmap(address, length, toLinuxProt(prot), flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    nameMapping(p, length, tag);
    return p;
}

void* vmMapNoReplace(void* address, size_t length, int prot, int tag) {
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (address) flags |= MAP_FIXED_NOREPLACE;
    void* p = mmap(address, length, toLinuxProt(prot), flags, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (address && p != address) {
        // A kernel without MAP_FIXED_NOREPLACE treats it as a hint.
        munmap(p, length);
        return nullptr;
    }
    nameMapping(p, length, tag);
    return p;
}

bool vmDeallocate(void* address, size_t length) {
    return munmap(address, length) == 0;
}

bool vmProtect(void* address, size_t length, int prot) {
    return mprotect(address, length, toLinuxProt(prot)) == 0;
}

void vmDontFork(void* address, size_t length) {
    madvise(address, length, MADV_DONTFORK);
}

void vmPopulate(void* address, size_t length) {
#ifdef MADV_POPULATE_WRITE
    if (madvise(address, length, MADV_POPULATE_WRITE) == 0) return;
#endif
    // A kernel without the call: a write to each page maps it (the byte
    // written is the one read, so nothing changes).
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto* bytes = static_cast<volatile unsigned char*>(address);
    for (size_t at = 0; at < length; at += page) bytes[at] = bytes[at];
}

long privateResidentPages() {
    // The per-process memory map sums Private_Clean and Private_Dirty over
    // every region; the rollup file is the cheap form of that walk.
    FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    if (!f) return -1;
    char line[256];
    long kb = 0;
    bool any = false;
    while (std::fgets(line, sizeof line, f)) {
        long v;
        if (std::sscanf(line, "Private_Clean: %ld kB", &v) == 1 ||
            std::sscanf(line, "Private_Dirty: %ld kB", &v) == 1) {
            kb += v;
            any = true;
        }
    }
    std::fclose(f);
    if (!any) return -1;
    return kb * 1024 / (long)systemPageSize();
}

long residentPagesIn(void* address, size_t length) {
    size_t page = systemPageSize();
    size_t pages = (length + page - 1) / page;
    std::vector<unsigned char> vec(pages);
    if (mincore(address, length, vec.data()) != 0) return -1;
    long n = 0;
    for (unsigned char c : vec) n += (c & 1);
    return n;
}

namespace {
std::mutex meminfoLock;
std::string meminfoOverride;
} // namespace

void setMeminfoPath(const std::string& path) {
    std::lock_guard<std::mutex> hold(meminfoLock);
    meminfoOverride = path;
}

bool hostVmStatistics(VmStatistics* out) {
    if (!out) return false;
    std::string path;
    {
        std::lock_guard<std::mutex> hold(meminfoLock);
        path = meminfoOverride.empty() ? "/proc/meminfo" : meminfoOverride;
    }
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    char line[256];
    bool found = false;
    unsigned long long kb = 0;
    while (!found && std::fgets(line, sizeof line, f))
        found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
    std::fclose(f);
    if (!found) return false;
    out->freeCount = uint64_t(kb) * 1024 / systemPageSize();
    return true;
}

bool hostPageSize(size_t* out) {
    if (!out) return false;
    *out = systemPageSize();
    return true;
}

size_t systemPageSize() {
    static const size_t size = [] {
        long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? (size_t)s : (size_t)4096;
    }();
    return size;
}

std::string kernelRelease() {
    struct utsname u;
    if (uname(&u) != 0) return {};
    return u.release;
}

int processorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

uint64_t absoluteTime() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

void timebaseInfo(uint32_t* numer, uint32_t* denom) {
    // The counter above counts nanoseconds.
    *numer = 1;
    *denom = 1;
}

namespace {
// The main thread's stack as the C library describes it (its top the page
// above where the process's start left the stack pointer, its size the
// stack limit less the arguments and environment above that), found without
// the C library's read of the process's memory map, which costs a program's
// start-up some 80 us. The kernel copies the executable's name last to the
// very top of the stack, so the page holding its end is the mapping's last.
// False (ask the C library) when the limit is unlimited, the caller runs on
// another stack or anything looks otherwise.
bool mainThreadStack(void** base, size_t* size) {
    if (getpid() != pid_t(syscall(SYS_gettid))) return false;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct rlimit limit {};
    if (!name || page == 0 || (page & (page - 1)) != 0 || getrlimit(RLIMIT_STACK, &limit) != 0 ||
        limit.rlim_cur == RLIM_INFINITY)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(__libc_stack_end);
    const uintptr_t top = (start & ~(page - 1)) + page;
    const uintptr_t nameEnd = reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1;
    const uintptr_t mappingEnd = (nameEnd + sizeof(void*) + page - 1) & ~(page - 1);
    if (nameEnd <= start || mappingEnd < top || mappingEnd - top >= limit.rlim_cur / 2) return false;
    const size_t bytes = size_t(limit.rlim_cur - (mappingEnd - top)) & ~size_t(page - 1);
    // (A process forked from another thread runs on that thread's stack.)
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here >= top || top - here >= bytes) return false;
    *base = reinterpret_cast<void*>(top);
    *size = bytes;
    return true;
}
} // namespace

void currentThreadStack(void** base, size_t* size) {
    if (mainThreadStack(base, size)) return;
    pthread_attr_t attr;
    void* low = nullptr;
    size_t sz = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &low, &sz);
        pthread_attr_destroy(&attr);
    }
    *base = (char*)low + sz;
    *size = sz;
}

void spinLockLock(SpinLock* lock) {
    for (;;) {
        if (lock->word.exchange(1, std::memory_order_acquire) == 0) return;
        while (lock->word.load(std::memory_order_relaxed) != 0) processorYield();
    }
}

void spinLockUnlock(SpinLock* lock) {
    lock->word.store(0, std::memory_order_release);
}

bool spinLockTry(SpinLock* lock) {
    return lock->word.load(std::memory_order_relaxed) == 0 &&
           lock->word.exchange(1, std::memory_order_acquire) == 0;
}

void processorYield() {
    sched_yield();
}

} // namespace hostkernel
