// Microphone instances of players: the consumer lists and weak cells,
// delivery with clones to streams and loopback targets (the latter on the
// main thread through completion messages), capture following the
// consumers of several players, sample data and activity, and rescans
// while devices are in use.
#include "player/media/MicrophoneInstance.h"

#include "gc/GCHeap.h"
#include "host/foundation/HostClock.h"
#include "player/foundation/ASyncManager.h"
#include "player/foundation/ASyncPlayer.h"
#include "player/media/MicrophoneList.h"
#include "player/media/MicrophoneManager.h"
#include "player/media/ObjectWeakCell.h"
#include "player/media/PlatformMicrophone.h"
#include "player/media/StreamMessage.h"
#include "player/media/StreamSoundFormat.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player {
namespace {

// An input that hands out a loud block on every read while `loud` is set,
// silence otherwise, moving the virtual clock on by its duration.
class SteadyInput : public PlatformMicrophone {
public:
    SteadyInput(CoreMicrophone* owner, std::atomic<bool>* loud, std::atomic<int>* reads)
        : PlatformMicrophone(owner), loud_(loud), reads_(reads) {}
    int read(void* dest, bool* gotData) override {
        bool stop = owner_->stopRequested();
        auto* s = static_cast<int16_t*>(dest);
        const int n = blockBytes_ / 2;
        for (int i = 0; i < n; ++i) s[i] = loud_->load() ? int16_t(9000 * std::sin(i * 0.3)) : 0;
        hostfoundation::HostClock::advanceBy(
            double(n) / CoreMicrophone::sampleRateOf(owner_->format().code, owner_->rate()));
        ++*reads_;
        *gotData = true;
        usleep(200);
        return stop ? 0 : 1;
    }
    int open(int blockBytes) override {
        blockBytes_ = blockBytes;
        return 1;
    }
    void close() override {}
    int maxLevel() override { return 16384; }

private:
    int blockBytes_ = 0;
    std::atomic<bool>* loud_;
    std::atomic<int>* reads_;
};

class SteadyManager : public MicrophoneManager {
public:
    int defaultIndex() override { return 0; }
    std::string name(int index) override { return names.at(size_t(index)); }
    int count() override { return int(names.size()); }
    PlatformMicrophone* createInput(CoreMicrophone* device) override {
        return new SteadyInput(device, &loud, &reads);
    }
    std::vector<std::string> names{"iOSMicrophone"};
    std::atomic<bool> loud{true};
    std::atomic<int> reads{0};
};

class TestHost : public MicrophoneHost {
public:
    explicit TestHost(ASyncManager& manager) : player(manager), manager_(manager) {}
    ASyncManager& microphoneAsyncManager() override { return manager_; }
    ASyncPlayer* microphoneAsyncPlayer() override { return &player; }
    bool microphoneMuted(const MicrophoneInstance&) override { return muted; }
    bool hasMicrophoneScriptObject(const MicrophoneInstance&) override { return scriptObject; }
    bool hasSampleDataListener(const MicrophoneInstance&) override { return listener; }
    void dispatchActivity(MicrophoneInstance&, bool activating) override { activity.push_back(activating); }
    void dispatchSampleData(MicrophoneInstance&, int position, const std::vector<float>& data) override {
        sampleEvents.push_back({position, int(data.size())});
    }
    bool mayAccessMicrophone(const MicrophoneInstance&) override { return access; }

    ASyncPlayer player;
    // Read on the capture thread too.
    std::atomic<bool> muted{false}, scriptObject{false}, listener{false}, access{true};
    std::vector<bool> activity;
    std::vector<std::pair<int, int>> sampleEvents;

private:
    ASyncManager& manager_;
};

class CountingStream : public MicrophoneStream {
public:
    explicit CountingStream(uint32_t id, bool publishing = true) : id_(id), publishing_(publishing) {}
    ~CountingStream() override {
        for (StreamMessage* m : got) StreamMessage::destroy(m);
    }
    bool isPublishing() override { return publishing_; }
    uint32_t streamId() override { return id_; }
    void sendAudio(StreamMessage* message, int32_t time) override {
        std::lock_guard<std::mutex> hold(lock);
        got.push_back(message);
        times.push_back(time);
    }
    size_t size() {
        std::lock_guard<std::mutex> hold(lock);
        return got.size();
    }
    std::mutex lock;
    std::vector<StreamMessage*> got;
    std::vector<int32_t> times;
    void* backPointer = nullptr;

private:
    uint32_t id_;
    bool publishing_;
};

class Timeline : public LoopbackTarget {
public:
    ~Timeline() override {
        ObjectWeakCell::detach(this);
        for (StreamMessage* m : played) StreamMessage::destroy(m);
    }
    ObjectWeakCell** weakCellSlot() override { return &cell; }
    void playLoopback(StreamMessage* message) override {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        played.push_back(message);
    }
    void dropLoopbackPlayer() override { ++dropped; }
    ObjectWeakCell* cell = nullptr;
    std::vector<StreamMessage*> played;
    int dropped = 0;
    void* backPointer = nullptr;
    std::thread::id mainThread = std::this_thread::get_id();
};

template <class Condition>
bool eventually(Condition condition) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        usleep(200);
    }
    return true;
}

