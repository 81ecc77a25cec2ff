#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/ConsoleStream.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerErrorTexts.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/security/SecurityContext.h"
#include "vm/core/Debugger.h"
#include "vm/core/QCache.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::String;

// Plain toplevels, and a plain object for each stage (made over the node
// for construction, which is recorded).
class PlainFactory : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore* core, qvmplus::Toplevel* toplevel) override {
        stages++;
        adopted = core->nodeForConstruction();
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        return core->atomToScriptObject(toplevel->objectClass()->construct(0, argv));
    }
    int stages = 0;
    void* adopted = nullptr;
};

// Reads back what a stream got since the test began.
class CapturedStream {
public:
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    FILE* file() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        for (int c; (c = std::fgetc(file_)) != EOF;) out += char(c);
        return out;
    }

private:
    FILE* file_;
};

class PlayerQvmCoreTest : public CorePlayerTest {
protected:
    void TearDown() override {
        dropCore();
        CorePlayerTest::TearDown();
    }
    void makeCore(bool debugger) {
        player()->setTraceStream(trace.file());
        player()->setErrorStream(errors.file());
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            core = new PlayerQvmCore(player(), gc, debugger, nullptr, &factory);
            player()->adoptVmCore(core);
        }));
    }
    // The player goes, and its core with it.
    void dropCore() {
        if (!core) return;
        platform->destroyPlayer();
        core = nullptr;
    }
    // Runs work with the core entered, as the player's calls run.
    template <class Work>
    void inCore(Work&& work) {
        ASSERT_TRUE(enterPlayer(*player(), [&] { work(); }));
    }
    static std::string text(String* s) { return s ? qvmplus::UTF8StringCopy(s).c_str() : "(null)"; }
    String* str(const char* s) { return core->internStaticLatin1(s); }
    SecurityContext* context(const char* url) {
        return player()->settings().securityContexts()->contextForUrl(UrlResolution(url), 10, false, 1,
                                                                      nullptr, 0, nullptr, true);
    }
    // An exception of a builtin error class, as the throw path makes it.
    qvmplus::ScriptException* thrown(qvmplus::Toplevel* t, uint32_t classIndex) {
        qvmplus::Atom argv[3] = {qvmplus::nullObjectAtom, str("bad block")->atom(), core->intToAtom(1)};
        qvmplus::Atom error = t->builtinClasses()->classAt(classIndex)->construct(2, argv);
        return qvmplus::ScriptException::create(gc, error, nullptr);
    }

    PlainFactory factory;
    PlayerQvmCore* core = nullptr;
    CapturedStream trace;
    CapturedStream errors;
};

TEST_F(PlayerQvmCoreTest, ConsoleLinesGoToTheTraceOnlyAtTheLineFeed) {
    makeCore(false);
    inCore([&] {
        core->console.writeCString("ab");
        EXPECT_EQ(trace.text(), "");
        core->console.writeCString("c\n");
        EXPECT_EQ(trace.text(), "abc\n");
        // An unfinished line waits; a counted run stops at a NUL; a count of
        // 0 writes nothing.
        core->console.writeCString("tail");
        const char run[] = {'x', 'y', '\0', 'z', '\n'};
        core->console.writeBytes(run, sizeof run);
        core->console.writeBytes("\n", 0);
        EXPECT_EQ(trace.text(), "abc\n");
        core->console.writeCString("\n\n");
        EXPECT_EQ(trace.text(), "abc\ntailxy\n\n");
    });
}

TEST_F(PlayerQvmCoreTest, ConstantStringsByIndex) {
    makeCore(false);
    inCore([&] {
        EXPECT_EQ(text(core->constant(0)), "");
        const struct {
            int32_t index;
            const char* text;
        } rows[] = {{1, "activate"},  {33, "uncaughtError"}, {82, "rotatedRight"}, {83, "unknown"},
                    {84, "portrait"}, {121, "unknown"},      {122, "pen"},         {346, "allComplete"},
                    {468, "unknown"}, {469, "4:4:4"},        {472, "throttle"},    {474, "resume"},
                    {514, "manual"}};
        for (const auto& row : rows) EXPECT_EQ(text(core->constant(row.index)), row.text) << row.index;
    });
}

