// qshell: runs what the runtime can run so far and says what it found.
#include <cstdio>
#include <ctime>

#include "gc/Platform.h"

using namespace HXgc;

int main() {
    std::printf("Nimbra runtime shell\n");
    std::printf("platform:\n");
    std::printf("  page size            %u bytes\n", pageSize());
    std::printf("  stack base           %p\n", platformStackBase());
    std::printf("  stack size           %zu KB\n", platformStackSize() / 1024);
    std::printf("  tick clock           %llu ticks per second\n", (unsigned long long)ticksTimebase());
    uint64_t a = absoluteTicks(), b;
    while ((b = absoluteTicks()) == a) {
    }
    std::printf("  tick resolution      %llu ns (smallest observed step)\n",
                (unsigned long long)((b - a) * 1000000000ull / ticksTimebase()));
    std::printf("  wall clock           %lld ms since 1970\n", (long long)currentTimeMillis());
    double now = currentTimeMillisDouble();
    std::printf("  time zone offset     %+.0f min (standard time)\n", localTimeZoneOffset() / 60000.0);
    std::printf("  daylight saving now  %+.0f min\n", daylightSavingOffset(now) / 60000.0);
    std::printf("  virtual memory       %s\n", platformUseVirtualMemory() ? "reserve/commit" : "system allocator");
    std::printf("  private resident     %zu pages\n", platformPrivateResidentPages());
    void* p = platformReserve(nullptr, 16 * pageSize());
    bool committed = p && platformCommit(p, 16 * pageSize());
    bool decommitted = committed && platformDecommit(p, 16 * pageSize());
    bool released = p && platformRelease(p, 16 * pageSize());
    std::printf("  reserve/commit/decommit/release of 16 pages: %s\n",
                (p && committed && decommitted && released) ? "ok" : "FAILED");
    return (p && committed && decommitted && released) ? 0 : 1;
}
