// Call-stack entries, the capture of stack traces and their text.
#include <string>
#include <vector>

#include "gc/GCRoot.h"

#include "vm/core/ScriptCallFrame.h"
#include "vm/core/StackTrace.h"
#include "vm/core/tests/ScriptErrorTestSupport.h"

namespace qvmplus {
namespace {

TEST_F(ScriptErrorTest, EntriesLinkWithDepthsAndUnlinkInOrder) {
    FakeMethod m{str("m")};
    CallStackEntry a, b, none, native;
    a.enterMethod(core, nullptr, asMethod(&m), nullptr, nullptr, 5);
    EXPECT_EQ(a.depth(), 1);
    EXPECT_EQ(a.callerWord(), 5u);
    b.enterPseudo(core, str("[verify]"));
    EXPECT_EQ(b.depth(), 2);
    EXPECT_EQ(core->callStack, &b);
    // Without a name a pseudo frame is not linked, and leaving it changes nothing.
    none.enterPseudo(core, nullptr);
    EXPECT_FALSE(none.isLinked());
    EXPECT_EQ(core->callStack, &b);
    EXPECT_FALSE(none.exitIfLinked());
    EXPECT_EQ(core->callStack, &b);
    native.initForNative(core, 11, 22, 9);
    EXPECT_TRUE(native.isNative());
    EXPECT_EQ(native.depth(), 3);
    native.exit();
    EXPECT_TRUE(b.exitIfLinked());
    EXPECT_EQ(core->callStack, &a);
    a.exit();
    EXPECT_EQ(core->callStack, nullptr);
    a.exit(); // unlinked: left alone
    EXPECT_EQ(core->callStack, nullptr);
}

TEST_F(ScriptErrorTest, TraceRendersOnceInTheLineForm) {
    FakeMethod outer{str("outer")}, inner{str("inner")}, anonymous{};
    CallStackEntry a, native, b, c;
    a.enterMethod(core, nullptr, asMethod(&outer), nullptr, nullptr, 0);
    a.setSourcePosition(str("src;app;Main.ql"), 12);
    native.initForNative(core, 1234, 5678, 3);
    b.enterMethod(core, nullptr, asMethod(&anonymous), nullptr, nullptr, 0);
    c.enterMethod(core, nullptr, asMethod(&inner), nullptr, nullptr, 0);
    StackTrace* trace = core->captureStackTrace();
    c.exit();
    b.exit();
    native.exit();
    a.exit();
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->depth(), 4);
    EXPECT_EQ(trace->frame(0).method, uintptr_t(&inner));
    EXPECT_EQ(trace->frame(2).method, StackTrace::kNativeMarker);
    EXPECT_EQ(trace->frame(2).nameOrIdentity1, 1234u);
    EXPECT_EQ(trace->frame(2).fileOrIdentity2, 5678u);
    String* s = trace->renderText(core);
    EXPECT_EQ(text(s), "\tat inner()\n\tat ?()\n\tat outer()[src/app/Main.ql:12]");
    EXPECT_EQ(trace->renderText(core), s);
    EXPECT_EQ(trace->cachedText(), s);
}

TEST_F(ScriptErrorTest, TraceKeepsItsFileAndPseudoNamesThroughCollections) {
    FakeMethod m{core->internStaticLatin1("run")};
    void* slot[2] = {nullptr, m.name}; // the method's name stays marked
    HXgc::GCRoot root(gc, slot, sizeof slot);
    {
        CallStackEntry a, p;
        a.enterMethod(core, nullptr, asMethod(&m), nullptr, nullptr, 0);
        a.setSourcePosition(core->stringFromLatin1("dir;File.ql", -1), 3);
        p.enterPseudo(core, core->stringFromLatin1("[render]", -1));
        slot[0] = core->captureStackTrace();
        p.exit();
        a.exit();
    }
    // Only the rooted trace refers to the two names now.
    gc->collect(false, true);
    gc->collect(false, true);
    auto* trace = static_cast<StackTrace*>(slot[0]);
    EXPECT_EQ(text(reinterpret_cast<String*>(trace->frame(0).nameOrIdentity1)), "[render]");
    EXPECT_EQ(text(trace->renderText(core)), "\n\tat run()[dir/File.ql:3]");
    slot[0] = nullptr;
}

TEST_F(ScriptErrorTest, PseudoFrameFirstLeavesALeadingLineFeed) {
    FakeMethod m{str("run")};
    CallStackEntry a, p;
    a.enterMethod(core, nullptr, asMethod(&m), nullptr, nullptr, 0);
    p.enterPseudo(core, str("[render]"));
    StackTrace* trace = core->captureStackTrace();
    p.exit();
    a.exit();
    EXPECT_EQ(trace->frame(0).nameOrIdentity1, uintptr_t(p.pseudoName()));
    EXPECT_EQ(text(trace->renderText(core)), "\n\tat run()");
}

TEST_F(ScriptErrorTest, OnlySixtyFourRecordsAreRendered) {
    FakeMethod m{str("f")};
    std::vector<CallStackEntry> entries(100);
    for (auto& e : entries) e.enterMethod(core, nullptr, asMethod(&m), nullptr, nullptr, 0);
    StackTrace* trace = core->captureStackTrace();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) it->exit();
    ASSERT_EQ(trace->depth(), 100);
    std::string t = text(trace->renderText(core));
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += i ? "\n\tat f()" : "\tat f()";
    EXPECT_EQ(t, expected);
}

