#include "gc/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>

#include "host/mach/HostKernel.h"
#include "tests/support/peer/Peer.h"

using namespace HXgc;

namespace {

size_t pages(size_t n) {
    return n * pageSize();
}

// True when no page of the range is mapped at all.
bool unmapped(void* p, size_t length) {
    std::vector<unsigned char> v(length / pageSize());
    return mincore(p, length, v.data()) != 0 && errno == ENOMEM;
}

TEST(PlatformMemory, DecommittedPagesReadZeroWhenCommittedAgain) {
    void* p = platformReserve(nullptr, pages(8));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(platformCommit(p, pages(8)));
    std::memset(p, 0xAB, pages(8));
    ASSERT_TRUE(platformDecommit(p, pages(8)));
    EXPECT_EQ(hostkernel::residentPagesIn(p, pages(8)), 0);
    ASSERT_TRUE(platformCommit(p, pages(8)));
    auto* bytes = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < pages(8); i++) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_TRUE(platformRelease(p, pages(8)));
}

TEST(PlatformMemory, PopulatedPagesAreResidentAndZero) {
    void* p = platformReserve(nullptr, pages(8));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(platformCommit(p, pages(8)));
    EXPECT_EQ(hostkernel::residentPagesIn(p, pages(8)), 0);
    // The first six only: the rest stays unbacked until written.
    platformPopulate(p, pages(6));
    EXPECT_EQ(hostkernel::residentPagesIn(p, pages(8)), 6);
    auto* bytes = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < pages(8); i++) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    EXPECT_TRUE(platformRelease(p, pages(8)));
}

// Bytes of the process's mappings other than its brk heap and stack (which
// the reading itself may grow).
size_t mappedBytes() {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return 0;
    char line[512];
    size_t total = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from, to;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && !std::strstr(line, "[heap]") &&
            !std::strstr(line, "[stack]"))
            total += to - from;
    }
    std::fclose(f);
    return total;
}

TEST(PlatformMemory, AnAlignedReservationStartsOnItsBoundaryAndKeepsNothingOfItsSpare) {
    for (size_t length : {pages(1), pages(511), size_t(kPlatformLargePage), size_t(3) * kPlatformLargePage}) {
        for (size_t alignment : {pages(1), pages(16), size_t(kPlatformLargePage)}) {
            const size_t before = mappedBytes();
            char* p = static_cast<char*>(platformReserveAligned(length, alignment));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << length << " " << alignment;
            // The spare mapped around the range to find the boundary is gone.
            EXPECT_EQ(mappedBytes() - before, length) << length << " " << alignment;
            ASSERT_TRUE(platformCommit(p, length));
            std::memset(p, 0xCD, length);
            EXPECT_EQ(size_t(hostkernel::residentPagesIn(p, length)), length / pageSize());
            EXPECT_TRUE(platformRelease(p, length));
            EXPECT_TRUE(unmapped(p, length));
            EXPECT_EQ(mappedBytes(), before);
        }
    }
}

TEST(PlatformMemory, CommitOverCommittedPagesDiscardsThem) {
    void* p = platformReserve(nullptr, pages(2));
    ASSERT_TRUE(platformCommit(p, pages(2)));
    static_cast<char*>(p)[10] = 7;
    ASSERT_TRUE(platformCommit(p, pages(2)));
    EXPECT_EQ(static_cast<char*>(p)[10], 0);
    platformRelease(p, pages(2));
}

TEST(PlatformMemory, ReserveAtTakenAddressFailsAndLeavesNoMapping) {
    char* p = static_cast<char*>(platformReserve(nullptr, pages(4)));
    ASSERT_NE(p, nullptr);
    // Free the upper half; the lower half stays taken.
    ASSERT_TRUE(platformRelease(p + pages(2), pages(2)));
    ASSERT_TRUE(unmapped(p + pages(2), pages(2)));
    EXPECT_EQ(platformReserve(p, pages(4)), nullptr);
    EXPECT_TRUE(unmapped(p + pages(2), pages(2))) << "a failed reservation left a mapping behind";
    // Exactly at an address that is wholly taken, too.
    EXPECT_EQ(platformReserve(p, pages(2)), nullptr);
    platformRelease(p, pages(2));
}

TEST(PlatformMemory, ReleasedRangeCanBeReservedAgain) {
    void* p = platformReserve(nullptr, pages(16));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(platformRelease(p, pages(16)));
    void* q = platformReserve(p, pages(16));
    EXPECT_EQ(q, p);
    platformRelease(q, pages(16));
}

