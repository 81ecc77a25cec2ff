// Script that runs too long or recurses too deep, in a player's VM core with
// the player library: the time-out errors of the deadline's watchdog reach
// compiled loops, and stack overflows give catchable errors, on the main
// thread's stack and on a worker-sized one.
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>

#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "lib/PlayerLibrary.h"
#include "lib_system_guard_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class ScriptGuardTest : public CorePlayerTest {
public:
    void TearDown() override {
        if (file) (void)enterPlayer(*player(), [&] { file->setSecurityContext(nullptr); });
        file.reset();
        CorePlayerTest::TearDown();
    }

    // What a run of GuardCases.<method> left: its trace lines, and the
    // exception that no script caught (its message, whether it was
    // catchable).
    struct Outcome {
        std::string traced;
        bool escaped = false;
        bool catchable = true;
        std::string message;
    };

    // The core over the player library and the guard block's class.
    void load() {
        ASSERT_TRUE(enterPlayer(*player(), [&] {
            core = new PlayerQvmCore(player(), gc, false, &playerLibrary(), &maker);
            player()->adoptVmCore(core);
            file = std::make_unique<ScriptPlayer>(&player()->contentHost());
            file->setSecurityContext(player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://cases.example/guard.qvf"), 10, false, 1, nullptr, 0, nullptr, true));
            toplevel = static_cast<PlayerToplevel*>(core->toplevelForPlayer(file.get()));
            qvmplus::DomainEnv* libraryEnv = toplevel->codeContext()->domainEnv;
            env = qvmplus::DomainEnv::create(core, qvmplus::Domain::create(core, libraryEnv->domain()),
                                             libraryEnv);
            env->setToplevel(toplevel);
            context = std::make_unique<PlayerCodeContext>(file.get(), file->securityContext(),
                                                          core->defaultCompatibilityFlags());
            context->domainEnv = env;
            qvmplus::TryFrame frame(core);
            try {
                const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_system_guard_cases::blockInfo;
                qvmplus::BlockNativeInfo record(&info);
                qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                    core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                    env->domain(), &record, core->apiVersion());
                qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                    core, toplevel, qvmplus::QbcEnv::create(core, pool, context.get()));
                qvmplus::CoreStartup::runEntryScript(core, entry);
                for (qvmplus::Traits* t : pool->classes) {
                    if (!t || !t->itraits) continue;
                    qvmplus::Multiname m(t->itraits->name.get(), t->itraits->ns.get());
                    qvmplus::ScriptObject* global = entry->findDefinition(&m);
                    cls = toplevel->getPropertyByMultiname(global->atom(), m, global->vtable());
                }
            } catch (const qvmplus::ScriptThrow&) {
                frame.resumeAfterThrow();
                ADD_FAILURE() << "the guard block did not load";
            }
        }));
    }

    Atom call(const char* method) {
        const Atom f = toplevel->getPublicProperty(cls, core->internStaticLatin1(method));
        Atom argv[1] = {cls};
        return qvmplus::QvmCore::atomToScriptObject(f)->call(0, argv);
    }

public:
    // Calls the method in a run of script under the deadline, as the
    // player's action step does. Runs on the calling thread.
    Outcome run(const char* method) {
        Outcome out;
        TraceCapture capture(player());
        EXPECT_TRUE(enterPlayer(*player(), [&] {
            ScriptDeadlineScope deadline(core);
            qvmplus::TryFrame frame(core);
            try {
                call(method);
            } catch (const qvmplus::ScriptThrow& e) {
                frame.resumeAfterThrow();
                out.escaped = true;
                out.catchable = !(e.exception->flags & qvmplus::ScriptException::kNotCatchable);
                const Atom value = e.exception->atom();
                if (qvmplus::QvmCore::atomToScriptObject(value)) {
                    const Atom m = toplevel->getPublicProperty(value, core->internStaticLatin1("message"));
                    out.message = qvmplus::UTF8StringCopy(core->atomToString(m)).c_str();
                }
            }
        }));
        out.traced = capture.text();
        return out;
    }

protected:
    PlayerToplevelMaker maker;
    std::unique_ptr<ScriptPlayer> file;
    std::unique_ptr<PlayerCodeContext> context;
    PlayerQvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;
    qvmplus::DomainEnv* env = nullptr;
    Atom cls = 0;
};

TEST_F(ScriptGuardTest, AnEndlessLoopGetsACatchableTimeoutThenAnUncatchableOne) {
    // A 100 ms limit, looked at every 5 ms: long enough that the script is
    // inside its try before the first time-out even on a loaded machine
    // (the time-out can be taken at the method's entry).
    player()->scriptClock().setScriptTimeLimit(100);
    player()->scriptClock().setScriptWatchdogIntervalMs(5);
    load();
    const Outcome o = run("endlessLoop");
    EXPECT_EQ(o.traced, "caught ScriptTimeoutError 1502 Error #1502\n");
    EXPECT_TRUE(o.escaped);
    EXPECT_FALSE(o.catchable);
    EXPECT_EQ(o.message, "Error #1503");
    EXPECT_FALSE(core->deadlineArmed());

    // The next run of script starts afresh.
    const Outcome next = run("loopInCallee");
    EXPECT_EQ(next.traced, "caught in caller 1502\n");
    EXPECT_FALSE(next.escaped);
}

TEST_F(ScriptGuardTest, UnboundedRecursionGivesCatchableStackOverflowErrors) {
    load();
    const Outcome o = run("recursion");
    EXPECT_EQ(o.traced, "0 StackOverflowError Error #1023\n"
                        "1 StackOverflowError Error #1023\n"
                        "2 StackOverflowError Error #1023\n");
    EXPECT_FALSE(o.escaped);
    EXPECT_EQ(core->overflowCount(), 0) << "the window is whole again";
}

// What of a thread's stack the thread sanitizer's own per-thread state
// takes: it lives in the static thread-local block, which the thread library
// carves from the top of the thread's stack (some 650 KB).
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerThreadState = 1024 * 1024;
#else
constexpr size_t kSanitizerThreadState = 0;
#endif

// A worker-sized thread: 256 KB of stack, whose end lies above where the
// plain 512 KB window would reach (both scaled alike where the sanitizers'
// frames are larger).
TEST_F(ScriptGuardTest, RecursionOnASmallThreadStackOverflowsCleanly) {
    load();
    struct Job {
        ScriptGuardTest* test;
        Outcome recursion;
    } job{this, {}};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(
        pthread_attr_setstacksize(&attr, 256 * 1024 * PlayerQvmCore::kStackScale + kSanitizerThreadState), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* j = static_cast<Job*>(p);
                      j->recursion = j->test->run("recursion");
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.recursion.traced, "0 StackOverflowError Error #1023\n"
                                    "1 StackOverflowError Error #1023\n"
                                    "2 StackOverflowError Error #1023\n");
    EXPECT_FALSE(job.recursion.escaped);
    EXPECT_EQ(core->overflowCount(), 0);
}

} // namespace
} // namespace player::testing
