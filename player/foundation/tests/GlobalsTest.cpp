#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gc/GCHeap.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/HashTable.h"
#include "player/foundation/MemoryPressure.h"
#include "player/foundation/PlatformGlobalsHooks.h"
#include "player/foundation/PlatformSettings.h"
#include "player/foundation/PlayerRegistry.h"
#include "player/foundation/PlayerTrace.h"
#include "player/foundation/ShaderCacheHelper.h"
#include "player/foundation/TraceFiles.h"
#include "player/foundation/VirtualGlobals.h"
#include "player/foundation/tests/TempUserRoot.h"

namespace player {
namespace {

using testing::TempUserRoot;

CorePlayer* fakePlayer(uintptr_t n) {
    return reinterpret_cast<CorePlayer*>(n * 16);
}

std::vector<uintptr_t> walk(PlayerRegistry& r) {
    std::vector<uintptr_t> seen;
    PlayerRegistry::Iterator it = r.beginIteration();
    while (CorePlayer* p = r.next(it)) seen.push_back(reinterpret_cast<uintptr_t>(p) / 16);
    r.endIteration();
    return seen;
}

// ---- Player registry

TEST(PlayerRegistry, GrowsByFourAndWalksFromTheStartSlot) {
    PlayerRegistry r;
    for (uintptr_t i = 1; i <= 5; ++i) ASSERT_TRUE(r.add(fakePlayer(i)));
    EXPECT_EQ(r.count(), 5u);
    EXPECT_EQ(r.capacity(), 8u);
    r.remove(fakePlayer(5));
    EXPECT_FALSE(r.hasHoles()); // the last used slot leaves no hole
    r.setStart(2);
    EXPECT_EQ(walk(r), (std::vector<uintptr_t>{3, 4, 1, 2}));
}

TEST(PlayerRegistry, RemovalDuringAWalkLeavesAHoleThatTheNextAddCompacts) {
    PlayerRegistry r;
    for (uintptr_t i = 1; i <= 4; ++i) r.add(fakePlayer(i));
    PlayerRegistry::Iterator it = r.beginIteration();
    std::vector<CorePlayer*> seen{r.next(it)};
    r.remove(fakePlayer(2));
    r.remove(fakePlayer(1)); // the start slot: start moves to the next player
    EXPECT_TRUE(r.hasHoles());
    EXPECT_EQ(r.start(), 2u);
    while (CorePlayer* p = r.next(it)) seen.push_back(p);
    EXPECT_EQ(seen, (std::vector<CorePlayer*>{fakePlayer(1), fakePlayer(3), fakePlayer(4)}));
    r.add(fakePlayer(9)); // a walk is still in progress: no compaction
    EXPECT_EQ(r.slot(0), fakePlayer(9));
    r.endIteration();
    EXPECT_FALSE(r.hasHoles());
    EXPECT_EQ(r.slot(0), fakePlayer(9));
    EXPECT_EQ(r.slot(1), fakePlayer(3));
    EXPECT_EQ(r.slot(2), fakePlayer(4));
    EXPECT_EQ(r.start(), 1u); // start followed its player

    PlayerRegistry q;
    for (uintptr_t i = 1; i <= 4; ++i) q.add(fakePlayer(i));
    q.remove(fakePlayer(2));
    EXPECT_TRUE(q.hasHoles());
    q.add(fakePlayer(7)); // compacts first, then appends
    EXPECT_EQ(walk(q), (std::vector<uintptr_t>{1, 3, 4, 7}));
}

// ---- Globals

class Globals : public TempUserRoot {};

PlayerActivity activityOf(CorePlayer* p) {
    uintptr_t n = reinterpret_cast<uintptr_t>(p) / 16;
    // 1: paused with video; 2: sound; 3: video.
    return PlayerActivity{n == 1, n == 1 || n == 3 ? 1 : 0, n == 2 ? 1 : 0};
}

TEST_F(Globals, PreparationMakesTheRegistryAndPowerStateFollowsThePlayers) {
    CTGlobals globals;
    globals.prepareForPlayer();
    globals.prepareForPlayer();
    ASSERT_NE(playerRegistry(), nullptr);
    EXPECT_NE(globals.asyncManager, nullptr);
    EXPECT_NE(globals.backgroundThreads, nullptr);
    CTGlobals::setPlayerActivityQuery(activityOf);
    EXPECT_TRUE(registerPlayer(fakePlayer(1)));
    EXPECT_EQ(globals.updatePowerState(), 0); // paused players do not count
    registerPlayer(fakePlayer(2));
    EXPECT_EQ(globals.updatePowerState(), 2);
    registerPlayer(fakePlayer(3));
    EXPECT_EQ(globals.updatePowerState(), 1);
    unregisterPlayer(fakePlayer(3));
    EXPECT_EQ(globals.updatePowerState(), 2);
    CTGlobals::setPlayerActivityQuery(nullptr);
    globals.releaseForPlayer();
    EXPECT_NE(playerRegistry(), nullptr);
    globals.releaseForPlayer();
    EXPECT_EQ(playerRegistry(), nullptr);
    EXPECT_EQ(globals.asyncManager, nullptr);
    EXPECT_FALSE(registerPlayer(fakePlayer(4)));
}

// Records the platform services the globals ask for.
class RecordingHooks : public PlatformGlobalsHooks {
public:
    void createService(CTGlobals* globals, Service service) override {
        log.push_back("+" + std::to_string(service) + (globals->asyncManager ? "a" : ""));
    }
    void destroyService(CTGlobals* globals, Service service) override {
        log.push_back("-" + std::to_string(service) + (globals->asyncManager ? "a" : ""));
    }
    std::vector<std::string> log;
};

TEST_F(Globals, PlatformServicesComeWithTheFirstSetUpAndGoWithTheLastRelease) {
    CTGlobals globals;
    RecordingHooks hooks;
    globals.setPlatformHooks(&hooks);
    globals.prepareForPlayer();
    globals.prepareForPlayer();
    // Clipboard before the completion manager; the others after it.
    EXPECT_EQ((std::vector<std::string>{"+0", "+1a", "+2a", "+3a", "+4a", "+5a"}), hooks.log);
    globals.releaseForPlayer();
    EXPECT_EQ(6u, hooks.log.size());
    EXPECT_NE(globals.asyncManager, nullptr);
    EXPECT_EQ(1, globals.preparedPlayers());
    globals.releaseForPlayer();
    EXPECT_EQ((std::vector<std::string>{"+0", "+1a", "+2a", "+3a", "+4a", "+5a", "-2a", "-3a", "-4a", "-1a",
                                        "-0a", "-5"}),
              hooks.log);
    EXPECT_EQ(0, globals.preparedPlayers());
    // A release too many changes nothing.
    globals.releaseForPlayer();
    EXPECT_EQ(12u, hooks.log.size());
}

TEST_F(Globals, DomainListsTrustedPathsAndExtensionTables) {
    CTGlobals globals;
    globals.settings.fileUploadEnabledDomains.pushFront("Upload.Example");
    EXPECT_TRUE(isFileUploadDomainEnabled(&globals, "upload.example"));
    EXPECT_FALSE(isFileUploadDomainEnabled(&globals, "upload.example.evil"));
    EXPECT_FALSE(isFileUploadDomainEnabled(&globals, nullptr));
    EXPECT_FALSE(isFileDownloadDomainEnabled(&globals, "upload.example"));

    DomainList paths;
    paths.pushFront("/home/u/trusted");
    struct Case {
        const char* path;
        int32_t expected;
    } cases[] = {{"/home/u/trusted", 3},
                 {"/home/u/trusted/a.qvf", 3},
                 {"/home/u/trustedx", 0},
                 {"/home/u", 0},
                 {nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pathListMatch(0, c.path, paths), c.expected) << (c.path ? c.path : "null");

    globals.trustedPathPermission = 1;
    EXPECT_EQ(globals.markConsultedAndGetFlag(), 1);
    EXPECT_EQ(globals.trustedPathsLoaded, 1);

    HashTable* table = nullptr;
    TMutex* lock = nullptr;
    globals.createExtensionTables(&table, &lock);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->bucketCount(), 127);
    HashTable* again = nullptr;
    TMutex* lockAgain = nullptr;
    globals.createExtensionTables(&again, &lockAgain);
    EXPECT_EQ(again, nullptr);
    delete table;
    delete lock;
    HashTable* second = new HashTable(4);
    globals.setExtensionTable(second);
    HashTable other(4);
    globals.setExtensionTable(&other);
    EXPECT_EQ(globals.extensionTable(), second);
}

TEST_F(Globals, StartUpReadsTheConfigurationFolder) {
    writeFile(configDir() + "/hxs.cfg", "AVHardwareDisable=1\n");
    writeFile(configDir() + "/oem.cfg", "ScreenDPI=160\nVendorKey=1\n");
    CTGlobals globals;
    initPlatformSettings(&globals);
    EXPECT_EQ(platformGlobals(), &globals);
    EXPECT_EQ(globals.settings.avHardwareDisable, 1);
    EXPECT_EQ(globals.screenDpi, 160);
    ASSERT_NE(globals.virtualGlobals, nullptr);
    EXPECT_EQ(globals.virtualGlobals->screenResolution(), 160);
    EXPECT_STREQ(globals.settings.configFolder.utf8(), configDir().c_str());
    shutdownSettings(&globals);
    EXPECT_EQ(platformGlobals(), nullptr);
    EXPECT_EQ(globals.virtualGlobals, nullptr);
}

TEST(GlobalsMemory, TheListenerFlagsAnAbort) {
    CTGlobals globals;
    OOMListener listener(&globals);
    listener.memoryStatusChanged(HXgc::kMemNormal, HXgc::kMemSoftLimit);
    EXPECT_EQ(globals.outOfMemory.load(), 0);
    listener.memoryStatusChanged(HXgc::kMemSoftLimit, HXgc::kMemAbort);
    EXPECT_EQ(globals.outOfMemory.load(), 1);
}

// ---- Trace files and the leak report

class TraceFilesTest : public TempUserRoot {
protected:
    void SetUp() override {
        TempUserRoot::SetUp();
        HXgc::GCHeapConfig config;
        config.initialPages = 64;
        HXgc::GCHeap::init(config);
    }
    void TearDown() override {
        setTraceFileService(nullptr, 0);
        HXgc::GCHeap::destroy();
        TempUserRoot::TearDown();
    }
};

TEST_F(TraceFilesTest, CategoriesGoToTheirFilesInTheLogsFolder) {
    CTGlobals globals;
    globals.settings.enableFileLogging = 0x1FF;
    globals.prepareForPlayer();
    EXPECT_EQ(traceMask(), 0xFFu); // bit 8 never
    traceLog(2, "player %d started\n", 7);
    traceLog(2, "player %d stopped\n", 7);
    traceLog(0, "%s", "stats\n");
    traceLog(8, "never\n");
    traceLog(40, "never\n");
    EXPECT_EQ(readFile(logsDir() + "/playerlifeevents.txt"), "player 7 started\nplayer 7 stopped\n");
    EXPECT_EQ(readFile(logsDir() + "/playerstats.txt"), "stats\n");
    EXPECT_FALSE(exists(logsDir() + "/instaback.txt"));
    globals.releaseForPlayer();
    EXPECT_EQ(traceMask(), 0u);
    traceLog(2, "after\n");
    EXPECT_EQ(readFile(logsDir() + "/playerlifeevents.txt"), "player 7 started\nplayer 7 stopped\n");
}

TEST_F(TraceFilesTest, LongLinesAreCut) {
    CTFileManager files;
    setTraceFileService(&files, 1u << 5);
    std::string longText(5000, 'x');
    traceLog(5, "%s", longText.c_str());
    EXPECT_EQ(readFile(logsDir() + "/memorystats.txt").size(), 2047u);
}

TEST_F(TraceFilesTest, LeakReport) {
    FILE* file = std::tmpfile();
    ASSERT_TRUE(writeLeakReport(file, 0));
    std::rewind(file);
    char text[64] = {};
    std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_STREQ(text, "Leaked bytes: 0");

    CTGlobals globals;
    EXPECT_FALSE(globals.reportLeaks(123));
    EXPECT_FALSE(exists(logsDir() + "/leaks.txt"));
    globals.settings.enableLeakFile = 1;
    EXPECT_TRUE(globals.reportLeaks(4294967296ull));
    EXPECT_EQ(readFile(logsDir() + "/leaks.txt"), "Leaked bytes: 4294967296");
}

TEST(PrintToStderr, FormatsWithThePlayersFormatter) {
    CTGlobals globals;
    ::testing::internal::CaptureStderr();
    printToStderr(&globals, 0, "%s=%d\n", "count", 12);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "count=12\n");
}

// ---- Platform part of the globals

class CountingSource : public DefaultGeolocationSource {
public:
    CountingSource(VirtualGlobals* owner, int* deleted)
        : DefaultGeolocationSource(owner), deleted_(deleted) {}
    ~CountingSource() override { ++*deleted_; }

private:
    int* deleted_;
};

class PlatformGlobals : public VirtualGlobals {
public:
    PlatformGlobals(CTGlobals* g, int* deleted) : VirtualGlobals(g), deleted_(deleted) {}
    SensorEventSource* createGeolocationSource() override { return new CountingSource(this, deleted_); }

private:
    int* deleted_;
};

TEST(VirtualGlobalsTest, SourcesComeFromTheFactoryOrTheDefaultsWhenSupported) {
    CTGlobals globals;
    VirtualGlobals base(&globals);
    EXPECT_EQ(base.accelerometerSource(), nullptr);
    base.setCapabilities(true, false, false);
    SensorEventSource* accelerometer = base.accelerometerSource();
    ASSERT_NE(accelerometer, nullptr);
    EXPECT_EQ(base.accelerometerSource(), accelerometer);
    EXPECT_FALSE(accelerometer->isUnavailable());
    EXPECT_EQ(accelerometer->sampleCount(), 4);
    EXPECT_TRUE(std::isnan(accelerometer->sample()[0]) && std::isnan(accelerometer->sample()[3]));
    EXPECT_EQ(accelerometer->updateIntervalMs(), 86400000.0);
    struct Quiet : SensorClient {
        void sensorMutedChanged(bool) override {}
        double requestedIntervalMs() const override { return 100; }
    } a, b;
    accelerometer->addListener(&a);
    accelerometer->removeListener(&b);
    EXPECT_EQ(accelerometer->listenerCount(), 1);
    EXPECT_EQ(base.geolocationSource(), nullptr);
    // The last client's leaving hands the source back to its manager.
    accelerometer->removeListener(&a);
    EXPECT_NE(base.accelerometerSource(), nullptr) << "a new one on the next request";
    base.releaseSource(base.accelerometerSource());
    base.setCapabilities(false, false, false);
    EXPECT_EQ(base.accelerometerSource(), nullptr);
    EXPECT_NE(base.workerList(), nullptr);

    int deleted = 0;
    {
        PlatformGlobals platform(&globals, &deleted);
        SensorEventSource* geolocation = platform.geolocationSource();
        ASSERT_NE(geolocation, nullptr);
        EXPECT_TRUE(geolocation->isUnavailable()); // the flag is off
        EXPECT_EQ(geolocation->sampleCount(), 8);
        platform.releaseSource(geolocation);
        EXPECT_EQ(deleted, 1);
        platform.geolocationSource();
    }
    EXPECT_EQ(deleted, 2);
}

TEST(VirtualGlobalsTest, DeviceReadingsBecomeSamplesInTheInterfaceOrientation) {
    CTGlobals globals;
    VirtualGlobals base(&globals);
    DefaultAccelerometerSource motion(&base);
    // The components reversed, then (x, y) turned: 2 gives (-x, -y), 3
    // (-y, x), 4 (y, -x) of the reversed pair.
    const struct {
        int32_t orientation;
        double x, y;
    } turns[] = {{1, -1, -2}, {2, 1, 2}, {3, 2, -1}, {4, -2, 1}, {7, -1, -2}};
    for (const auto& t : turns) {
        motion.deliverDeviceReading(1.5, 1, 2, 3, t.orientation);
        EXPECT_EQ(motion.sample()[0], 1500);
        EXPECT_EQ(motion.sample()[1], t.x) << "orientation " << t.orientation;
        EXPECT_EQ(motion.sample()[2], t.y) << "orientation " << t.orientation;
        EXPECT_EQ(motion.sample()[3], -3);
    }

    DefaultGeolocationSource place(&base);
    place.deliverDeviceHeading(270);
    place.deliverDeviceLocation(2.25, true, 48.5, 2.25, 35, 10, 12, 1.5);
    EXPECT_EQ(std::vector<double>(place.sample(), place.sample() + 8),
              (std::vector<double>{2250, 48.5, 2.25, 35, 10, 12, 1.5, 270}));
    place.deliverDeviceLocation(3, false, 48.5, 2.25, 35, 10, 12, 1.5);
    EXPECT_EQ(place.sample()[1], 0);
    EXPECT_EQ(place.sample()[2], 0);
}

TEST(VirtualGlobalsTest, AttachedObjectsHearMutedChangesAndSetTheInterval) {
    struct Client : SensorClient {
        explicit Client(double ms) : ms(ms) {}
        void sensorMutedChanged(bool muted) override { heard.push_back(muted); }
        double requestedIntervalMs() const override { return ms; }
        void sensorSourceGone() override { gone++; }
        double ms;
        std::vector<bool> heard;
        int gone = 0;
    };
    CTGlobals globals;
    VirtualGlobals base(&globals);
    DefaultAccelerometerSource source(&base);
    Client slow(100), fast(40);
    source.addListener(&slow);
    source.addListener(&fast);
    source.addListener(&fast);
    EXPECT_EQ(source.listenerCount(), 2);
    EXPECT_EQ(source.updateIntervalMs(), 40);
    source.setMuted(true);
    source.setMuted(true);
    source.removeListener(&fast);
    EXPECT_EQ(source.updateIntervalMs(), 100);
    source.setMuted(false);
    EXPECT_EQ(slow.heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(fast.heard, (std::vector<bool>{true}));
    source.removeListener(&slow);
    EXPECT_EQ(source.updateIntervalMs(), SensorEventSource::kDefaultIntervalMs);

    // The list holds 128 at first and grows by half when full; a source
    // that goes first makes its clients forget it.
    std::vector<Client> many(129, Client(50));
    {
        DefaultAccelerometerSource crowded(&base);
        for (size_t i = 0; i < 128; i++) crowded.addListener(&many[i]);
        EXPECT_EQ(crowded.listenerCapacity(), 128u);
        crowded.addListener(&many[128]);
        EXPECT_EQ(crowded.listenerCapacity(), 192u);
        EXPECT_EQ(crowded.listenerCount(), 129);
    }
    EXPECT_EQ(many[0].gone + many[128].gone, 2);
    EXPECT_EQ(slow.gone, 0);
}

// ---- Program cache

class CountedProgram : public ShaderCacheHelper::CachedObject {
public:
    explicit CountedProgram(int* deleted) : deleted_(deleted) {}
    ~CountedProgram() override { ++*deleted_; }

private:
    int* deleted_;
};

class StopAfter : public ShaderCacheHelper::Functor {
public:
    explicit StopAfter(int n) : left(n) {}
    bool visit(uint64_t, ShaderCacheHelper::Value&) override {
        ++visited;
        return --left > 0;
    }
    int left, visited = 0;
};

TEST(ShaderCacheHelperTest, ResetDeletesProgramsClearOnlyFreesEntries) {
    int deleted = 0;
    const uint8_t data[] = {1, 2, 3};
    ShaderCacheHelper cache;
    EXPECT_EQ(cache.bucketCount(), 16u);
    for (uint64_t key = 0; key < 40; ++key)
        ASSERT_TRUE(cache.insert(key, new CountedProgram(&deleted), data, 3));
    EXPECT_EQ(cache.entryCount(), 40u);
    ASSERT_NE(cache.find(17), nullptr);
    EXPECT_EQ(cache.find(17)->data.size, 3u);
    StopAfter three(3);
    cache.walk(three);
    EXPECT_EQ(three.visited, 3);
    cache.reset();
    EXPECT_EQ(deleted, 40);
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_EQ(cache.bucketCount(), 16u);

    CountedProgram kept(&deleted);
    cache.insert(1, &kept, data, 3);
    cache.clear();
    EXPECT_EQ(deleted, 40);
    EXPECT_EQ(cache.bucketCount(), 0u);
    EXPECT_FALSE(cache.insert(2, nullptr, data, 3));
}

} // namespace
} // namespace player

namespace player {
namespace {

TEST(GlobalsThreadSlotsTest, TwoKeysMadeWithTheGlobalsAndDeletedWithThem) {
    auto globals = std::make_unique<CTGlobals>();
    const CTGlobals::ThreadLocalSlot& first = globals->threadSlot(0);
    const CTGlobals::ThreadLocalSlot& second = globals->threadSlot(1);
    ASSERT_TRUE(first.created && second.created);
    EXPECT_NE(first.key, second.key);
    int a = 1, b = 2;
    ASSERT_EQ(pthread_setspecific(first.key, &a), 0);
    ASSERT_EQ(pthread_setspecific(second.key, &b), 0);
    EXPECT_EQ(pthread_getspecific(first.key), &a);
    EXPECT_EQ(pthread_getspecific(second.key), &b);
    const pthread_key_t gone = first.key;
    globals.reset();
    // Deleted: the key can be made again and starts empty.
    pthread_key_t again;
    ASSERT_EQ(pthread_key_create(&again, nullptr), 0);
    if (again == gone) {
        EXPECT_EQ(pthread_getspecific(again), nullptr);
    }
    pthread_key_delete(again);
}

} // namespace
} // namespace player
