// Workers of one aggregate, each a thread with a collector and a core of its
// own over the builtin block, running script code on one shareable byte
// array: storage changes run while the other workers are stopped, and a
// worker blocked on a mutex, a condition or a channel does not hold them up.
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "shared_bytes.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/classes/Aggregate.h"
#include "vm/classes/ByteArrayChannelItem.h"
#include "vm/classes/ConditionObject.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/MostlyNonBlockingChannel.h"
#include "vm/classes/MutexObject.h"
#include "vm/classes/WorkerSafepointScope.h"

namespace qvmplus {
namespace {

// What a worker's body gets: its core and toplevel, and a call of a public
// function of the test's block.
struct WorkerWorld {
    BootCore* core;
    Toplevel* toplevel;
    Domain* domain;

    // Calls the block's function with int arguments after the first; the
    // answer as an int, or -1000 when it raised an error.
    int32_t call(const char* function, Atom first, std::initializer_list<int32_t> rest) {
        TryFrame frame(core);
        try {
            DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
            const Multiname m(core->internFromLatin1(function, int32_t(std::strlen(function))),
                              core->publicNamespace());
            ScriptEnv* script = DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m);
            if (!script) return -1001;
            const Atom f = toplevel->getPropertyByMultiname(script->global()->atom(), m,
                                                            toplevel->vtableOf(script->global()->atom()));
            Atom argv[4] = {script->global()->atom(), first};
            int32_t argc = 1;
            for (int32_t value : rest) argv[++argc] = core->intToAtom(value);
            return core->atomToInt32(QvmCore::atomToScriptObject(f)->call(argc, argv));
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            ScriptException* e = core->currentException;
            ADD_FAILURE() << function << " raised " << (e ? e->errorId() : 0) << " "
                          << BootTest::textOf(e ? core->atomToString(e->atom()) : nullptr);
            return -1000;
        }
    }
};

std::mutex& startLock() {
    static std::mutex lock;
    return lock;
}

// An isolate whose thread makes its world, binds its core, loads the block
// and runs the test's body.
class ScriptWorker : public Isolate {
public:
    using Isolate::Isolate;
    ScriptObject* workerObject(Toplevel*) override { return nullptr; }
    void doRun() override {
        {
            HXgc::HeapEnterFrame heapFrame;
            HXgc::GCConfig config;
            config.lowerLimitPages = 100000;
            auto* gc = new HXgc::GC(HXgc::GCHeap::instance(), config);
            {
                HXgc::GCAutoEnter enter(gc);
                auto* core = new BootCore(gc, 0);
                struct Held {
                    Toplevel* toplevel = nullptr;
                    Domain* domain = nullptr;
                } held;
                {
                    HXgc::GCRoot root(gc, &held, sizeof held);
                    bool loaded = false;
                    {
                        TryFrame frame(core);
                        try {
                            // Start-up sets process-wide hooks of compiled
                            // code: one worker at a time, before any runs
                            // script code of the case.
                            std::lock_guard<std::mutex> oneAtATime(startLock());
                            held.toplevel = BuiltinCore::start(core);
                            core->aotBlocks.push_back(&aot::shared_bytes::blockInfo);
                            held.domain = Domain::create(core, core->builtinDomain);
                            aggregate()->bindCore(this, core);
                            BuiltinCore::loadAndRun(core, held.toplevel, aot::shared_bytes::blockReference,
                                                    AotBlockReference::kSize, held.domain);
                            loaded = true;
                        } catch (const ScriptThrow&) {
                            frame.resumeAfterThrow();
                        }
                    }
                    if (loaded && body) {
                        WorkerWorld world{core, held.toplevel, held.domain};
                        body(world);
                    }
                    started = loaded;
                    aggregate()->unbindCore(this);
                }
                delete core;
            }
            delete gc;
        }
        aggregate()->isolateFinished(this);
    }

