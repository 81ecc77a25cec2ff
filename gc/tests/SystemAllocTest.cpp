#include "gc/SystemAlloc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>

#include "gc/GCHeap.h"
#include "gc/tests/HeapTestSupport.h"

// Under the sanitizers, an allocation that cannot be had returns null here
// as the C library's does, instead of stopping the test.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}

namespace HXgc {
namespace {

// More than any machine here can give.
constexpr size_t kImpossible = size_t(1) << 50;

class CountingCallback : public OOMCallback {
public:
    void memoryStatusChange(int32_t from, int32_t to) override {
        if (from == 0 && to == 0) {
            ++asked;
            if (print) std::fprintf(stderr, "asked %d\n", asked);
            if (asked > maxAsked) _exit(7); // asked more often than allowed
            if (onRelease) onRelease();
        }
    }
    int asked = 0;
    bool print = false;
    int maxAsked = 1 << 30;
    void (*onRelease)() = nullptr;
};

class SystemAllocTest : public HeapTest {};

TEST_F(SystemAllocTest, ZeroFillAndNullPassThrough) {
    makeHeap(256);
    unsigned char* p = static_cast<unsigned char*>(systemMalloc(1000, kSystemZero));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
    systemFree(p);
    systemFree(nullptr);
    systemFreeIfSet(nullptr);
    EXPECT_EQ(systemAllocOrNull(0, false), nullptr);
    EXPECT_EQ(systemAllocOrNull(0, true), nullptr);
}

TEST_F(SystemAllocTest, CanFailRequestReturnsNullWithoutAskingAnybody) {
    GCHeap* heap = makeHeap(256);
    CountingCallback callback;
    heap->registerOOMCallback(&callback);
    EXPECT_EQ(systemMalloc(kImpossible, kSystemCanFail), nullptr);
    EXPECT_EQ(systemMallocNoRetry(kImpossible, true), nullptr);
    EXPECT_EQ(callback.asked, 0);
    heap->unregisterOOMCallback(&callback);
}

TEST_F(SystemAllocTest, SecondFailureAbortsAfterOneReleasePass) {
    EXPECT_EXIT(
        {
            logToStderr();
            GCHeap::init(testConfig(256));
            static CountingCallback callback;
            callback.print = true;
            callback.maxAsked = 1;
            GCHeap::instance()->registerOOMCallback(&callback);
            systemMalloc(kImpossible);
        },
        ::testing::KilledBySignal(SIGABRT), "asked 1\n(.*\n)*error: out of memory");
}

TEST_F(SystemAllocTest, NoRetryFormAbortsAtOnce) {
    EXPECT_EXIT(
        {
            logToStderr();
            GCHeap::init(testConfig(256));
            static CountingCallback callback;
            callback.maxAsked = 0;
            GCHeap::instance()->registerOOMCallback(&callback);
            systemMallocNoRetry(kImpossible, false);
        },
        ::testing::KilledBySignal(SIGABRT), "error: out of memory");
}

[[noreturn]] void retryChild() {
    GCHeap::init(testConfig(256));
    static CountingCallback callback;
    callback.onRelease = [] {
        rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &unlimited);
    };
    GCHeap::instance()->registerOOMCallback(&callback);
    FILE* status = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!status || std::fscanf(status, "%lu", &pages) != 1) std::exit(2);
    std::fclose(status);
    rlimit capped = {rlim_t(pages) * 4096 + (32 << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &capped) != 0) std::exit(3);
    void* p = systemMalloc(size_t(256) << 20);
    const bool retried = p && callback.asked == 1;
    // Freed, or the leak checker of the sanitized build reports it at exit.
    systemFreeIfSet(p);
    std::exit(retried ? 0 : 1);
}

TEST_F(SystemAllocTest, FailedRequestSucceedsOnTheRetryAfterMemoryWasReleased) {
    // The child caps its address space just above what it uses; the
    // callback "releases memory" by lifting the cap again.
    EXPECT_EXIT(retryChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SystemAllocTest, HeapLogCutsLongMessages) {
    LogCapture log;
    std::string longText(3000, 'x');
    heapLog("%s", longText.c_str());
    EXPECT_EQ(log.text().size(), 1023u);
}

TEST_F(SystemAllocTest, ProfilingRequestedByTheEnvironment) {
    setenv("HXGC_PROFILE", "1", 1);
    EXPECT_TRUE(profilingRequested());
    setenv("HXGC_PROFILE", "0", 1);
    EXPECT_FALSE(profilingRequested());
    unsetenv("HXGC_PROFILE");
    EXPECT_FALSE(profilingRequested());
}

} // namespace
} // namespace HXgc