class MicrophoneInstanceTest : public ::testing::Test {
public:
    void SetUp() override {
        HXgc::GCHeapConfig config;
        config.initialPages = 64;
        HXgc::GCHeap::init(config);
        hostfoundation::HostClock::useVirtual();
    }
    void TearDown() override {
        async.cancelAll();
        async.reap(nullptr);
        hostfoundation::HostClock::useReal();
        HXgc::GCHeap::destroy();
    }
    ASyncManager async;
    SteadyManager manager;
};

TEST_F(MicrophoneInstanceTest, ConsumerListsKeepOneNodeAndClearBackSlots) {
    TargetList targets;
    Timeline a, b;
    void* slotA = &targets;
    targets.add(&a, &slotA);
    targets.add(&a, &slotA);
    EXPECT_EQ(targets.count(), 1);
    ASSERT_NE(a.cell, nullptr);
    EXPECT_EQ(a.cell->refcount(), 2); // the timeline's and the node's
    targets.remove(&b);               // not listed: nothing
    EXPECT_EQ(targets.count(), 1);
    EXPECT_EQ(slotA, &targets);
    const uint32_t first = targets.head()->serial;
    EXPECT_TRUE(targets.holds(a.cell, first));
    targets.remove(&a);
    EXPECT_EQ(slotA, nullptr);
    EXPECT_EQ(a.cell->refcount(), 1);
    EXPECT_FALSE(targets.holds(a.cell, first));
    // Listed again, it is a new attachment: what was meant for the first
    // is not taken for the second.
    targets.add(&a, nullptr);
    EXPECT_FALSE(targets.holds(a.cell, first));
    EXPECT_TRUE(targets.holds(a.cell, targets.head()->serial));
    targets.remove(&a);
    // A target that died: its node answers null and no longer counts, and
    // its back slot, a word of the dead target, is never written.
    Timeline gone;
    gone.backPointer = &targets;
    targets.add(&gone, &gone.backPointer);
    ObjectWeakCell::detach(&gone);
    ASSERT_NE(targets.head(), nullptr);
    EXPECT_EQ(targets.head()->object(), nullptr);
    EXPECT_EQ(targets.count(), 0);
    targets.clear();
    EXPECT_EQ(gone.backPointer, &targets);
    EXPECT_EQ(targets.head(), nullptr);
    // Adding or removing another target drops the dead node the same way.
    for (bool adding : {true, false}) {
        Timeline dead, other;
        dead.backPointer = &targets;
        targets.add(&dead, &dead.backPointer);
        ObjectWeakCell::detach(&dead);
        if (adding) {
            targets.add(&other, nullptr);
            ASSERT_NE(targets.head(), nullptr);
            EXPECT_EQ(targets.head()->next, nullptr) << "adding";
            EXPECT_EQ(targets.count(), 1);
        } else {
            targets.remove(&other);
            EXPECT_EQ(targets.head(), nullptr) << "removing";
        }
        EXPECT_EQ(dead.backPointer, &targets);
        targets.clear();
    }

    StreamList streams;
    CountingStream s1(1), s2(2);
    void* back1 = &streams;
    void* back2 = &streams;
    StreamNode* n = streams.add(&s1, &back1);
    EXPECT_EQ(streams.add(&s1, &back1), n);
    streams.add(&s2, &back2);
    EXPECT_EQ(streams.count(), 2);
    EXPECT_EQ(streams.head()->stream, &s2);
    streams.remove(&s1);
    EXPECT_EQ(back1, nullptr);
    EXPECT_EQ(back2, &streams);
    streams.clear();
    EXPECT_EQ(back2, nullptr);
}