TEST_F(PlayerQvmCoreTest, CompatibilityBitsByLevel) {
    using F = PlayerCompatibilityFlags;
    EXPECT_EQ(F::playerBitsForLevel(1), 0u);
    EXPECT_EQ(F::playerBitsForLevel(12), F::playerBitsForLevel(11));
    EXPECT_NE(F::playerBitsForLevel(13), F::playerBitsForLevel(12));
    F flags;
    for (int32_t level = 1; level <= 14; level++) {
        flags.initForLevel(level);
        EXPECT_EQ(flags.isRecordBitSet(F::kAllCompleteEvents), level > 3) << level;
        EXPECT_EQ(flags.isRecordBitSet(24), level > 1) << level;
        EXPECT_EQ(flags.isRecordBitSet(67), level > 12) << level;
        // The VM's bits stay the VM's; 22 and 23 belong to nobody.
        EXPECT_EQ(flags.bits, qvmplus::CompatibilityFlags::bitsForVersion(level));
        EXPECT_FALSE(flags.isRecordBitSet(22));
        EXPECT_FALSE(flags.isRecordBitSet(23));
    }
    uint8_t bytes[F::kRecordBytes];
    flags.initForLevel(13);
    flags.toBytes(bytes);
    EXPECT_EQ(bytes[3], 0xFF);        // bits 24 to 31
    EXPECT_EQ(bytes[8], 0x0F);        // bits 64 to 67
    EXPECT_EQ(bytes[4] & 0x40, 0x40); // bit 38

    makeCore(false);
    inCore([&] {
        auto* made = dynamic_cast<F*>(core->makeCompatibilityFlags(4));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isRecordBitSet(F::kAllCompleteEvents));
        // The default record is the player's too, at level 13.
        auto* standard = dynamic_cast<F*>(core->defaultCompatibilityFlags());
        ASSERT_NE(standard, nullptr);
        EXPECT_TRUE(standard->isRecordBitSet(67));
    });
}

TEST(PlayerErrorTextsTest, TableAndArgumentPlaces) {
    EXPECT_EQ(PlayerErrorTexts::count(), 507);
    EXPECT_STREQ(PlayerErrorTexts::find(2044), "Unhandled %1:.");
    EXPECT_STREQ(PlayerErrorTexts::find(2067), ""); // in the table, bare form
    EXPECT_EQ(PlayerErrorTexts::find(2004), nullptr);
    EXPECT_EQ(PlayerErrorTexts::find(3733), nullptr);
    EXPECT_EQ(PlayerErrorTexts::find(2044, 1), nullptr);
    const char* args[] = {"A", nullptr, "C"};
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"%1 and %3", "A and C"},
                {"[%2]", "[]"},
                {"a%xb", "ab"},
                {"50%", "50%"},
                {"%9%1", "A"},
                {"%%1", "1"},
                {"%8", ""},
                {"plain", "plain"}};
    for (const auto& row : rows) EXPECT_EQ(PlayerErrorTexts::expand(row.in, args, 3), row.out) << row.in;
}

TEST_F(PlayerQvmCoreTest, TheConfiguredVmSettingsReachTheCore) {
    VMCoreSettings& vm = globals->settings.vm;
    vm.cacheSizeBindings = 48;
    vm.cacheSizeMetadata = 4;
    vm.cacheSizeMethods = 16;
    vm.executionMode = qvmplus::VMSettings::kRunCompileAll;
    vm.traceLevel = 3;
    makeCore(true);
    inCore([&] {
        EXPECT_EQ(core->bindingsCache()->capacity(), 48u);
        EXPECT_EQ(core->metadataCache()->capacity(), 4u);
        EXPECT_EQ(core->signatureCache()->capacity(), 16u);
        EXPECT_EQ(core->settings.runMode, qvmplus::VMSettings::kRunCompileAll);
        ASSERT_NE(core->debugger(), nullptr);
        EXPECT_EQ(core->debugger()->traceLevel(qvmplus::Debugger::kTraceFile), 3);
        EXPECT_EQ(core->debugger()->traceLevel(qvmplus::Debugger::kTraceListener), 0);
    });
}

TEST_F(PlayerQvmCoreTest, ErrorMessagesWithoutADebuggerAreBare) {
    makeCore(false);
    inCore([&] {
        EXPECT_EQ(core->debugger(), nullptr);
        String* args[] = {str("ErrorEvent")};
        EXPECT_EQ(text(core->formatErrorMessage(2044, args, 1)), "Error #2044");
        EXPECT_EQ(text(core->errorMessageFor(1023)), "Error #1023");
    });
}

