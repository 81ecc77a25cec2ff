#include "player/foundation/ASyncManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "AsyncTestSupport.h"
#include "FakeTime.h"
#include "FoundationTestSupport.h"
#include "host/foundation/VirtualClockHold.h"

namespace player {
namespace {

using testing::MessageLog;
using testing::ObjectLog;
using testing::TestMessage;
using testing::TestObject;
using testing::TestPlayer;

class ASyncTest : public testing::HeapFixture {
protected:
    testing::FakeTime time;
    testing::PumpRequests pumps;
    ASyncManager manager;
};

TEST_F(ASyncTest, IdsCountFromOneAndLookupsFollowCancellation) {
    TestPlayer player(manager);
    auto* first = new TestObject(manager, &player);
    auto* second = new TestObject(manager, nullptr);
    EXPECT_EQ(first->id(), 1);
    EXPECT_EQ(second->id(), 2);
    EXPECT_TRUE(first->hasPlayer());
    EXPECT_FALSE(second->hasPlayer());
    EXPECT_EQ(manager.findById(1), first);
    EXPECT_EQ(manager.findCancelledById(1), nullptr);
    first->cancel();
    EXPECT_EQ(manager.findById(1), nullptr);
    EXPECT_EQ(manager.findCancelledById(1), first);
    EXPECT_EQ(manager.findById(3), nullptr);
    second->cancel();
    manager.reap(nullptr);
    EXPECT_EQ(manager.findCancelledById(1), nullptr);
    EXPECT_EQ((new TestObject(manager, nullptr))->id(), 3); // never reused
}

TEST_F(ASyncTest, MessagesFromABackgroundThreadReachTheMainThreadOnlyWhileTheirSenderLives) {
    TestPlayer player(manager);
    auto* live = new TestObject(manager, &player);
    auto* goneLater = new TestObject(manager, &player);
    auto* cancelled = new TestObject(manager, &player);
    cancelled->cancel();
    MessageLog log;
    std::thread background([&] {
        live->postCompletion(new TestMessage(&log, 1));
        goneLater->postCompletion(new TestMessage(&log, 2));
        cancelled->postCompletion(new TestMessage(&log, 3)); // released at once
        live->postCompletion(new TestMessage(&log, 4));
    });
    background.join();
    EXPECT_EQ(log.released.load(), 1);
    EXPECT_EQ(pumps.count.load(), 1); // one wake-up for the first message only
    goneLater->cancel();              // after posting: dropped at delivery
    player.pumpMessages(1000);
    EXPECT_EQ(log.order, (std::vector<int>{1, 4}));
    EXPECT_EQ(log.released.load(), 4); // each exactly once
    EXPECT_FALSE(player.hasQueuedMessages());
    for (auto* object : {live, goneLater}) object->cancel();
    manager.reap(&player);
}

TEST_F(ASyncTest, OneWakeUpPerChangeFromEmptyToNonEmpty) {
    TestPlayer player(manager);
    auto* sender = new TestObject(manager, &player);
    MessageLog log;
    sender->postCompletion(new TestMessage(&log, 1));
    sender->postCompletion(new TestMessage(&log, 2));
    EXPECT_EQ(pumps.count.load(), 1);
    player.pumpMessages(1000);
    sender->postCompletion(new TestMessage(&log, 3));
    EXPECT_EQ(pumps.count.load(), 2);
    // Posted to another player explicitly.
    TestPlayer other(manager);
    sender->postCompletion(new TestMessage(&log, 4), &other);
    EXPECT_EQ(pumps.count.load(), 3);
    other.pumpMessages(1000);
    player.pumpMessages(1000);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 4, 3}));
    sender->cancel();
    manager.reap(nullptr);
}