TEST(PlatformMemory, ResidentPagesFallAfterDecommit) {
    const size_t n = 1024; // 4 MB
    void* p = platformReserve(nullptr, pages(n));
    ASSERT_TRUE(platformCommit(p, pages(n)));
    std::memset(p, 1, pages(n));
    size_t before = platformPrivateResidentPages();
    ASSERT_GT(before, n);
    ASSERT_TRUE(platformDecommit(p, pages(n)));
    size_t after = platformPrivateResidentPages();
    // The process-wide count moves with the rest of the process too (and the
    // kernel may account part of the range as huge pages): ask for most of it.
    EXPECT_LE(after + n / 2, before);
    EXPECT_EQ(hostkernel::residentPagesIn(p, pages(n)), 0);
    platformRelease(p, pages(n));
}

TEST(PlatformMemory, AlignedBlocksAndSwitches) {
    void* b = platformAllocAligned(pages(3));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % pageSize(), 0u);
    platformFreeBlock(b);
    EXPECT_TRUE(platformUseVirtualMemory());
    EXPECT_TRUE(platformCanCommitOverCommitted());
    EXPECT_FALSE(platformNewPagesDirty());
    EXPECT_EQ(pageSize() % 4096, 0u);
}

TEST(PlatformThreads, StackBaseIsAboveTheCurrentFrame) {
    int local = 0;
    char* base = static_cast<char*>(platformStackBase());
    size_t size = platformStackSize();
    EXPECT_GT(base, reinterpret_cast<char*>(&local));
    EXPECT_LT(base - size, reinterpret_cast<char*>(&local));
    // And on another thread, its own stack.
    void* other = nullptr;
    std::thread t([&] { other = platformStackBase(); });
    t.join();
    EXPECT_NE(other, base);
}

// The main thread's bounds, found without the process map, are the ones the
// C library reads from it.
TEST(PlatformThreads, MainThreadStackIsTheCLibrarys) {
    void* base = nullptr;
    size_t size = 0;
    hostkernel::currentThreadStack(&base, &size);
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    void* low = nullptr;
    size_t librarySize = 0;
    pthread_attr_getstack(&attr, &low, &librarySize);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(base, static_cast<char*>(low) + librarySize);
    EXPECT_EQ(size, librarySize);
}

TEST(PlatformThreads, CreateJoinAndKeys) {
    pthread_attr_t attr;
    ASSERT_TRUE(platformAttrInit(&attr));
    EXPECT_TRUE(platformAttrSetStackSize(&attr, 512 * 1024));
    EXPECT_TRUE(platformAttrSetGuardSize(&attr, pageSize()));
    EXPECT_GT(platformDefaultStackSize(), 0u);
    std::atomic<int> ran{0};
    pthread_t th;
    ASSERT_TRUE(platformThreadCreate(
        &th, &attr,
        [](void* a) -> void* {
            static_cast<std::atomic<int>*>(a)->store(1);
            return nullptr;
        },
        &ran));
    platformThreadJoin(th);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(platformAttrDestroy(&attr));

    pthread_key_t key;
    ASSERT_TRUE(platformKeyCreate(&key));
    pthread_setspecific(key, &ran);
    EXPECT_EQ(pthread_getspecific(key), &ran);
    platformKeyDelete(key);
}

TEST(PlatformThreads, TimedWaitTimesOutWhenNobodySignals) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    pthread_mutex_lock(&m);
    uint64_t start = absoluteTicks();
    bool timedOut = platformCondTimedWait(&c, &m, 50);
    uint64_t elapsedMs = (absoluteTicks() - start) * 1000 / ticksTimebase();
    pthread_mutex_unlock(&m);
    EXPECT_TRUE(timedOut);
    EXPECT_GE(elapsedMs, 49u);
}

TEST(PlatformThreads, TimedWaitReportsAWakeUp) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    bool ready = false;
    std::thread t([&] {
        pthread_mutex_lock(&m);
        ready = true;
        platformCondSignal(&c);
        pthread_mutex_unlock(&m);
    });
    pthread_mutex_lock(&m);
    bool timedOut = false;
    while (!ready && !timedOut) timedOut = platformCondTimedWait(&c, &m, 60000);
    pthread_mutex_unlock(&m);
    t.join();
    EXPECT_FALSE(timedOut);
}

TEST(PlatformThreads, SleepZeroReturnsAtOnceAndSleepWaits) {
    uint64_t start = absoluteTicks();
    sleepMillis(0);
    sleepMillis(5);
    EXPECT_GE((absoluteTicks() - start) * 1000 / ticksTimebase(), 4u);
}