TEST_F(PlayerQvmCoreTest, ErrorMessagesWithADebuggerCarryTheText) {
    makeCore(true);
    inCore([&] {
        ASSERT_NE(core->debugger(), nullptr);
        String* args[] = {str("ErrorEvent")};
        EXPECT_EQ(text(core->formatErrorMessage(2044, args, 1)), "Error #2044: Unhandled ErrorEvent:.");
        EXPECT_EQ(text(core->formatErrorMessage(2001, args, 1)),
                  "Error #2001: Too few arguments were specified; got ErrorEvent,  expected.");
        // In neither table: bare; the VM's numbers: the VM's text.
        EXPECT_EQ(text(core->errorMessageFor(2999)), "Error #2999");
        EXPECT_EQ(text(core->errorMessageFor(2067)), "Error #2067");
        EXPECT_EQ(text(core->errorMessageFor(1023)), "Error #1023: Stack overflow occurred.");
    });
}

TEST_F(PlayerQvmCoreTest, RaisedErrorsCarryTheFormattedMessage) {
    makeCore(true);
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        String* args[] = {str("Sprite")};
        qvmplus::TryFrame frame(core);
        try {
            core->raiseErrorWithArgs(t->builtinClasses()->classAt(qvmplus::Toplevel::kClassArgumentError),
                                     2023, args, 1);
            ADD_FAILURE() << "no throw";
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            EXPECT_EQ(
                text(core->atomToString(e.exception->atom())),
                "ArgumentError: Error #2023: Class Sprite must inherit from Sprite to link to the root.");
        }
    });
}

TEST_F(PlayerQvmCoreTest, OneToplevelPerSecurityDomainAndOneStage) {
    makeCore(false);
    inCore([&] {
        ScriptPlayer a(&player()->contentHost()), b(&player()->contentHost()), c(&player()->contentHost());
        a.setSecurityContext(context("http://one.example/a.qvf"));
        b.setSecurityContext(context("http://one.example/b.qvf"));
        c.setSecurityContext(context("http://two.example/c.qvf"));
        qvmplus::Toplevel* ta = core->toplevelForPlayer(&a);
        EXPECT_EQ(core->toplevelForPlayer(&b), ta);
        qvmplus::Toplevel* tc = core->toplevelForPlayer(&c);
        EXPECT_NE(tc, ta);
        EXPECT_EQ(core->toplevelCount(), 2u);
        EXPECT_EQ(factory.stages, 1);
        EXPECT_NE(core->firstStage(), nullptr);
        EXPECT_EQ(core->nodeForConstruction(), nullptr);
        a.setSecurityContext(nullptr);
        b.setSecurityContext(nullptr);
        c.setSecurityContext(nullptr);
    });
}

// The pseudo-frame a content file opens around its bytecode decode is on
// the core's call stack, under its name, while a sampler runs; nested ones
// close innermost first and leave the stack as it was.
TEST_F(PlayerQvmCoreTest, ContentPseudoFramesStandOnTheCallStack) {
    makeCore(false);
    inCore([&] {
        ContentHost* host = &player()->contentHost();
        qvmplus::CallStackEntry* before = core->callStack;
        ASSERT_EQ(core->sampler(), nullptr);
        host->enterPseudoFrame("[qbc-decode]");
        EXPECT_EQ(core->callStack, before) << "without a sampler a pseudo-frame costs nothing";
        host->leavePseudoFrame();
        core->setSampler(core->newSampler());
        host->enterPseudoFrame("[qbc-decode]");
        ASSERT_NE(core->callStack, before);
        EXPECT_EQ(text(core->callStack->pseudoName()), "[qbc-decode]");
        host->enterPseudoFrame("[qvf]");
        EXPECT_EQ(text(core->callStack->pseudoName()), "[qvf]");
        EXPECT_EQ(text(core->callStack->next()->pseudoName()), "[qbc-decode]");
        host->leavePseudoFrame();
        EXPECT_EQ(text(core->callStack->pseudoName()), "[qbc-decode]");
        host->leavePseudoFrame();
        EXPECT_EQ(core->callStack, before);
        host->leavePseudoFrame(); // one too many changes nothing
        EXPECT_EQ(core->callStack, before);
        core->setSampler(nullptr);
    });
}