    std::function<void(WorkerWorld&)> body;
    std::atomic<bool> started{false};
};

Isolate* makeScriptWorker(int32_t descriptor, int32_t parent, Aggregate* aggregate) {
    return new ScriptWorker(descriptor, parent, aggregate);
}

// Polls for at most 60 s, so that a fault ends the case instead of hanging it.
bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs its work when the case's body ends, also after a failed assertion:
// the workers use the body's locals.
struct AtExit {
    std::function<void()> work;
    ~AtExit() { work(); }
};

class WorkerSafepointTest : public BootTest {
protected:
    void SetUp() override {
        BootTest::SetUp();
        primordial = aggregate->newIsolate(nullptr);
    }
    void TearDown() override {
        aggregate->requestAggregateExit();
        aggregate->waitForAggregateExit();
        aggregate.clear();
        BootTest::TearDown();
    }
    ScriptWorker* spawnWorker(std::function<void(WorkerWorld&)> body) {
        auto* worker = static_cast<ScriptWorker*>(aggregate->newIsolate(primordial));
        worker->body = std::move(body);
        EXPECT_TRUE(aggregate->spawnIsolateThread(worker));
        return worker;
    }
    // The workers are done when only the primordial isolate is left.
    bool workersDone() { return aggregate->activeIsolateCount() <= 1; }
    // Stops every worker and waits for their threads to leave their bodies.
    void stopWorkers() {
        aggregate->requestAggregateExit();
        EXPECT_TRUE(eventually([&] { return aggregate->activeIsolateCount() == 0; }));
    }

