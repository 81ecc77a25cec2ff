// The shell's debugger: the core offers it exceptions and it never stops;
// its request list lives with it.
#include "tools/qshell/ShellDebugger.h"
#include "gc/GCWeakRef.h"
#include "vm/core/tests/ScriptErrorTestSupport.h"

namespace qvmplus {
namespace {

class ShellDebuggerTest : public HXgc::CollectorTest {
protected:
    class Core : public ErrorTestCore {
    public:
        using ErrorTestCore::ErrorTestCore;
        Debugger* createDebugger(int32_t level) override { return ShellDebugger::create(this, level); }
        // The base's offer to the debugger, not the test core's recording one.
        bool debuggerException(ScriptException* e, bool caught) override {
            return QvmCore::debuggerException(e, caught);
        }
    };
    void SetUp() override {
        CollectorTest::SetUp();
        core = new Core(gc);
    }
    void TearDown() override {
        delete core;
        CollectorTest::TearDown();
    }
    Core* core = nullptr;
};

TEST_F(ShellDebuggerTest, NeverStopsAndHasNothingPending) {
    core->initDebugger(3);
    auto* debugger = static_cast<ShellDebugger*>(core->debugger());
    ASSERT_NE(debugger, nullptr);
    EXPECT_EQ(debugger->level(), 3);
    EXPECT_EQ(debugger->pendingRequestCount(), 0);
    EXPECT_EQ(debugger->requests().length(), 0u);
    debugger->enterDebugger();

    core->reportCaughtExceptions = 1;
    TryFrame frame(core);
    frame.setKind(TryFrame::kCatchAll);
    try {
        core->raiseErrorOfClass(ErrorClass::kError, kStackOverflowError);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
    }
    ASSERT_NE(core->currentException, nullptr);
    EXPECT_EQ(core->currentException->flags & ScriptException::kSeenByDebugger, 0);
    EXPECT_EQ(core->currentException->errorId(), 1023);
}

TEST_F(ShellDebuggerTest, SurvivesCollectionsThroughTheCore) {
    core->initDebugger(1);
    HXgc::GCWeakRef* ref = HXgc::GC::weakRefFor(core->debugger());
    HXgc::GCRoot root(gc, &ref, sizeof ref);
    gc->collect(false, true);
    EXPECT_EQ(ref->referent(), core->debugger());
}

} // namespace
} // namespace qvmplus