// A file whose request was redirected to another domain may run QL3 only
// with an application domain of its own.
TEST_F(PlayerQvmCoreTest, ARedirectedFileRunsQl3OnlyWithADomainOfItsOwn) {
    makeCore(false);
    inCore([&] {
        auto* file = new ScriptPlayer(&player()->contentHost());
        file->setFinalUrl("http://b.example/movie.qvf");
        EXPECT_TRUE(player()->contentHost().isQl3Refused(file));
        ASSERT_NE(core->contentDomainEnv(file), nullptr);
        EXPECT_FALSE(player()->contentHost().isQl3Refused(file));
        delete file;
    });
}

TEST_F(PlayerQvmCoreTest, FirstStageIsHeldWeakly) {
    makeCore(false);
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        ASSERT_EQ(factory.stages, 1);
        (void)t;
    });
    // Nothing keeps the stage object: once collected it reads as no stage.
    inCore([&] { gc->collect(false, true); });
    inCore([&] { EXPECT_EQ(core->firstStage(), nullptr); });
}

// A current target whose last count goes while it is current (its stage
// freed by a listener) outlives a reap; it goes once its scope ends.
TEST_F(PlayerQvmCoreTest, CurrentTargetOutlivesAReapWhileCurrent) {
    makeCore(false);
    HXgc::GCWeakRef* ref = nullptr;
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        qvmplus::ScriptObject* target = core->atomToScriptObject(t->objectClass()->construct(0, argv));
        ref = HXgc::GC::weakRefFor(target);
        ASSERT_EQ(target->refCount(), 0u);
        {
            PlayerQvmCore::CurrentTargetScope outer(core, target);
            {
                PlayerQvmCore::CurrentTargetScope none(core, nullptr);
                EXPECT_EQ(core->currentTarget(), nullptr);
                gc->reapZeroCountTable(false);
            }
            ASSERT_NE(ref->referent(), nullptr);
            EXPECT_EQ(core->currentTarget(), target);
            EXPECT_EQ(target->refCount(), 1u);
        }
        EXPECT_EQ(core->currentTarget(), nullptr);
        EXPECT_EQ(target->refCount(), 0u);
        gc->reapZeroCountTable(false);
        EXPECT_EQ(ref->referent(), nullptr);
    });
}

TEST_F(PlayerQvmCoreTest, UncaughtVerifyErrorIsReportedOnceAndStopsContent) {
    makeCore(false);
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        qvmplus::ScriptException* e = thrown(t, qvmplus::Toplevel::kClassVerifyError);
        core->reportUncaughtError(e, nullptr, t);
        EXPECT_TRUE(core->verifyErrorSeen());
        EXPECT_TRUE(player()->quitting().contentError());
        EXPECT_EQ(core->uncaughtDepth(), 0);
        EXPECT_EQ(errors.text(), "VerifyError: bad block\n");
        // The report is not a trace line.
        EXPECT_EQ(trace.text(), "");

        // An uncatchable exception is not reported.
        e->flags |= qvmplus::ScriptException::kNotCatchable;
        core->reportUncaughtError(e, nullptr, t);
        EXPECT_EQ(errors.text(), "VerifyError: bad block\n");
    });
}

// A platform player whose error display runs a hook (one that reports again).
class ReportingPlayer : public HeadlessPlayer {
public:
    using HeadlessPlayer::HeadlessPlayer;
    void showErrorReport(const char* report) override {
        reports.emplace_back(report);
        if (hook) hook();
    }
    std::vector<std::string> reports;
    std::function<void()> hook;
};

TEST_F(PlayerQvmCoreTest, AnErrorInsideAReportIsNotReportedAgain) {
    auto* reporting = new ReportingPlayer(globals.get(), gc);
    platform = std::make_unique<HeadlessPlatform>(reporting);
    makeCore(false);
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        reporting->hook = [&] {
            EXPECT_EQ(core->uncaughtDepth(), 1);
            core->reportUncaughtError(thrown(t, qvmplus::Toplevel::kClassRangeError), nullptr, t);
        };
        core->reportUncaughtError(thrown(t, qvmplus::Toplevel::kClassTypeError), nullptr, t);
        ASSERT_EQ(reporting->reports.size(), 1u);
        EXPECT_EQ(reporting->reports[0], "TypeError: bad block\n");
        EXPECT_EQ(core->uncaughtDepth(), 0);
        reporting->hook = nullptr;
    });
}