    FixedHeapRef<Aggregate> aggregate{new Aggregate(makeScriptWorker)};
    Isolate* primordial = nullptr;
};

// One worker grows, shrinks and clears the array, one swaps its length, two
// write and read it: every byte read is one a writer wrote (or a zero), and
// the run ends.
TEST_F(WorkerSafepointTest, StorageChangesOfASharedByteArrayStopTheOtherWorkers) {
    ByteArray bytes(toplevel());
    bytes.setShareable(true);
    bytes.setLength(64, true);
    constexpr int32_t kWorkers = 4;
    constexpr int32_t kRounds[kWorkers] = {20000, 20000, 3000, 3000};
    std::atomic<int32_t> ready{0};
    std::atomic<int32_t> odd[kWorkers];
    std::atomic<bool> registered[kWorkers];
    AtExit stop{[&] { stopWorkers(); }};
    for (int32_t role = 0; role < kWorkers; role++) {
        odd[role] = -1;
        registered[role] = false;
        spawnWorker([&, role](WorkerWorld& world) {
            ByteArrayChannelItem item(bytes.buffer(), true, false);
            const Atom shared = item.getAtom(world.toplevel);
            // All start together, so that the script runs overlap.
            ready.fetch_add(1);
            while (ready.load() < kWorkers) std::this_thread::yield();
            WorkerSafepointScope safepoints(world.core);
            registered[role] = safepoints.registered();
            odd[role] = world.call("work", shared, {role, kRounds[role]});
        });
    }
    ASSERT_TRUE(eventually([&] { return workersDone(); }));
    for (int32_t role = 0; role < kWorkers; role++) {
        EXPECT_TRUE(registered[role]) << role;
        EXPECT_EQ(odd[role].load(), 0) << "role " << role;
    }
    EXPECT_FALSE(aggregate->safepointCoordinator()->hasRequester());
}

// A registered worker blocked on a mutex, then on a condition, then on a
// channel's receive counts as stopped: another worker's storage change runs
// meanwhile, and the blocked one goes on once released.
TEST_F(WorkerSafepointTest, AWorkerBlockedOnAMutexConditionOrChannelLetsATaskRun) {
    ByteArray bytes(toplevel());
    bytes.setShareable(true);
    FixedHeapRef<MutexObject::State> mutex(new MutexObject::State);
    FixedHeapRef<ConditionObject::State> condition(new ConditionObject::State(mutex.get()));
    struct OwnedChannel : MostlyNonBlockingChannel {
        using MostlyNonBlockingChannel::MostlyNonBlockingChannel;
        void destroy() override { delete this; }
    };
    FixedHeapRef<MostlyNonBlockingChannel> channel(new OwnedChannel(gc));
    ASSERT_TRUE(mutex->lock(primordial));
    AtExit stop{[&] {
        channel->close();
        stopWorkers();
    }};

    std::atomic<HXgc::vmbase::SafepointParticipant*> blockedRecord{nullptr};
    std::atomic<int32_t> blockedPhase{0}; // the last phase the blocked worker got through
    std::atomic<bool> conditionSignalled{false};
    uintptr_t received = 0;
    ScriptWorker* blocked = spawnWorker([&](WorkerWorld& world) {
        WorkerSafepointScope safepoints(world.core);
        blockedRecord = HXgc::vmbase::SafepointParticipant::current();
        Isolate* self = Isolate::currentOf(world.core);
        if (!mutex->lock(self)) return;
        blockedPhase = 1;
        while (!conditionSignalled.load())
            if (condition->wait(-1, self) == ConditionObject::State::kInterrupted) return;
        mutex->unlock();
        blockedPhase = 2;
        if (channel->receive(received)) blockedPhase = 3;
    });

    std::atomic<int32_t> taskRuns{0};
    std::atomic<int32_t> wanted{0};
    std::atomic<int32_t> lengthSeen{0};
    spawnWorker([&](WorkerWorld& world) {
        ByteArrayChannelItem item(bytes.buffer(), true, false);
        const Atom shared = item.getAtom(world.toplevel);
        Isolate* self = Isolate::currentOf(world.core);
        for (int32_t run = 1; run <= 3; run++) {
            // Waits for its turn outside script code, unregistered.
            while (wanted.load() < run) {
                if (self->isInterrupted()) return;
                std::this_thread::yield();
            }
            WorkerSafepointScope safepoints(world.core);
            lengthSeen = world.call("resize", shared, {1000 * run});
            taskRuns = run;
        }
    });

    auto blockedNow = [&] {
        HXgc::vmbase::SafepointParticipant* record = blockedRecord.load();
        return record && record->stopped.load() == 1;
    };
    // Phase 1: blocked taking the mutex this thread holds.
    ASSERT_TRUE(eventually([&] { return mutex->monitor.hasWaiters() && blockedNow(); }));
    wanted = 1;
    ASSERT_TRUE(eventually([&] { return taskRuns.load() == 1; }));
    EXPECT_EQ(lengthSeen.load(), 1000);
    EXPECT_EQ(blockedPhase.load(), 0);
    ASSERT_TRUE(mutex->unlock());

    // Phase 2: waiting on the condition.
    ASSERT_TRUE(eventually([&] { return condition->monitor.hasWaiters() && blockedNow(); }));
    wanted = 2;
    ASSERT_TRUE(eventually([&] { return taskRuns.load() == 2; }));
    EXPECT_EQ(lengthSeen.load(), 2000);
    ASSERT_TRUE(mutex->lock(primordial));
    conditionSignalled = true;
    condition->monitor.notifyAll();
    ASSERT_TRUE(mutex->unlock());

    // Phase 3: asleep in the channel's receive.
    ASSERT_TRUE(eventually([&] { return blockedPhase.load() == 2 && blockedNow(); }));
    wanted = 3;
    ASSERT_TRUE(eventually([&] { return taskRuns.load() == 3; }));
    EXPECT_EQ(lengthSeen.load(), 3000);
    ASSERT_TRUE(channel->send(42));
    ASSERT_TRUE(eventually([&] { return workersDone(); }));
    EXPECT_EQ(blockedPhase.load(), 3);
    EXPECT_EQ(received, 42u);
    EXPECT_EQ(bytes.getLength(), 3000u);
    EXPECT_TRUE(blocked->started.load());
}

} // namespace
} // namespace qvmplus
