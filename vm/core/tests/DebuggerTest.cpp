// The debugger slot of a core and the debugger's structure objects: made
// only by an embedder that wants one, offered thrown exceptions, keeping its
// block files alive through its tracer, answering every query with nothing.
#include <cstring>
#include <vector>

#include "gc/GCWeakRef.h"
#include "gc/Platform.h"
#include "vm/core/Debugger.h"
#include "vm/core/QbcFile.h"
#include "vm/core/SourceFile.h"
#include "vm/core/tests/ScriptErrorTestSupport.h"

namespace qvmplus {
namespace {

using HXgc::GC;
using HXgc::GCWeakRef;

class RecordingDebugger : public Debugger {
public:
    static RecordingDebugger* create(QvmCore* core, int32_t level) {
        return new (core->gc()->allocate(sizeof(RecordingDebugger), kAllocFlags))
            RecordingDebugger(core, level);
    }
    bool filterException(ScriptException*, bool willBeCaught) override {
        offers.push_back(willBeCaught);
        return stops;
    }
    void enterDebugger() override {}

    std::vector<bool> offers;
    bool stops = false;

private:
    RecordingDebugger(QvmCore* core, int32_t level) : Debugger(core, level) {}
};

// A core whose debugger setting is the level: 0 is off.
class DebuggingCore : public QvmCore {
public:
    explicit DebuggingCore(GC* gc) : QvmCore(gc, 0) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 0; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
    Debugger* createDebugger(int32_t level) override {
        return level > 0 ? RecordingDebugger::create(this, level) : nullptr;
    }
};

// Not instrumented: the address sanitizer would put a red zone of a few
// hundred bytes between the caller's frame and the area, which nothing
// writes, so a stale pointer there would outlive the scrub.
__attribute__((noinline)) __attribute__((no_sanitize_address)) void scrubStack() {
    volatile char area[16384];
    std::memset(const_cast<char*>(area), 0, sizeof area);
}

class DebuggerTest : public HXgc::CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        core = new DebuggingCore(gc);
    }
    void TearDown() override {
        delete core;
        CollectorTest::TearDown();
    }
    HXgc::GCConfig collectorConfig() override {
        HXgc::GCConfig config;
        config.lowerLimitPages = 100000; // collections only where a test asks
        return config;
    }
    void collectAll() {
        scrubStack();
        gc->collect(false, true);
    }
    RecordingDebugger* debugger() { return static_cast<RecordingDebugger*>(core->debugger()); }

    DebuggingCore* core = nullptr;
};

TEST_F(DebuggerTest, OnlyAnEmbedderThatWantsOneMakesADebugger) {
    core->initDebugger(0);
    EXPECT_EQ(core->debugger(), nullptr);
    EXPECT_FALSE(core->debuggerAttached);

    const int64_t before = HXgc::currentTimeMillis();
    core->initDebugger(2);
    ASSERT_NE(core->debugger(), nullptr);
    EXPECT_TRUE(core->debuggerAttached);
    EXPECT_EQ(core->debugger()->level(), 2);
    EXPECT_EQ(core->debugger()->core(), core);
    EXPECT_GE(core->debugger()->startTime(), before);
    EXPECT_EQ(core->debugger()->fileCount(), 0);
}

TEST_F(DebuggerTest, ThrownExceptionsAreOfferedToTheDebugger) {
    core->initDebugger(1);
    core->reportCaughtExceptions = 1;
    for (bool stops : {false, true}) {
        debugger()->stops = stops;
        TryFrame frame(core);
        frame.setKind(TryFrame::kCatchAll);
        ScriptException* caught = nullptr;
        try {
            core->raiseErrorOfClass(ErrorClass::kTypeError, kConvertNullToObjectError);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            caught = core->currentException;
        }
        ASSERT_NE(caught, nullptr);
        // The debugger's answer decides whether the exception is marked seen.
        EXPECT_EQ((caught->flags & ScriptException::kSeenByDebugger) != 0, stops);
    }
    EXPECT_EQ(debugger()->offers, (std::vector<bool>{true, true}));
}

TEST_F(DebuggerTest, FilesRegisteredWithTheDebuggerStayAliveAndAnswerNothing) {
    core->initDebugger(1);
    void* slots[4] = {};
    HXgc::GCRoot root(gc, slots, sizeof slots);
    auto** refs = reinterpret_cast<GCWeakRef**>(slots);
    // Pools stand in as addresses: the table only keys on them.
    auto pool = [](uintptr_t i) { return reinterpret_cast<PoolObject*>(0x1000 + 16 * i); };
    [&] {
        QbcFile* kept = QbcFile::create(core, 0);
        QbcFile* second = QbcFile::create(core, 7);
        QbcFile* dropped = QbcFile::create(core, 0);
        SourceFile* source = SourceFile::create(gc, core->stringFromCString("Main.ql"));
        refs[0] = GC::weakRefFor(kept);
        refs[1] = GC::weakRefFor(dropped);
        refs[2] = GC::weakRefFor(source);
        core->debugger()->addQbcFile(pool(0), kept);
        core->debugger()->addQbcFile(pool(1), second);

        // Every query answers nothing; finding and adding sources do nothing.
        EXPECT_EQ(kept->sourceCount(), 0);
        EXPECT_EQ(kept->sourceAt(0), nullptr);
        EXPECT_EQ(kept->byteSize(), 0u);
        EXPECT_EQ(kept->findSource(source->name()), nullptr);
        kept->addSource(source);
        EXPECT_EQ(kept->sources().length(), 0u);
        source->addLine(12, nullptr);
        EXPECT_EQ(source->functionCount(), 0);
        EXPECT_EQ(source->functionAt(0), nullptr);
        EXPECT_EQ(source->lineCount(), 0);
        EXPECT_FALSE(source->isValidLine(12));
        EXPECT_FALSE(source->setBreakpoint(12));
        EXPECT_FALSE(source->clearBreakpoint(12));
        EXPECT_EQ(second->tag(), 7);
    }();
    collectAll();
    EXPECT_NE(refs[0]->referent(), nullptr) << "a registered file was collected";
    EXPECT_EQ(refs[1]->referent(), nullptr);
    EXPECT_EQ(refs[2]->referent(), nullptr) << "adding a source keeps nothing";
    EXPECT_EQ(core->debugger()->fileIndexOf(pool(0)), 0);
    EXPECT_EQ(core->debugger()->fileIndexOf(pool(1)), 1);
    EXPECT_EQ(core->debugger()->fileIndexOf(pool(2)), -1);
    EXPECT_EQ(core->debugger()->fileAt(0), refs[0]->referent());
    // The entry and exit hooks change nothing.
    core->debugger()->methodEntry(nullptr);
    core->debugger()->methodExit(nullptr);
    EXPECT_EQ(core->debugger()->fileCount(), 2);
}

} // namespace
} // namespace qvmplus