TEST_F(PlayerQvmCoreTest, APlayerWithoutScriptHasNoCore) {
    // Frames, pause and resume run without a core.
    EXPECT_EQ(player()->vmCore(), nullptr);
    EXPECT_TRUE(platform->timerFired());
    EXPECT_TRUE(enterPlayer(*player(), [&] {
        PlayerQvmCoreAutoEnter scope(player()->vmCore());
        EXPECT_FALSE(scope.entered());
        player()->lifecycle().pause();
        player()->lifecycle().resume();
    }));
    EXPECT_EQ(player()->vmCore(), nullptr);
}

TEST_F(PlayerQvmCoreTest, LaunchFlagKeepsContentRunningAfterAVerifyError) {
    makeCore(false);
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        core->createNativeApplication(core->atomToScriptObject(t->objectClass()->construct(0, argv)),
                                      str("3.9.0.1380"), 1380, true);
        core->reportUncaughtError(thrown(t, qvmplus::Toplevel::kClassVerifyError), nullptr, t);
        EXPECT_TRUE(core->verifyErrorSeen());
        EXPECT_FALSE(player()->quitting().contentError());
        // Other errors set neither flag.
        core->reportUncaughtError(thrown(t, qvmplus::Toplevel::kClassTypeError), nullptr, t);
        EXPECT_EQ(errors.text(), "VerifyError: bad block\nTypeError: bad block\n");
    });
}

TEST_F(PlayerQvmCoreTest, UnhandledTextIsOneErrorReport) {
    makeCore(false);
    inCore([&] {
        core->console.writeCString("a trace line\n");
        core->reportUnhandledText(str("Error #2044: Unhandled ioError:."));
    });
    EXPECT_EQ(trace.text(), "a trace line\n");
    EXPECT_EQ(errors.text(), "Error #2044: Unhandled ioError:.\n");
}

TEST_F(PlayerQvmCoreTest, ExitWithoutTheVariableRaises2018) {
    ::unsetenv(PlayerQvmCore::kExitVariable);
    makeCore(false);
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        qvmplus::TryFrame frame(core);
        try {
            core->exitProcess(t, 3);
            ADD_FAILURE() << "no throw";
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            EXPECT_NE(text(core->atomToString(e.exception->atom())).find("2018"), std::string::npos);
        }
        EXPECT_FALSE(player()->quitting().exitRequested());
    });
}

TEST_F(PlayerQvmCoreTest, ExitEndsTheProcessWithTheStatusAfterShutdown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv(PlayerQvmCore::kExitVariable, "1", 1);
            makeCore(false);
            platform->setInputHandler([&](CorePlayer&, const HeadlessInput&) {
                core->exitProcess(core->toplevelForPlayer(nullptr), 7);
                std::fputs("after the native\n", stderr);
            });
            platform->inputArrived(HeadlessInput{});
            std::fputs("not reached\n", stderr);
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(7), "after the native");
}

// A legacy movie wrapper's link, recording what the core does to it.
class RecordingMovie : public LegacyMovieLink {
public:
    explicit RecordingMovie(const void* managed) : managed_(managed) {}
    const void* wrapper() const override { return managed_; }
    void detachFromNode() override { detached++; }
    void coreGone() override { gone++; }
    int detached = 0;
    int gone = 0;

private:
    const void* managed_;
};