TEST_F(MicrophoneInstanceTest, TwoStreamsAndATargetGetTwoClonesAndTheMessage) {
    TestHost host(async);
    host.scriptObject = true;
    MicrophoneList list(&host, &manager);
    MicrophoneInstance* mic = list.get(0);
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(list.get(0), mic);
    mic->device()->setSilenceLevel(0, -1);
    mic->setTransform(SoundXform{80, 100, 0, 0, 60});
    CountingStream s1(7), s2(9), idle(11, false);
    Timeline t;
    mic->addStream(&s1, &s1.backPointer);
    EXPECT_TRUE(mic->device()->isCapturing());
    mic->addStream(&s2, &s2.backPointer);
    mic->addStream(&idle, &idle.backPointer);
    mic->addTarget(&t, &t.backPointer);
    EXPECT_EQ(mic->consumerCount(), 2 + 1);
    // Blocks read before the target came went to the streams only, so wait
    // for some read after it (a slow main thread can see the streams fill
    // before it adds the target).
    const size_t beforeTarget = s2.size();
    ASSERT_TRUE(eventually([&] { return s1.size() >= 3 && s2.size() >= beforeTarget + 3; }));
    // The loopback messages arrive on the main thread.
    EXPECT_TRUE(t.played.empty());
    host.player.pumpMessages(1000);
    ASSERT_FALSE(t.played.empty());
    // More are on their way when the target goes: they are dropped, and
    // the stream-sound player it dropped is not made again.
    const size_t sent = s1.size();
    ASSERT_TRUE(eventually([&] { return s1.size() > sent + 2; }));
    const size_t played = t.played.size();
    mic->removeStream(&s1);
    mic->removeStream(&s2);
    mic->removeStream(&idle);
    mic->removeTarget(&t);
    EXPECT_FALSE(mic->device()->isCapturing());
    EXPECT_EQ(t.dropped, 1);
    EXPECT_EQ(idle.size(), 0u);
    host.player.pumpMessages(1000);
    EXPECT_EQ(t.played.size(), played);
    // The same packet went to each, matched by its time.
    auto byTime = [](const std::vector<StreamMessage*>& got, uint32_t time) -> StreamMessage* {
        for (StreamMessage* m : got)
            if (m->timestamp() == time) return m;
        return nullptr;
    };
    for (StreamMessage* c : t.played) {
        StreamMessage* a = byTime(s1.got, c->timestamp());
        StreamMessage* b = byTime(s2.got, c->timestamp());
        ASSERT_TRUE(a && b) << c->timestamp();
        EXPECT_NE(a, b);
        EXPECT_NE(b, c);
        EXPECT_EQ(a->streamId(), 7u);
        EXPECT_EQ(b->streamId(), 9u);
        EXPECT_EQ(a->type(), StreamMessage::kAudio);
        // Published messages hold the packet only.
        EXPECT_EQ(a->payloadLength(), 65u);
        EXPECT_EQ(std::memcmp(a->payload(), b->payload(), 65), 0);
        // The loopback one carries the transform, which the stream-sound
        // player takes off.
        EXPECT_EQ(c->streamId(), StreamMessage::kTransformStreamId);
        EXPECT_EQ(c->payloadLength(), 65u + 3 + 20);
        SoundXform x;
        ASSERT_TRUE(streamsound::takeTransformTrailer(*c, &x));
        EXPECT_EQ(x, (SoundXform{80, 100, 0, 0, 60}));
    }
    for (size_t k = 0; k < s1.got.size(); ++k) EXPECT_EQ(s1.times[k], int32_t(s1.got[k]->timestamp()));
}

TEST_F(MicrophoneInstanceTest, TwoPlayersShareADeviceAndCaptureStopsWithTheLastConsumer) {
    TestHost h1(async), h2(async);
    MicrophoneList p1(&h1, &manager), p2(&h2, &manager);
    MicrophoneInstance* a = p1.get(-1);
    MicrophoneInstance* b = p2.get(0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->isDefault());
    EXPECT_EQ(a->device(), b->device());
    // The default instance is not the one for index 0.
    EXPECT_NE(p1.get(0), a);
    EXPECT_EQ(p1.get(1), nullptr);
    CoreMicrophone* device = a->device();
    CountingStream sa(1), sb(2);
    a->addStream(&sa, nullptr);
    b->addStream(&sb, nullptr);
    ASSERT_TRUE(device->isCapturing());
    ASSERT_TRUE(eventually([&] { return sa.size() > 0 && sb.size() > 0; }));
    a->removeStream(&sa);
    EXPECT_TRUE(device->isCapturing());
    // The other player's list goes: its instance no longer counts.
    p2.clear();
    EXPECT_FALSE(device->isCapturing());
    // Muted instances count nothing.
    h1.muted = true;
    a->addStream(&sa, nullptr);
    EXPECT_EQ(a->consumerCount(), 0);
    EXPECT_FALSE(device->isCapturing());
    h1.muted = false;
    a->removeStream(&sa);
    // A rescan keeps the device and its settings for both lists.
    device->setGain(75);
    MicrophoneInstance* again = p2.get(0);
    p1.rescan();
    EXPECT_EQ(again->device(), device);
    EXPECT_EQ(device->gain(), 75);
    EXPECT_EQ(p1.names(), (std::vector<std::string>{"iOSMicrophone"}));
    // Unplugged while in use: kept at index -1.
    manager.names = {};
    p1.rescan();
    EXPECT_EQ(device->index(), -1);
    EXPECT_EQ(p1.count(), 0);
    EXPECT_EQ(manager.devices().find(-1), device);
}

