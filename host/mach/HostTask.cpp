#include "host/mach/HostTask.h"

#include <errno.h>
#include <mntent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <time.h>

#include <cstdio>

namespace hostkernel {

KernReturn threadPolicySet(pthread_t thread, ThreadPolicy policy, int32_t value) {
    int kind = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &kind, &param) != 0) return kKernInvalidArgument;
    switch (policy) {
    case ThreadPolicy::Extended:
        if (value != 0) {
            kind = SCHED_OTHER;
            param.sched_priority = 0;
        } else {
            kind = SCHED_RR;
            param.sched_priority = sched_get_priority_min(SCHED_RR);
        }
        break;
    case ThreadPolicy::Precedence: {
        // Only fixed-priority threads have a priority to raise.
        if (kind != SCHED_RR && kind != SCHED_FIFO) return kKernSuccess;
        int lowest = sched_get_priority_min(kind), highest = sched_get_priority_max(kind);
        int64_t wanted = int64_t(lowest) + (value < 0 ? 0 : value);
        param.sched_priority = int(wanted > highest ? highest : wanted);
        break;
    }
    }
    int rc = pthread_setschedparam(thread, kind, &param);
    if (rc == 0) return kKernSuccess;
    return rc == EPERM ? kKernNoAccess : kKernFailure;
}

const char* machErrorString(KernReturn code) {
    switch (code) {
    case kKernSuccess:
        return "(os/kern) successful";
    case kKernInvalidArgument:
        return "(os/kern) invalid argument";
    case kKernNoAccess:
        return "(os/kern) protection failure";
    default:
        return "(os/kern) failure";
    }
}

void machError(const char* text, KernReturn code) {
    std::fprintf(stderr, "%s %s\n", text, machErrorString(code));
}

bool taskCpuTimeMicros(uint64_t* userMicros, uint64_t* systemMicros) {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
    *userMicros = uint64_t(usage.ru_utime.tv_sec) * 1000000u + uint64_t(usage.ru_utime.tv_usec);
    *systemMicros = uint64_t(usage.ru_stime.tv_sec) * 1000000u + uint64_t(usage.ru_stime.tv_usec);
    return true;
}

uint64_t threadCpuTimeMicros() {
    struct timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

bool firstFileSystemStats(FileSystemStats* stats) {
    FILE* mounts = setmntent("/proc/self/mounts", "r");
    if (!mounts) return false;
    struct mntent entry;
    char text[1024];
    bool found = getmntent_r(mounts, &entry, text, sizeof text) != nullptr;
    struct statfs fs;
    found = found && statfs(entry.mnt_dir, &fs) == 0;
    endmntent(mounts);
    if (!found) return false;
    stats->blockSize = uint32_t(fs.f_bsize);
    stats->freeBlocks = uint64_t(fs.f_bfree);
    return true;
}

} // namespace hostkernel
