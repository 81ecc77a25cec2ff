// Errors raised by number, their composed messages, the exception frames that
// catch them and what a catch restores, and the catch decision told to the
// debugger.
#include <cstring>

#include "vm/core/ErrorMessages.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/tests/ScriptErrorTestSupport.h"

namespace qvmplus {
namespace {

TEST(ErrorMessagesTest, TableHasEveryTextByIdAndNoOthers) {
    EXPECT_STREQ(ErrorMessages::find(1000), "The system is out of memory.");
    EXPECT_STREQ(ErrorMessages::find(1009), "Cannot access a property or method of a null object reference.");
    EXPECT_STREQ(ErrorMessages::find(1083), "The prefix \"%1\" for element \"%2\" is not bound.");
    EXPECT_STREQ(ErrorMessages::find(1513), "Worker has terminated.");
    EXPECT_NE(std::strstr(ErrorMessages::find(2173), "IExternalizable"), nullptr);
    for (int32_t missing : {0, 999, 1036, 1130, 1509, 2174, -1})
        EXPECT_EQ(ErrorMessages::find(missing), nullptr) << missing;
    EXPECT_EQ(ErrorMessages::find(1009, 1), nullptr);
    EXPECT_STREQ(ErrorMessages::languageName(0), "en");
    // Every row is found by the halving search.
    for (int32_t i = 0; i < ErrorMessages::kCount; ++i)
        EXPECT_NE(ErrorMessages::find(ErrorMessages::entries()[i].id), nullptr) << i;
}

TEST(ErrorMessagesTest, NamedIdsAreTheNumbersScriptsSeeInTableOrder) {
    struct Case {
        ErrorId id;
        int32_t number;
    };
    for (Case c : {Case{kOutOfMemoryError, 1000}, Case{kConvertNullToObjectError, 1009},
                   Case{kConvertUndefinedToObjectError, 1010}, Case{kStackOverflowError, 1023},
                   Case{kCpoolIndexOutOfRangeError, 1032}, Case{kIllegalOverrideError, 1053},
                   Case{kPropertyNotFoundNsSetError, 1081}, Case{kCorruptQbcError, 1107},
                   Case{kParameterMustBeNonNullError, 2007}, Case{kNotExternalizableError, 2173}})
        EXPECT_EQ(int32_t(c.id), c.number);
    ASSERT_EQ(kErrorIdCount, ErrorMessages::kCount);
    for (int32_t i = 0; i < kErrorIdCount; ++i) EXPECT_EQ(ErrorMessages::entries()[i].id, kErrorIds[i]) << i;
}

TEST_F(ScriptErrorTest, InnermostFrameCatchesErrorRaisedByNumber) {
    TryFrame outer(core);
    EXPECT_EQ(core->firstFrames, 1);
    ScriptException* e =
        catchIn([&] { core->raiseErrorOfClass(ErrorClass::kTypeError, kConvertNullToObjectError); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorId(), 1009);
    EXPECT_EQ(e->errorClass(), int32_t(ErrorClass::kTypeError));
    EXPECT_EQ(text(e->message()), "Error #1009");
    EXPECT_EQ(core->currentException, e);
    // The inner frame is gone, the outer one still linked and untouched.
    EXPECT_EQ(core->innermostTryFrame(), &outer);
    EXPECT_EQ(core->firstFrames, 1);
    EXPECT_EQ(core->catches, std::vector<int32_t>{TryFrame::kScript});
}

TEST_F(ScriptErrorTest, DebuggerAttachedAddsEnglishTextExceptForUnknownIds) {
    core->debuggerAttached = true;
    EXPECT_EQ(text(core->composeErrorMessage(1009)),
              "Error #1009: Cannot access a property or method of a null object reference.");
    EXPECT_EQ(text(core->composeErrorMessage(9999)), "Error #9999");
    core->debuggerAttached = false;
    EXPECT_EQ(text(core->composeErrorMessage(1023)), "Error #1023");
}

TEST_F(ScriptErrorTest, ArgumentsReplacePercentMarks) {
    core->debuggerAttached = true;
    struct Case {
        int32_t id;
        const char *a1, *a2, *a3, *expected;
    } cases[] = {
        {1006, nullptr, nullptr, nullptr, "Error #1006:  is not a function."},
        {1006, "foo", nullptr, nullptr, "Error #1006: foo is not a function."},
        {1034, "String", "Vector", nullptr,
         "Error #1034: Type Coercion failed: cannot convert String to Vector."},
        {1128, "Vector", "1", "2",
         "Error #1128: Incorrect number of type parameters for Vector. Expected 1, got 2."},
        {1083, "p", "e", nullptr, "Error #1083: The prefix \"p\" for element \"e\" is not bound."},
    };
    for (const Case& c : cases) {
        String* s = core->composeErrorMessage(c.id, c.a1 ? str(c.a1) : nullptr, c.a2 ? str(c.a2) : nullptr,
                                              c.a3 ? str(c.a3) : nullptr);
        EXPECT_EQ(text(s), c.expected) << c.id;
    }
    // The raised error carries the composed message.
    ScriptException* e =
        catchIn([&] { core->raiseErrorOfClass(ErrorClass::kTypeError, kNotAFunctionError, str("f")); });
    EXPECT_EQ(text(e->message()), "Error #1006: f is not a function.");
}

TEST_F(ScriptErrorTest, DisplayNamesOfNamespacesAndMultinames) {
    EXPECT_EQ(core->namespaceDisplayName(nullptr), core->emptyString());
    EXPECT_EQ(core->multinameDisplayName(nullptr), core->emptyString());
    Namespace* ns = core->newNamespace(core->internStaticLatin1("a.b"), Namespace::kPublic);
    EXPECT_EQ(text(core->namespaceDisplayName(ns)), "a.b");
    Multiname qualified(core->internStaticLatin1("x"), ns, true);
    EXPECT_EQ(text(core->multinameDisplayName(&qualified)), "a.b::x");
    Multiname pub(core->internStaticLatin1("y"), core->publicNamespace(), true);
    // As an argument of a message.
    core->debuggerAttached = true;
    EXPECT_EQ(text(core->composeErrorMessage(1065, core->multinameDisplayName(&pub))),
              "Error #1065: Variable y is not defined.");
}

TEST_F(ScriptErrorTest, CatchRestoresTempStackCallFramesAndCallStack) {
    HXgc::GC::TempStackCookie before;
    gc->pushTempStack(64, before);
    char* topAtEntry = gc->tempTop;
    ScriptCallFrame outerFrame;
    core->callFrames = &outerFrame;
    FakeMethod m;
    CallStackEntry outerEntry;
    outerEntry.enterMethod(core, nullptr, asMethod(&m), nullptr, nullptr, 0);

    ScriptException* e = catchIn([&] {
        HXgc::GC::TempStackCookie small, big;
        gc->pushTempStack(16, small);
        gc->pushTempStack(HXgc::GC::kMinTempSegment * 4, big); // a new segment
        ScriptCallFrame inner{core->callFrames, 0, nullptr};
        core->callFrames = &inner;
        CallStackEntry innerEntry;
        innerEntry.enterMethod(core, nullptr, asMethod(&m), nullptr, nullptr, 0);
        core->throwValue(intToAtom(7));
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->atom(), intToAtom(7));
    EXPECT_EQ(gc->tempTop, topAtEntry);
    EXPECT_EQ(core->callFrames, &outerFrame);
    EXPECT_EQ(core->callStack, &outerEntry);

    // The normal exit restores the temporary stack and the call frames too.
    {
        TryFrame frame(core);
        HXgc::GC::TempStackCookie c;
        gc->pushTempStack(HXgc::GC::kMinTempSegment * 2, c);
        ScriptCallFrame inner{core->callFrames, 0, nullptr};
        core->callFrames = &inner;
    }
    EXPECT_EQ(gc->tempTop, topAtEntry);
    EXPECT_EQ(core->callFrames, &outerFrame);
    outerEntry.exit();
    core->callFrames = nullptr;
    gc->restoreTempStack(before.savedTop);
}

TEST_F(ScriptErrorTest, FrameEnteredWithEmptyTempStackGivesBackWhatWasPushed) {
    gc->releaseTempStack(); // nothing on the temporary stack at all
    ASSERT_EQ(gc->tempTop, nullptr);
    catchIn([&] {
        HXgc::GC::TempStackCookie a, b;
        gc->pushTempStack(32, a);
        gc->pushTempStack(HXgc::GC::kMinTempSegment * 3, b);
        core->throwValue(undefinedAtom);
    });
    ASSERT_NE(gc->tempSegment, nullptr);
    EXPECT_EQ(gc->tempSegment->previous, nullptr);
    EXPECT_EQ(gc->tempTop, gc->tempSegment->start);
}

TEST_F(ScriptErrorTest, CleanupFrameRethrowsToTheNextFrameOut) {
    int cleanedUp = 0;
    ScriptException* e = catchIn([&] {
        TryFrame cleanup(core);
        cleanup.setKind(TryFrame::kCleanup);
        try {
            core->raiseErrorOfClass(ErrorClass::kRangeError, kIndexOutOfRangeError);
        } catch (const ScriptThrow&) {
            cleanup.resumeAfterThrow();
            cleanedUp += 1;
            core->throwException(core->currentException);
        }
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(cleanedUp, 1);
    EXPECT_EQ(e->errorId(), 1125);
    EXPECT_EQ(core->catches, (std::vector<int32_t>{TryFrame::kCleanup, TryFrame::kScript}));
    EXPECT_EQ(core->innermostTryFrame(), nullptr);
}

TEST_F(ScriptErrorTest, FrameScopeLeftByAThrowUnlinksItself) {
    TryFrame outer(core);
    ScriptException* e = catchIn([&] {
        TryFrame passed(core); // its site does not catch: the throw goes on outward
        core->throwValue(undefinedAtom);
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(core->innermostTryFrame(), &outer);
}

TEST_F(ScriptErrorTest, HandlerSearchTakesTheFirstCoveringHandlerOfAMatchingType) {
    auto* one = reinterpret_cast<Traits*>(8);
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(gc, 3);
    table->handler(0) = {one, nullptr, 100, 0, 10};
    table->handler(1) = {nullptr, nullptr, 110, 0, 10};
    table->handler(2) = {nullptr, nullptr, 120, 20, 30};
    FakeMethod m{str("body")};
    struct Case {
        int32_t offset;
        Atom thrown;
        int32_t index;
    } cases[] = {
        {5, intToAtom(1), 0},  {0, intToAtom(1), 0},  {5, intToAtom(2), 1},   {10, intToAtom(1), -1},
        {20, intToAtom(2), 2}, {29, intToAtom(1), 2}, {30, intToAtom(1), -1}, {15, undefinedAtom, -1},
    };
    for (const Case& c : cases) {
        ScriptException* e = ScriptException::create(gc, c.thrown, nullptr);
        int32_t index = 99;
        const ExceptionHandlerTable::Handler* h =
            core->findExceptionHandler(asMethod(&m), table, c.offset, e, &index);
        EXPECT_EQ(index, c.index) << c.offset;
        EXPECT_EQ(h, c.index < 0 ? nullptr : &table->handler(c.index)) << c.offset;
    }
    EXPECT_EQ(console.text_, "");

    // No handler may catch an exception marked so.
    ScriptException* uncatchable = ScriptException::create(gc, intToAtom(1), nullptr);
    uncatchable->flags |= ScriptException::kNotCatchable;
    int32_t index = 0;
    EXPECT_EQ(core->findExceptionHandler(asMethod(&m), table, 5, uncatchable, &index), nullptr);
    EXPECT_EQ(index, -1);

    // With verbose output on, the entry into a handler is traced.
    core->settings.verboseFlags = VMSettings::kVerboseInterp;
    ScriptException* e = ScriptException::create(gc, intToAtom(1), nullptr);
    core->findExceptionHandler(asMethod(&m), table, 5, e, &index);
    core->findExceptionHandler(asMethod(&m), table, 25, e, &index);
    EXPECT_EQ(console.text_, "enter body() catch One\nenter body() catch *\n");

    // Without a handler the exception goes on to the frame.
    ScriptException* caught =
        catchIn([&] { core->findHandlerOrRethrow(asMethod(&m), table, 50, e, &index); });
    EXPECT_EQ(caught, e);
    EXPECT_EQ(core->findHandlerOrRethrow(asMethod(&m), table, 21, e, &index), &table->handler(2));
}

TEST_F(ScriptErrorTest, WillBeCaughtFollowsFrameKinds) {
    ScriptException* e = ScriptException::create(gc, undefinedAtom, nullptr);
    EXPECT_FALSE(core->willBeCaught(e)); // no frame

    {
        TryFrame outermost(core);
        outermost.setKind(TryFrame::kOutermost);
        TryFrame cleanup(core);
        cleanup.setKind(TryFrame::kCleanup);
        EXPECT_FALSE(core->willBeCaught(e)); // kind 3 is passed, kind 2 stops
        {
            TryFrame all(core);
            all.setKind(TryFrame::kCatchAllToo);
            TryFrame cleanup2(core);
            cleanup2.setKind(TryFrame::kCleanup);
            EXPECT_TRUE(core->willBeCaught(e)); // kind 1 before kind 2
        }
        // Script frames decide through the call-stack entries; entries without
        // a method are skipped.
        TryFrame script(core);
        FakeMethod noHandler, handler{nullptr, true};
        CallStackEntry a, pseudo, b;
        a.enterMethod(core, nullptr, asMethod(&noHandler), nullptr, nullptr, 0);
        EXPECT_FALSE(core->willBeCaught(e));
        b.enterMethod(core, nullptr, asMethod(&handler), nullptr, nullptr, 0);
        pseudo.enterPseudo(core, str("[verify]"));
        EXPECT_TRUE(core->willBeCaught(e));
        pseudo.exit();
        b.exit();
        a.exit();
    }
    TryFrame all(core);
    all.setKind(TryFrame::kCatchAll);
    EXPECT_TRUE(core->willBeCaught(e));
}

TEST_F(ScriptErrorTest, DebuggerIsToldOnlyOfUncaughtUnlessCaughtOnesAreReported) {
    core->debuggerAttached = true;
    ScriptException* caught = catchIn([&] { core->throwValue(trueAtom); }, TryFrame::kCatchAll);
    EXPECT_TRUE(core->debuggerCalls.empty());
    EXPECT_EQ(caught->flags & ScriptException::kSeenByDebugger, 0);

    core->reportCaughtExceptions = 1;
    core->debuggerStops = true;
    caught = catchIn([&] { core->throwValue(trueAtom); }, TryFrame::kCatchAll);
    EXPECT_EQ(core->debuggerCalls, std::vector<bool>{true});
    EXPECT_NE(caught->flags & ScriptException::kSeenByDebugger, 0);

    // Told once: a rethrow of the same exception does not ask again.
    ScriptException* again = catchIn([&] { core->throwException(caught); }, TryFrame::kOutermost);
    EXPECT_EQ(again, caught);
    EXPECT_EQ(core->debuggerCalls.size(), 1u);

    core->debuggerStops = false;
    ScriptException* uncaught = catchIn([&] { core->throwValue(falseAtom); }, TryFrame::kOutermost);
    EXPECT_EQ(core->debuggerCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(uncaught->flags & ScriptException::kSeenByDebugger, 0);
}

TEST_F(ScriptErrorTest, TelemetryGetsTheMessageAndTheMethodNames) {
    ExceptionTexts sink;
    core->telemetry = &sink;
    FakeMethod outer{str("outer")}, inner{str("inner")};
    CallStackEntry a, b;
    a.enterMethod(core, nullptr, asMethod(&outer), nullptr, nullptr, 0);
    b.enterMethod(core, nullptr, asMethod(&inner), nullptr, nullptr, 0);
    catchIn(
        [&] { core->raiseErrorOfClass(ErrorClass::kRangeError, kIndexOutOfRangeError, str("5"), str("3")); });
    catchIn([&] { core->throwValue(str("boom")->atom()); });
    ScriptException* quiet = ScriptException::create(gc, nullObjectAtom, nullptr);
    quiet->flags |= ScriptException::kSuppressTelemetry;
    catchIn([&] { core->throwException(quiet); });
    b.exit();
    a.exit();
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"Error #1125\ninner\nouter\n", "boom\ninner\nouter\n"}));
}

TEST_F(ScriptErrorTest, CompiledFrameIsReachedThroughThisThreadsHandler) {
    int handler = 0;
    TryFrame::CompiledHandlerScope scope(&handler);
    EXPECT_EQ(TryFrame::currentCompiledHandler(), &handler);
    TryFrame frame(core, true);
    EXPECT_TRUE(frame.isCompiled());
    bool caught = false;
    try {
        core->throwValue(nullObjectAtom);
    } catch (const ScriptThrow& t) {
        frame.resumeAfterThrow();
        caught = t.exception == core->currentException;
    }
    EXPECT_TRUE(caught);
}

using ScriptErrorDeathTest = ScriptErrorTest;

TEST_F(ScriptErrorDeathTest, ThrowWithoutFrameEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(core->raiseErrorOfClass(ErrorClass::kError, kConvertNullToObjectError),
                 "uncaught script exception.*1009");
    // A compiled frame with no handler installed on this thread.
    EXPECT_DEATH(
        {
            TryFrame frame(core, true);
            core->throwValue(undefinedAtom);
        },
        "no compiled handler");
}

} // namespace
} // namespace qvmplus