TEST_F(MicrophoneInstanceTest, AMutedInstanceLeavingKeepsAnotherPlayersCapture) {
    TestHost muted(async), other(async);
    MicrophoneList p1(&muted, &manager), p2(&other, &manager);
    MicrophoneInstance* a = p1.get(0);
    MicrophoneInstance* b = p2.get(0);
    CoreMicrophone* device = a->device();
    CountingStream sa(1), sb(2);
    Timeline ta;
    muted.muted = true;
    a->addStream(&sa, nullptr);
    a->addTarget(&ta, nullptr);
    b->addStream(&sb, nullptr);
    ASSERT_TRUE(device->isCapturing());
    // The muted instance counted nothing: its removals leave the one
    // consumer of the other player capturing.
    a->removeStream(&sa);
    EXPECT_TRUE(device->isCapturing());
    a->removeTarget(&ta);
    EXPECT_TRUE(device->isCapturing());
    EXPECT_EQ(ta.dropped, 1);
    // The last consumer's removal still stops it.
    b->removeStream(&sb);
    EXPECT_FALSE(device->isCapturing());
}

TEST_F(MicrophoneInstanceTest, ActivityAndSampleDataEventsOnTheTick) {
    TestHost host(async);
    MicrophoneList list(&host, &manager);
    MicrophoneInstance* mic = list.get(0);
    mic->device()->setSilenceLevel(10, 100);
    host.listener = true;
    mic->device()->updateCapture(false);
    ASSERT_TRUE(mic->device()->isCapturing());
    ASSERT_TRUE(
        eventually([&] { return mic->activityPending() && mic->device()->sampleDataTotal() >= 512; }));
    list.tick();
    ASSERT_EQ(host.activity.size(), 1u);
    EXPECT_TRUE(host.activity[0]);
    ASSERT_FALSE(host.sampleEvents.empty());
    EXPECT_EQ(host.sampleEvents[0].first, 0);
    int seen = host.sampleEvents[0].first + host.sampleEvents[0].second;
    // Silent: no samples stored, but the position keeps counting.
    manager.loud = false;
    ASSERT_TRUE(eventually([&] { return mic->device()->silent(); }));
    int reads = manager.reads.load();
    ASSERT_TRUE(eventually([&] { return manager.reads.load() > reads + 4; }));
    list.tick();
    EXPECT_EQ(host.activity.back(), false);
    manager.loud = true;
    ASSERT_TRUE(eventually([&] { return !mic->device()->silent(); }));
    reads = manager.reads.load();
    ASSERT_TRUE(eventually([&] { return manager.reads.load() > reads + 2; }));
    host.sampleEvents.clear();
    list.tick();
    ASSERT_FALSE(host.sampleEvents.empty());
    EXPECT_GT(host.sampleEvents[0].first, seen + 4 * 256);
    // Muted: the activity event waits.
    host.muted = true;
    mic->flagActivity();
    list.tick();
    EXPECT_TRUE(mic->activityPending());
    host.muted = false;
    host.listener = false;
    mic->device()->updateCapture(false);
    EXPECT_FALSE(mic->device()->isCapturing());
}