TEST(PlatformTime, TickClockNeverGoesBack) {
    std::vector<std::thread> threads;
    std::atomic<bool> backwards{false};
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&] {
            uint64_t last = absoluteTicks();
            for (int j = 0; j < 200000; j++) {
                uint64_t now = absoluteTicks();
                if (now < last) backwards = true;
                last = now;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(backwards.load());
    EXPECT_EQ(ticksTimebase(), 1000000000u);
}

TEST(PlatformTime, WallClockInMilliseconds) {
    int64_t a = currentTimeMillis();
    double d = currentTimeMillisDouble();
    EXPECT_EQ(d, (double)(int64_t)d);
    EXPECT_NEAR(d, (double)a, 1000.0);
    EXPECT_GT(a, 1700000000000LL); // after 2023
}

// Sets TZ for the life of the object.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        if (old) saved_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

double utcMillis(int year, int month, int day) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return (double)timegm(&t) * 1000.0;
}

TEST(PlatformTime, ZoneAndDaylightOffsetsFollowTheZoneDatabase) {
    struct Case {
        const char* zone;
        double standardHours;
        int year;
        int month;
        double dst;
    };
    const Case cases[] = {
        {"America/New_York", -5, 2021, 7, 3600000},
        {"America/New_York", -5, 2021, 1, 0},
        {"America/New_York", -5, 2050, 7, 3600000},
        {"America/New_York", -5, 2050, 12, 0},
        {"Europe/London", 0, 2024, 6, 3600000},
        {"Europe/London", 0, 2041, 2, 0},
        {"Australia/Sydney", 10, 2022, 1, 3600000},
        {"Australia/Sydney", 10, 2022, 7, 0},
        {"Asia/Tokyo", 9, 2022, 7, 0},
        {"Asia/Tokyo", 9, 2060, 1, 0},
        {"UTC", 0, 2022, 7, 0},
    };
    // scripts/install-deps installs tzdata, so under CI its absence is a fault of the set-up.
    NIMBRA_REQUIRE_PEER(access("/usr/share/zoneinfo/America/New_York", R_OK) == 0,
                        "the zone database (tzdata)");
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(localTimeZoneOffset(), c.standardHours * 3600000.0);
        EXPECT_EQ(daylightSavingOffset(utcMillis(c.year, c.month, 15)), c.dst);
    }
}

TEST(PlatformTime, DaylightOffsetOfUnrepresentableTimeIsZero) {
    ZoneScope zone("America/New_York");
    EXPECT_EQ(daylightSavingOffset(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(daylightSavingOffset(1e300), 0);
}

std::string captured;
void captureHook(const char* text) {
    captured += text;
}

TEST(PlatformLog, WritesToStandardErrorOrTheHook) {
    ASSERT_EQ(getLogHook(), nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    platformWriteLog("abc");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "abc");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    setLogHook(captureHook);
    platformWriteLog("x\n");
    setLogHook(nullptr);
    EXPECT_EQ(captured, "x\n");
}

TEST(PlatformStack, SpillCallsWithAPositionInsideTheStack) {
    struct Seen {
        void* position = nullptr;
        int argument = 0;
    } seen;
    int here = 0;
    spillRegistersAndCall(
        [](void* position, void* arg) {
            auto* s = static_cast<Seen*>(arg);
            s->position = position;
            s->argument = 42;
        },
        &seen);
    EXPECT_EQ(seen.argument, 42);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(seen.position) % 8, 0u);
    EXPECT_LT(seen.position, static_cast<void*>(&here));
    EXPECT_LT(seen.position, platformStackBase());
}

struct Counter : PeriodicTarget {
    std::atomic<int> ticks{0};
    void tick() override { ticks++; }
};

TEST(PlatformTimers, PeriodicCallbackTicksUntilStopped) {
    Counter counter;
    PeriodicCallback* record = startPeriodicCallback(500, &counter);
    while (counter.ticks.load() < 3) sleepMillis(1);
    stopPeriodicCallback(record);
    int final = counter.ticks.load();
    sleepMillis(5);
    EXPECT_EQ(counter.ticks.load(), final);
}

TEST(PlatformTimers, FlagTimerStoresNothingAfterStop) {
    std::atomic<int32_t> flag{0};
    FlagTimer* record = startFlagTimer(1, &flag);
    while (flag.load() == 0) sleepMillis(1);
    stopFlagTimer(record);
    flag = 0;
    sleepMillis(5);
    EXPECT_EQ(flag.load(), 0);
}

} // namespace
