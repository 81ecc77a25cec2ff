// The worker natives over isolates a test makes: the checks of a worker's
// start in their order, the state a channel reads from its VM channel, and
// the player's answers to the VM's worker hooks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "api/system/WorkerClasses.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/LocalFileTest.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/classes/Aggregate.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/MostlyNonBlockingChannel.h"
#include "vm/classes/MutexObject.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// An isolate whose thread ends at once.
class QuietIsolate : public qvmplus::Isolate {
public:
    using Isolate::Isolate;
    qvmplus::ScriptObject* workerObject(qvmplus::Toplevel*) override { return nullptr; }
    void doRun() override { aggregate()->isolateFinished(this); }
};

// The VM leaves a channel's disposal to whoever made it.
struct OwnedChannel : qvmplus::MostlyNonBlockingChannel {
    using MostlyNonBlockingChannel::MostlyNonBlockingChannel;
    void destroy() override { delete this; }
};

qvmplus::Isolate* makeQuietIsolate(int32_t descriptor, int32_t parent, qvmplus::Aggregate* aggregate) {
    return new QuietIsolate(descriptor, parent, aggregate);
}

class WorkerNativesTest : public LocalFileTest {
protected:
    static std::string text(qvmplus::String* s) {
        return s ? std::string(qvmplus::UTF8StringCopy(s).c_str()) : std::string("null");
    }
    // The error id a call of the object's method raises (0: none).
    static int32_t errorOfCall(PlayerQvmCore* core, qvmplus::Toplevel* t, qvmplus::ScriptObject* o,
                               const char* method) {
        qvmplus::TryFrame frame(core);
        try {
            auto* f = qvmplus::QvmCore::atomToScriptObject(field(t, o, method));
            Atom argv[1] = {o->atom()};
            f->call(0, argv);
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            qvmplus::ScriptObject* e = qvmplus::QvmCore::atomToScriptObject(thrown.exception->atom());
            return e ? qvmplus::atomGetInt(field(t, e, "errorID")) : -1;
        }
        return 0;
    }
};

TEST_F(WorkerNativesTest, StartChecksStateThenParentThenFailure) {
    run([&](PlayerQvmCore* core, qvmplus::Toplevel* t) {
        qvmplus::FixedHeapRef<qvmplus::Aggregate> aggregate(new qvmplus::Aggregate(makeQuietIsolate));
        qvmplus::Isolate* parent = aggregate->newIsolate(nullptr);
        qvmplus::Isolate* child = aggregate->newIsolate(parent);
        qvmplus::Isolate* sibling = aggregate->newIsolate(parent);
        qvmplus::Isolate* failed = aggregate->newIsolate(parent);
        ASSERT_TRUE(parent && child && sibling && failed);
        qvmplus::ClassClosure* workers = core->playerClass(t, "vantel.system:Worker");
        ASSERT_NE(workers, nullptr);
        auto makeWorker = [&](qvmplus::Isolate* isolate) {
            auto* worker = static_cast<qvmplus::WorkerObject*>(workers->constructNoArgs());
            auto* bytes = static_cast<qvmplus::ByteArrayObject*>(
                t->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs());
            bytes->byteArray().writeU8(7);
            worker->isolateHolder().attach(isolate, bytes);
            return worker;
        };
        qvmplus::WorkerObject* started = makeWorker(child);

        // Called from the sibling's core: not the parent.
        aggregate->bindCore(sibling, core);
        EXPECT_EQ(errorOfCall(core, t, started, "start"), 1521);
        EXPECT_EQ(aggregate->queryState(child), qvmplus::Isolate::kNew);

        // From the parent it starts: the bytecode went to the isolate, the
        // worker keeps it no longer, and a second start is refused.
        aggregate->bindCore(parent, core);
        EXPECT_EQ(errorOfCall(core, t, started, "start"), 0);
        EXPECT_EQ(child->byteCodeBlockCount(), 1);
        EXPECT_EQ(child->byteCodeBlocks()[0].length, 1u);
        EXPECT_EQ(started->isolateHolder().startValue(), nullptr);
        EXPECT_NE(aggregate->queryState(child), qvmplus::Isolate::kNew);
        EXPECT_EQ(errorOfCall(core, t, started, "start"), 1511);

        // A failed isolate back at "new" passes the first two checks only.
        aggregate->stateTransition(failed, qvmplus::Isolate::kFailed);
        aggregate->stateTransition(failed, qvmplus::Isolate::kNew);
        qvmplus::WorkerObject* broken = makeWorker(failed);
        EXPECT_EQ(errorOfCall(core, t, broken, "start"), 1512);
        // Past "new", the state is what is reported first.
        aggregate->stateTransition(failed, qvmplus::Isolate::kFailed);
        EXPECT_EQ(errorOfCall(core, t, broken, "start"), 1511);

        // The current worker holds no isolate: start does nothing.
        auto* current = qvmplus::QvmCore::atomToScriptObject(field(t, workers, "current"));
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(errorOfCall(core, t, current, "start"), 0);

        aggregate->unbindCore(parent);
        aggregate->requestAggregateExit();
        aggregate->waitForAggregateExit();
    });
}

TEST_F(WorkerNativesTest, ChannelStateComesFromTheVMChannel) {
    run([&](PlayerQvmCore* core, qvmplus::Toplevel* t) {
        qvmplus::ClassClosure* channels = core->playerClass(t, "vantel.system:MessageChannel");
        ASSERT_NE(channels, nullptr);
        auto* channel = static_cast<qvmplus::MessageChannelObject*>(channels->constructNoArgs());
        // No VM channel: no state.
        EXPECT_EQ(channel->get_state(), nullptr);
        qvmplus::FixedHeapRef<qvmplus::MostlyNonBlockingChannel> vm(new OwnedChannel(gc));
        channel->attachChannel(vm.get());
        auto state = [&] { return text(core->atomToString(field(t, channel, "state"))); };
        EXPECT_EQ(state(), "open");
        vm->close();
        EXPECT_EQ(vm->state(), qvmplus::MostlyNonBlockingChannel::kClosed);
        EXPECT_EQ(state(), "closed");
        EXPECT_EQ(text(channel->stateName(1)), "closing");
        EXPECT_EQ(channel->stateName(7), nullptr);
        EXPECT_EQ(channel->stateName(-1), nullptr);
        // Nothing moves through it.
        EXPECT_FALSE(channel->get_messageAvailable());
        EXPECT_EQ(channel->receive(true), qvmplus::undefinedAtom);
    });
}

TEST_F(WorkerNativesTest, TheVMsHooksAnswerNoWorkers) {
    run([&](PlayerQvmCore* core, qvmplus::Toplevel* t) {
        EXPECT_FALSE(t->concurrencySupported());
        EXPECT_FALSE(qvmplus::MutexObject::isSupported(t));
        (void)core;
    });
    // The player's isolate factory makes none, so the aggregate records none.
    qvmplus::FixedHeapRef<qvmplus::Aggregate> aggregate(new qvmplus::Aggregate(qvmplus::createPlayerIsolate));
    EXPECT_EQ(aggregate->newIsolate(nullptr), nullptr);
    EXPECT_EQ(aggregate->getIsolate(1), nullptr);
    EXPECT_EQ(aggregate->activeIsolateCount(), 0);
}

} // namespace
} // namespace player::testing
