#include "platform/host/mach/HostKernel.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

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

void currentThreadStack(void** base, size_t* size) {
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
