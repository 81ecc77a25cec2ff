// qshell: runs what the runtime can run so far and says what it found.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "gc/Platform.h"
#include "tools/qshell/ShellDebugger.h"
#include "vm/core/QvmCore.h"

using namespace HXgc;

namespace {

// The shell's VM core; with debugging asked for it makes the shell's debugger.
class ShellCore : public qvmplus::QvmCore {
public:
    explicit ShellCore(GC* gc) : QvmCore(gc, 0) {}
    qvmplus::Toplevel* createToplevel(qvmplus::QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(qvmplus::Toplevel*, int32_t) override {}
    void stackOverflow(qvmplus::Toplevel*) override {}
    qvmplus::Debugger* createDebugger(int32_t level) override {
        return level > 0 ? qvmplus::ShellDebugger::create(this, level) : nullptr;
    }
};

// Makes a VM core with the shell's debugger and reports what it holds.
bool reportVmCore() {
    bool ok = false;
    {
        HeapEnterFrame frame;
        GC gc(GCHeap::instance(), GCConfig());
        GCAutoEnter enter(&gc);
        auto* core = new ShellCore(&gc);
        core->initDebugger(1);
        auto* debugger = static_cast<qvmplus::ShellDebugger*>(core->debugger());
        ok = debugger && core->debuggerAttached;
        std::printf("VM core:\n");
        std::printf("  debugger             %s, %d block files, %d pending requests\n",
                    ok ? "the shell's, attached" : "MISSING", debugger ? debugger->fileCount() : 0,
                    debugger ? debugger->pendingRequestCount() : 0);
        delete core;
    }
    return ok;
}

constexpr const char* kUsage =
    "usage: qshell [--help]\n"
    "Reports what the platform layer finds on this machine (page size, stack, clocks,\n"
    "time zone, virtual memory) and makes a VM core with the shell's debugger.\n"
    "Exits 0 when everything it checks works, 1 otherwise, 2 on a wrong argument.\n";

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "qshell: unknown argument '%s'\n%s", argv[i], kUsage);
        return 2;
    }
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
    std::printf("  virtual memory       %s\n",
                platformUseVirtualMemory() ? "reserve/commit" : "system allocator");
    std::printf("  private resident     %zu pages\n", platformPrivateResidentPages());
    void* p = platformReserve(nullptr, 16 * pageSize());
    bool committed = p && platformCommit(p, 16 * pageSize());
    bool decommitted = committed && platformDecommit(p, 16 * pageSize());
    bool released = p && platformRelease(p, 16 * pageSize());
    std::printf("  reserve/commit/decommit/release of 16 pages: %s\n",
                (p && committed && decommitted && released) ? "ok" : "FAILED");

    GCHeap::init(GCHeapConfig());
    const bool vmOk = reportVmCore();
    const bool heapClean = GCHeap::destroy() == 0;
    return (p && committed && decommitted && released && vmOk && heapClean) ? 0 : 1;
}