// On the virtual clock what other threads post waits for the clock point,
// then goes by sender (the one made first first): the same deliveries
// whichever thread finished first and whatever pumps ran between.
TEST_F(ASyncTest, OnTheVirtualClockThreadsPostsWaitForTheClockPointAndGoBySender) {
    TestPlayer player(manager);
    player.setDeliveryBySender(true);
    auto* first = new TestObject(manager, &player);
    auto* second = new TestObject(manager, &player);
    auto* third = new TestObject(manager, &player);
    MessageLog log;
    auto onThread = [](const std::function<void()>& post) { std::thread(post).join(); };
    // The second sender's thread ends first, and a pump runs before the
    // first sender's thread posts.
    onThread([&] {
        second->postCompletion(new TestMessage(&log, 21));
        second->postCompletion(new TestMessage(&log, 22));
    });
    player.pumpMessages(1000);
    EXPECT_TRUE(log.order.empty()) << "delivered before the clock point";
    EXPECT_EQ(pumps.count.load(), 0);
    onThread([&] { first->postCompletion(new TestMessage(&log, 11)); });
    // The player's own thread posts: for a sender with nothing waiting at
    // once, and behind the first sender's waiting message for that one.
    third->postCompletion(new TestMessage(&log, 30));
    first->postCompletion(new TestMessage(&log, 12));
    EXPECT_EQ(pumps.count.load(), 1);
    player.pumpMessages(1000);
    EXPECT_EQ(log.order, (std::vector<int>{30}));
    hostfoundation::VirtualClockHold::waitWhileHeld();
    EXPECT_EQ(pumps.count.load(), 2) << "the clock point asks for a pump";
    // Posted after the point: for the next one.
    onThread([&] { first->postCompletion(new TestMessage(&log, 13)); });
    player.pumpMessages(1000);
    EXPECT_EQ(log.order, (std::vector<int>{30, 11, 12, 21, 22}));
    // Nothing of the first sender waits now: its own thread's post goes at once.
    hostfoundation::VirtualClockHold::waitWhileHeld();
    first->postCompletion(new TestMessage(&log, 14));
    player.pumpMessages(1000);
    EXPECT_EQ(log.order, (std::vector<int>{30, 11, 12, 21, 22, 13, 14}));
    // What waits when the player goes is released with it.
    onThread([&] { second->postCompletion(new TestMessage(&log, 23)); });
    EXPECT_TRUE(player.hasQueuedMessages());
    for (auto* object : {first, second, third}) object->cancel();
    manager.reap(&player);
}

TEST_F(ASyncTest, AMessageLeftBeforeTheClockPointIsReleasedWithThePlayer) {
    MessageLog log;
    {
        TestPlayer player(manager);
        player.setDeliveryBySender(true);
        auto* sender = new TestObject(manager, &player);
        std::thread([&] { sender->postCompletion(new TestMessage(&log, 1)); }).join();
        sender->cancel();
        manager.reap(&player);
    }
    EXPECT_EQ(log.released.load(), 1);
    EXPECT_EQ(log.delivered.load(), 0);
    // The player's listener went with it.
    hostfoundation::VirtualClockHold::waitWhileHeld();
    EXPECT_EQ(pumps.count.load(), 0);
}

TEST_F(ASyncTest, ThePumpStopsAtItsBudgetAndAsksForAnotherPump) {
    TestPlayer player(manager);
    auto* sender = new TestObject(manager, &player);
    MessageLog log;
    for (int i = 0; i < 6; ++i) sender->postCompletion(new TestMessage(&log, i, [&] { time.advanceMs(4); }));
    int before = pumps.count.load();
    player.pumpMessages(10); // 4, 8, 12 ms: the third delivery goes over
    EXPECT_EQ(log.delivered.load(), 3);
    EXPECT_EQ(pumps.count.load(), before + 1);
    EXPECT_TRUE(player.hasQueuedMessages());
    player.pumpMessages(100);
    EXPECT_EQ(log.delivered.load(), 6);
    // Out of budget with no asynchronous object left: no request.
    for (int i = 0; i < 3; ++i) sender->postCompletion(new TestMessage(&log, i, [&] { time.advanceMs(20); }));
    sender->cancel();
    manager.reap(&player);
    before = pumps.count.load();
    player.pumpMessages(10);
    EXPECT_EQ(pumps.count.load(), before);
    EXPECT_EQ(log.released.load(), 9);
}

TEST_F(ASyncTest, ANestedPumpReturnsAtOnceAndAPendingCloseEndsThePump) {
    TestPlayer player(manager);
    auto* sender = new TestObject(manager, &player);
    MessageLog log;
    int innerSaw = -1;
    sender->postCompletion(new TestMessage(&log, 1, [&] {
        player.pumpMessages(1000);
        innerSaw = log.delivered.load();
    }));
    sender->postCompletion(new TestMessage(&log, 2));
    player.pumpMessages(1000);
    EXPECT_EQ(innerSaw, 1); // the inner call delivered nothing
    EXPECT_EQ(log.delivered.load(), 2);

    sender->postCompletion(new TestMessage(&log, 3));
    sender->postCompletion(new TestMessage(&log, 4));
    player.closePending = true;
    player.pumpMessages(1000);
    EXPECT_EQ(player.closesCarriedOut, 1);
    EXPECT_EQ(log.delivered.load(), 2);
    EXPECT_EQ(log.released.load(), 3);
    player.closePending = false;
    player.pumpMessages(1000); // the pump works again
    EXPECT_EQ(log.delivered.load(), 3);
    sender->cancel();
    manager.reap(nullptr);
}

