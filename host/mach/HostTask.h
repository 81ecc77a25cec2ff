// The kernel's task and thread services the player uses, provided over
// Linux: scheduling policies of a thread, the CPU time of the task, the
// statistics of the first mounted file system, and the kernel's error text.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace hostkernel {

// Result codes of the calls below: 0 is success.
using KernReturn = int32_t;
enum : KernReturn {
    kKernSuccess = 0,
    kKernInvalidArgument = 4,
    kKernFailure = 5,
    kKernNoAccess = 8,
};

// Scheduling policies a thread can be given.
enum class ThreadPolicy {
    // value 1: time-shared (the default); 0: fixed priority, not aged.
    Extended,
    // value: importance relative to the task, higher runs first.
    Precedence,
};

// Applies a policy to another thread of the task. Linux grants fixed
// priorities only to privileged processes; kKernNoAccess reports that.
KernReturn threadPolicySet(pthread_t thread, ThreadPolicy policy, int32_t value);

// Writes "<text> <description of code>" to standard error.
void machError(const char* text, KernReturn code);
// A short description of a result code ("(os/kern) successful").
const char* machErrorString(KernReturn code);

// User and system CPU time of every thread the task has run, live and
// finished, in microseconds. False when the kernel cannot tell.
bool taskCpuTimeMicros(uint64_t* userMicros, uint64_t* systemMicros);

// CPU time of the calling thread in microseconds.
uint64_t threadCpuTimeMicros();

// The fields of a file system's statistics that callers read.
struct FileSystemStats {
    uint32_t blockSize;  // bytes per block
    uint64_t freeBlocks; // blocks not in use
};

// Statistics of the first file system in the mount list. False when there
// is none or it cannot be read.
bool firstFileSystemStats(FileSystemStats* stats);

} // namespace hostkernel