TEST_F(ScriptErrorTest, SourcePathsTakeSemicolonsAsSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"a;b;c", "a/b/c"}, {"x\\y;z", "x\\y\\z"}, {"a/;b", "a/b"}, {"a;;b", "a/b"}, {"plain", "plain"},
    };
    for (auto [name, expected] : cases) {
        TextSink sink;
        PrintWriter out(&sink);
        StackTrace::writeSourcePath(out, str(name));
        EXPECT_EQ(sink.text_, expected) << name;
    }
}

TEST_F(ScriptErrorTest, WithoutEntriesTheCallFramesGiveTheTraceWhenAllowed) {
    EXPECT_EQ(core->captureStackTrace(), nullptr); // no entries, no frames allowed
    core->callFrameTraces = true;
    StackTrace* empty = core->captureStackTrace();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->depth(), 0);
    EXPECT_EQ(empty->renderText(core), core->emptyString());

    FakeMethod a{str("a")}, b{str("b")};
    ScriptCallFrame outer{nullptr, uintptr_t(&a), nullptr};
    ScriptCallFrame context{&outer, 0x1001, nullptr}; // a code context's frame: no method
    ScriptCallFrame wrapper{&context, uintptr_t(&b) | ScriptCallFrame::kHasDxnsBit, nullptr};
    core->callFrames = &wrapper;
    StackTrace* trace = core->captureStackTrace();
    core->callFrames = nullptr;
    ASSERT_EQ(trace->depth(), 2);
    EXPECT_EQ(text(trace->renderText(core)), "\tat b()\n\tat a()");
}

TEST_F(ScriptErrorTest, UnderADebuggerTracesTakeFramesAndEntriesInTheOrderTheyWereLinked) {
    // Compiled calls link frames only; natives and a sampler's calls link
    // entries, and the frame of the call an entry stands for shows once.
    ExceptionTexts sink;
    core->telemetry = &sink;
    core->debuggerAttached = true;
    FakeMethod outer{str("outer")}, middle{str("middle")}, anonymous{str("anonymous")}, inner{str("inner")};
    CallStackEntry outerEntry, native, anonymousEntry;
    outerEntry.enterMethod(core, &outer, asMethod(&outer), nullptr, nullptr, 0);
    ScriptCallFrame outerFrame{nullptr, uintptr_t(&outer), nullptr};
    ScriptCallFrame context{&outerFrame, 0x1001, nullptr};
    ScriptCallFrame middleFrame{&context, uintptr_t(&middle), nullptr};
    core->callFrames = &middleFrame;
    native.initForNative(core, 1234, 5678, 0);
    // An entry whose call is of another method (the frame after it is not
    // its own) shows beside that frame.
    anonymousEntry.enterMethod(core, &anonymous, asMethod(&anonymous), nullptr, nullptr, 0);
    ScriptCallFrame innerFrame{&middleFrame, uintptr_t(&inner), nullptr};
    core->callFrames = &innerFrame;
    StackTrace* trace = core->captureStackTrace();
    catchIn([&] { core->throwValue(str("boom")->atom()); });
    core->debuggerAttached = false;
    StackTrace* entriesOnly = core->captureStackTrace();
    core->callFrames = nullptr;
    anonymousEntry.exit();
    native.exit();
    outerEntry.exit();
    core->telemetry = nullptr;
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->depth(), 5);
    EXPECT_EQ(trace->frame(0).method, uintptr_t(&inner));
    EXPECT_EQ(trace->frame(1).method, uintptr_t(&anonymous));
    EXPECT_EQ(trace->frame(2).method, StackTrace::kNativeMarker);
    EXPECT_EQ(trace->frame(2).nameOrIdentity1, 1234u);
    EXPECT_EQ(trace->frame(3).method, uintptr_t(&middle));
    EXPECT_EQ(trace->frame(4).method, uintptr_t(&outer));
    EXPECT_EQ(sink.texts, std::vector<std::string>{"boom\ninner\nanonymous\nmiddle\nouter\n"});
    // Without a debugger the entries alone give it, as before.
    ASSERT_NE(entriesOnly, nullptr);
    EXPECT_EQ(entriesOnly->depth(), 3);
}

TEST_F(ScriptErrorTest, ThrownErrorsCarryTheTraceOfTheThrow) {
    FakeMethod m{str("thrower")};
    ScriptException* e = catchIn([&] {
        CallStackEntry entry;
        entry.enterMethod(core, nullptr, asMethod(&m), nullptr, nullptr, 0);
        core->raiseErrorOfClass(ErrorClass::kError, kConvertNullToObjectError);
    });
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->stackTrace(), nullptr);
    EXPECT_EQ(text(e->stackTrace()->renderText(core)), "\tat thrower()");
    EXPECT_EQ(core->callStack, nullptr); // restored by the frame, not by the entry's exit
}

} // namespace
} // namespace qvmplus