TEST_F(ASyncTest, ReapDeletesTheDisposableObjectsOfThePlayerAndTheOwnerless) {
    TestPlayer a(manager), b(manager);
    struct Case {
        ASyncPlayer* owner;
        bool cancelled;
        bool done;
        bool deletedByReapA;
    } cases[] = {
        {&a, true, true, true},        {&a, true, false, false},    {&a, false, true, false},
        {&b, true, true, false},       {nullptr, true, true, true}, {nullptr, false, true, false},
        {nullptr, true, false, false},
    };
    std::vector<ObjectLog> logs(std::size(cases));
    std::vector<TestObject*> objects;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* object = new TestObject(manager, cases[i].owner, &logs[i]);
        if (cases[i].cancelled) object->cancel();
        object->setDone(cases[i].done);
        objects.push_back(object);
    }
    manager.reap(&a);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(logs[i].deleted.load(), cases[i].deletedByReapA) << i;
    manager.reap(nullptr); // every disposable one, whoever owns it
    EXPECT_TRUE(logs[3].deleted.load());
    for (size_t i : {1, 2, 5, 6}) EXPECT_FALSE(logs[i].deleted.load()) << i;
    for (size_t i : {1, 2, 5, 6}) {
        objects[i]->cancel();
        objects[i]->setDone(true);
    }
    manager.reap(nullptr);
    for (size_t i : {1, 2, 5, 6}) EXPECT_TRUE(logs[i].deleted.load()) << i;
}

TEST_F(ASyncTest, AReapStopsTheStreamsOfKeptObjectsOfAClosingPlayer) {
    TestPlayer player(manager);
    testing::Stream stream;
    auto* object = new TestObject(manager, &player);
    object->stream_ = &stream;
    manager.reap(&player);
    EXPECT_TRUE(stream.stops.empty());
    player.contentError = true;
    manager.reap(nullptr);
    EXPECT_EQ(stream.stops, (std::vector<int32_t>{0}));
    object->cancel();
    manager.reap(nullptr);
}

TEST_F(ASyncTest, ClosingAPlayerWithNoWorkInFlightCancelsItsObjectsAndKeepsForeignMessages) {
    TestPlayer closing(manager), other(manager);
    ObjectLog mineLog, foreignLog;
    testing::Stream stream;
    testing::Consumer consumer;
    stream.attached = &consumer;
    auto* mine = new TestObject(manager, &closing, &mineLog);
    mine->stream_ = &stream;
    auto* foreign = new TestObject(manager, &other, &foreignLog);
    MessageLog log;
    mine->postCompletion(new TestMessage(&log, 1));
    foreign->postCompletion(new TestMessage(&log, 2), &closing);
    manager.cancelForPlayer(&closing);
    EXPECT_EQ(mineLog.closings.load(), 0); // it had no work in flight
    EXPECT_EQ(mineLog.cancels.load(), 1);
    EXPECT_EQ(consumer.aborts, 1);
    EXPECT_TRUE(mineLog.deleted.load()); // reaped at the end
    EXPECT_FALSE(foreignLog.deleted.load());
    EXPECT_EQ(log.released.load(), 1);
    closing.pumpMessages(1000);
    EXPECT_EQ(log.order, (std::vector<int>{2}));
    EXPECT_EQ(time.ms(), 0u);
    foreign->cancel();
    manager.reap(nullptr);
}

TEST_F(ASyncTest, ClosingAPlayerWaitsForWorkInFlightWhoseLatePostsGoNowhere) {
    TestPlayer player(manager);
    ObjectLog busyLog, idleLog;
    auto* busy = new TestObject(manager, &player, &busyLog);
    new TestObject(manager, &player, &idleLog); // done: waited for by nobody
    busy->setDone(false);
    MessageLog log;
    std::atomic<bool> closingSeen{false};
    busy->closing = [&] { closingSeen = true; };
    // The work ends 300 ms of player clock into the wait, and reports; the
    // manager's polls stop there until it has.
    time.holdSleepsAtMs(300);
    std::thread work([&] {
        while (!closingSeen.load() || time.ms() < 300) std::this_thread::yield();
        busy->postCompletion(new TestMessage(&log, 1));
        busy->setDone(true);
        time.releaseSleeps();
    });
    manager.cancelForPlayer(&player);
    work.join();
    EXPECT_GE(time.ms(), 300u); // not one poll and out
    EXPECT_LT(time.ms(), 60000u);
    EXPECT_EQ(busyLog.closings.load(), 1);
    EXPECT_EQ(idleLog.closings.load(), 0);
    EXPECT_GE(busyLog.closeWaits.load(), 1);
    EXPECT_EQ(busyLog.cancels.load(), 1);
    EXPECT_EQ(log.released.load(), 1);
    EXPECT_EQ(log.delivered.load(), 0);
    EXPECT_FALSE(player.hasQueuedMessages());
    EXPECT_TRUE(busyLog.deleted.load());
    EXPECT_TRUE(idleLog.deleted.load());
}