TEST_F(MicrophoneInstanceTest, LegacyPropertiesReadTheDeviceAndThePrivacyAnswer) {
    TestHost host(async);
    MicrophoneList list(&host, &manager);
    MicrophoneInstance* mic = list.get(0);
    mic->device()->setUseEchoSuppression(true, true);
    mic->device()->setGain(30);
    const std::string name = list.nameOf(0);
    using P = MicrophoneProperty;
    struct Case {
        int number;
        P::Kind kind;
        double number_;
        const char* text;
    };
    const Case cases[] = {
        {MicrophoneInstance::kIndex, P::kNumber, 0, ""},
        {MicrophoneInstance::kActivityLevel, P::kNumber, -1, ""}, // not capturing
        {MicrophoneInstance::kName, P::kString, 0, "iOSMicrophone"},
        {MicrophoneInstance::kSilenceLevel, P::kNumber, 10, ""},
        {MicrophoneInstance::kSilenceTimeout, P::kNumber, 2000, ""},
        {MicrophoneInstance::kRate, P::kNumber, 8, ""},
        {MicrophoneInstance::kGain, P::kNumber, 30, ""},
        {MicrophoneInstance::kUseEchoSuppression, P::kNumber, 1, ""},
        {MicrophoneInstance::kCodec, P::kString, 0, "nellymoser"},
        {MicrophoneInstance::kFramesPerPacket, P::kNumber, 2, ""},
        {MicrophoneInstance::kEncodeQuality, P::kNumber, 6, ""},
    };
    for (const Case& c : cases) {
        P p = mic->legacyProperty(c.number, 10, name);
        EXPECT_EQ(p.kind, c.kind) << c.number;
        if (c.kind == P::kNumber) {
            EXPECT_EQ(p.number, c.number_) << c.number;
        }
        if (c.kind == P::kString) {
            EXPECT_EQ(p.text, c.text) << c.number;
        }
    }
    P muted = mic->legacyProperty(MicrophoneInstance::kMuted, 10, name);
    EXPECT_EQ(muted.kind, P::kBoolean);
    EXPECT_FALSE(muted.flag);
    host.muted = true;
    EXPECT_TRUE(mic->legacyProperty(MicrophoneInstance::kMuted, 10, name).flag);
    host.muted = false;
    // Content of version 9 has no codec, frames per packet or quality.
    for (int n : {MicrophoneInstance::kCodec, MicrophoneInstance::kFramesPerPacket,
                  MicrophoneInstance::kEncodeQuality})
        EXPECT_EQ(mic->legacyProperty(n, 9, name).kind, P::kAbsent) << n;
    EXPECT_EQ(mic->legacyProperty(MicrophoneInstance::kCodec, 0, name).kind, P::kString);
    // While capturing, the activity level of the device; muted, -1.
    mic->device()->setSilenceLevel(0, -1);
    CountingStream s(1);
    mic->addStream(&s, nullptr);
    ASSERT_TRUE(eventually([&] { return s.size() > 0; }));
    P level = mic->legacyProperty(MicrophoneInstance::kActivityLevel, 10, name);
    EXPECT_GE(level.number, 0);
    EXPECT_LE(level.number, 100);
    host.muted = true;
    EXPECT_EQ(mic->legacyProperty(MicrophoneInstance::kActivityLevel, 10, name).number, -1);
    host.muted = false;
    mic->removeStream(&s);
}

TEST_F(MicrophoneInstanceTest, ADeadTargetIsSkippedAndItsPendingMessagesDropped) {
    TestHost host(async);
    MicrophoneList list(&host, &manager);
    MicrophoneInstance* mic = list.get(0);
    mic->device()->setSilenceLevel(0, -1);
    CountingStream keep(3);
    mic->addStream(&keep, nullptr);
    auto* t = new Timeline;
    mic->addTarget(t, &t->backPointer);
    EXPECT_EQ(mic->consumerCount(), 1 + 1);
    ASSERT_TRUE(eventually([&] { return keep.size() >= 2; }));
    // The timeline dies on the main thread with messages on their way.
    delete t;
    host.player.pumpMessages(1000);
    size_t before = keep.size();
    ASSERT_TRUE(eventually([&] { return keep.size() > before + 2; }));
    // Only the stream counts now; clearing the list with the instance does
    // not write into the dead timeline.
    EXPECT_EQ(mic->consumerCount(), 1);
    list.clear();
}

// Open, close and rescan from the main thread while the capture thread
// delivers: run under ThreadSanitizer by the tsan preset.
TEST_F(MicrophoneInstanceTest, OpenCloseAndRescanWhileCapturing) {
    TestHost host(async);
    MicrophoneList list(&host, &manager);
    CountingStream s(5);
    for (int round = 0; round < 20; ++round) {
        MicrophoneInstance* mic = list.get(0);
        mic->device()->setSilenceLevel(0, -1);
        mic->addStream(&s, nullptr);
        Timeline t;
        mic->addTarget(&t, nullptr);
        mic->device()->setCodec(round % 2 ? "speex" : "pcmu");
        mic->device()->setGain(20 + round);
        list.rescan();
        usleep(1000);
        host.player.pumpMessages(1000);
        mic->removeTarget(&t);
        host.player.pumpMessages(1000);
        list.clear();
    }
    EXPECT_GT(s.size(), 0u);
}

} // namespace
} // namespace player