TEST_F(PlayerQvmCoreTest, LegacyMoviesAreHiddenAndUnmarkedOnesDetachedBeforeASweep) {
    makeCore(false);
    struct Held {
        void* wrapper = nullptr;
    } held;
    std::optional<HXgc::GCRoot> root;
    RecordingMovie* kept = nullptr;
    RecordingMovie* dropped = nullptr;
    inCore([&] {
        root.emplace(gc, &held, sizeof held);
        held.wrapper = gc->allocate(32, 0);
        kept = new RecordingMovie(held.wrapper);
        dropped = new RecordingMovie(gc->allocate(32, 0));
        core->linkLegacyMovie(kept);
        core->linkLegacyMovie(dropped);
        EXPECT_EQ(core->firstLegacyMovie(), dropped);
        // The stored link is not the pointer, so the scan never sees it.
        EXPECT_NE(dropped->next.bits(), reinterpret_cast<uintptr_t>(kept));
    });
    inCore([&] { gc->collect(false, true); });
    EXPECT_EQ(dropped->detached, 1);
    EXPECT_EQ(kept->detached, 0);
    EXPECT_EQ(core->firstLegacyMovie(), kept);
    dropCore();
    EXPECT_EQ(kept->gone, 1);
    EXPECT_EQ(dropped->gone, 0);
    inCollector(gc, [&] { root.reset(); });
    delete kept;
    delete dropped;
}

// An application runtime's hook: refuses "File", maps app: URLs.
class RecordingHook : public ApiHook {
public:
    explicit RecordingHook(PlayerQvmCore* core) : core_(core) {}
    qvmplus::ScriptException* isApiAvailable(String* api, qvmplus::ScriptObject*) override {
        asked.push_back(qvmplus::UTF8StringCopy(api).c_str());
        if (asked.back() != "File") return nullptr;
        return qvmplus::ScriptException::create(core_->gc(), core_->internStaticLatin1("refused")->atom(),
                                                nullptr);
    }
    String* resolveUrl(String* url) override {
        asked.push_back(qvmplus::UTF8StringCopy(url).c_str());
        return asked.back().rfind("app:/", 0) == 0 ? core_->internStaticLatin1("file:///app/main.qvf")
                                                   : nullptr;
    }
    String* resolveRelativeUrl(String* base, String* relative) override {
        asked.push_back(std::string(qvmplus::UTF8StringCopy(base).c_str()) + "|" +
                        qvmplus::UTF8StringCopy(relative).c_str());
        return nullptr;
    }
    std::vector<std::string> asked;

private:
    PlayerQvmCore* core_;
};

TEST_F(PlayerQvmCoreTest, ApiHookAnswersAvailabilityAndApplicationUrls) {
    makeCore(false);
    inCore([&] {
        // Without a hook every API may be used and URLs follow the player's rules.
        core->checkApiAvailable("File");
        std::string url;
        EXPECT_FALSE(core->resolveApplicationUrl("app:/main.qvf", &url));

        RecordingHook hook(core);
        core->setApiHook(&hook);
        core->checkApiAvailable("Socket");
        qvmplus::TryFrame frame(core);
        try {
            core->checkApiAvailable("File");
            ADD_FAILURE() << "no throw";
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            EXPECT_EQ(text(core->atomToString(e.exception->atom())), "refused");
        }
        EXPECT_TRUE(core->resolveApplicationUrl("app:/main.qvf", &url));
        EXPECT_EQ(url, "file:///app/main.qvf");
        EXPECT_FALSE(core->resolveApplicationUrl("http://x/", &url));
        // A record without text is not offered to the hook.
        EXPECT_FALSE(core->resolveApplicationUrl(nullptr, &url));
        EXPECT_FALSE(core->resolveRelativeApplicationUrl("app:/", "b.qvf", &url));
        EXPECT_EQ(hook.asked,
                  (std::vector<std::string>{"Socket", "File", "app:/main.qvf", "http://x/", "app:/|b.qvf"}));
        core->setApiHook(nullptr);
    });
}

TEST_F(PlayerQvmCoreTest, LoginCredentialsIdsAndTheAliveToken) {
    makeCore(false);
    HXgc::GCWeakRef* alive = nullptr;
    inCore([&] {
        qvmplus::Toplevel* t = core->toplevelForPlayer(nullptr);
        qvmplus::ScriptObject* store = core->createLoginCredentialsStore(t);
        EXPECT_EQ(core->loginCredentials(), store);
        core->setApplicationId(str("game.tiles"));
        EXPECT_EQ(text(core->applicationId()), "game.tiles");
        // Objects that outlive the core watch the token.
        alive = HXgc::GC::weakRefFor(core->aliveToken());
        EXPECT_EQ(alive->referent(), core->aliveToken());
    });
    dropCore();
    inCollector(gc, [&] { EXPECT_EQ(alive->referent(), nullptr); });
}

} // namespace
} // namespace player::testing