// A player on a clock that does not move during shutdown (a virtual one):
// the minute is counted by the polls instead.
class StillPlayer : public TestPlayer {
public:
    using TestPlayer::TestPlayer;
    uint64_t clockMs() const override { return 5000; }
};

TEST_F(ASyncTest, ClosingAPlayerGivesUpAfterAMinuteAndLeavesTheWorkToTheReaper) {
    TestPlayer moving(manager);
    StillPlayer still(manager);
    for (TestPlayer* player : {&moving, static_cast<TestPlayer*>(&still)}) {
        const uint64_t start = time.ms();
        ObjectLog log;
        auto* stuck = new TestObject(manager, player, &log);
        stuck->setDone(false);
        manager.cancelForPlayer(player);
        EXPECT_GE(time.ms() - start, 60000u);
        EXPECT_LT(time.ms() - start, 60100u);
        EXPECT_FALSE(log.deleted.load());
        EXPECT_EQ(manager.findCancelledById(stuck->id()), stuck);
        EXPECT_EQ(stuck->player(), nullptr);
        MessageLog messages;
        stuck->postCompletion(new TestMessage(&messages, 1)); // cancelled: released
        EXPECT_EQ(messages.released.load(), 1);
        stuck->setDone(true);
        manager.reap(nullptr);
        EXPECT_TRUE(log.deleted.load());
    }
}

TEST_F(ASyncTest, PostingWithNoPlayerReleasesTheMessage) {
    auto* ownerless = new TestObject(manager, nullptr);
    MessageLog log;
    ownerless->postCompletion(new TestMessage(&log, 1));
    EXPECT_EQ(log.released.load(), 1);
    EXPECT_EQ(pumps.count.load(), 0);
    ownerless->cancel();
    manager.reap(nullptr);
}

TEST_F(ASyncTest, UnloadingAContentFileAbortsItsStreamsAndWithModeOneClosesItsSockets) {
    TestPlayer player(manager);
    auto* file = reinterpret_cast<ScriptPlayer*>(uintptr_t(0x1000));
    auto* otherFile = reinterpret_cast<ScriptPlayer*>(uintptr_t(0x2000));
    testing::Consumer loading, elsewhere;
    loading.file = file;
    elsewhere.file = otherFile;
    testing::Stream loadingStream, otherStream;
    loadingStream.attached = &loading;
    otherStream.attached = &elsewhere;
    testing::Socket socket;
    auto* a = new TestObject(manager, &player);
    a->stream_ = &loadingStream;
    auto* b = new TestObject(manager, &player);
    b->stream_ = &otherStream;
    auto* c = new TestObject(manager, &player);
    c->socket_ = &socket;
    c->setContentFile(file);
    EXPECT_EQ(c->contentFile(), file);

    manager.cancelForMovie(file, 0);
    EXPECT_EQ(loading.aborts, 1);
    EXPECT_EQ(elsewhere.aborts, 0);
    EXPECT_TRUE(socket.states.empty());
    manager.cancelForMovie(file, 1);
    EXPECT_EQ(loading.aborts, 2);
    EXPECT_EQ(socket.states, (std::vector<int32_t>{0}));

    elsewhere.finished = true;
    manager.stopStreams(&player);
    EXPECT_EQ(loading.aborts, 3);
    EXPECT_EQ(elsewhere.aborts, 0);
    // The stream kept out of the stop goes on; an unfinished other one stops.
    elsewhere.finished = false;
    manager.stopStreams(&player, a);
    EXPECT_EQ(loading.aborts, 3);
    EXPECT_EQ(elsewhere.aborts, 1);

    const int32_t id = a->id();
    manager.cancelAll();
    for (auto* object : {a, b, c}) EXPECT_TRUE(object->isCancelled());
    EXPECT_EQ(manager.findCancelledById(id), a);
    manager.reap(nullptr);
    EXPECT_EQ(manager.findCancelledById(id), nullptr);
}

} // namespace
} // namespace player
