// The shell's runtime object, its exit clean-up, the player's holder and
// the set-up of the platform globals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/services/Deleteable.h"
#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "gc/tests/HeapTestSupport.h"
#include "lib/PlayerLibrary.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/PlatformProcessInterface.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "shell/player/CTGlobalsSetup.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTPlayerHolder.h"
#include "shell/player/CTRuntime.h"

namespace ctshell {
namespace {

int cleanups = 0;
void countCleanup() {
    ++cleanups;
}

// Runs before any test here registers a clean-up: nothing is armed yet.
TEST(ExitCleanupTest, RunsOnlyOnceAfterRegistration) {
    runExitCleanup();
    EXPECT_EQ(0, cleanups);
    registerExitCleanup(countCleanup);
    runExitCleanup();
    EXPECT_EQ(1, cleanups);
    runExitCleanup();
    EXPECT_EQ(1, cleanups);
    // A new registration arms it again.
    registerExitCleanup(countCleanup);
    runExitCleanup();
    EXPECT_EQ(2, cleanups);
}

struct RecordingDelegate : RuntimeExitDelegate {
    void setExitCode(int32_t code) override { calls.push_back("exit " + std::to_string(code)); }
    void setInSystemInitiatedExitSequence(bool on) override {
        calls.push_back(std::string("system exit ") + (on ? "on" : "off"));
    }
    std::vector<std::string> calls;
};

// Records the destructor's steps.
class RecordingRuntime : public CTRuntime {
public:
    explicit RecordingRuntime(std::vector<std::string>* log) : log_(log) {}
    ~RecordingRuntime() override { destroyInOrder(); }

protected:
    void shutdownPlayer() override {
        CTPlayer* p = holder() ? holder()->ctPlayer() : nullptr;
        CTRuntime::shutdownPlayer();
        log_->push_back(p && p->isShutDown() ? "player shut down" : "no player");
    }
    void teardownRuntime() override {
        CTRuntime::teardownRuntime();
        log_->push_back(core() ? "base teardown left a core" : "base teardown");
    }
    void deleteRoot() override {
        log_->push_back(root() ? "root" : "no root");
        CTRuntime::deleteRoot();
    }
    void collectFinally() override {
        CTRuntime::collectFinally();
        log_->push_back("final collection");
    }
    void deleteDeleteables() override {
        CTRuntime::deleteDeleteables();
        log_->push_back("deleteables " + std::to_string(player::runtime::deleteableCount()));
    }
    void deleteHolder() override {
        CTRuntime::deleteHolder();
        log_->push_back(CTPlayerHolder::current() ? "holder kept" : "holder");
    }
    void deleteCollector() override {
        CTRuntime::deleteCollector();
        log_->push_back(gc() ? "collector kept" : "collector");
    }
    void destroyHeap() override {
        CTRuntime::destroyHeap();
        log_->push_back(HXgc::GCHeap::instance() ? "heap kept" : "heap");
    }

private:
    std::vector<std::string>* log_;
};

class RuntimeTest : public HXgc::HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        CTRuntime::setPlayerLibrary(&player::playerLibrary());
        CTRuntime::setExitDelegate(&delegate);
        folder =
            std::filesystem::temp_directory_path() / ("nimbra-shell-runtime-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("NIMBRA_USER_ROOT", folder.c_str(), 1);
    }
    void TearDown() override {
        CTRuntime::setExitDelegate(nullptr);
        unsetenv("NIMBRA_USER_ROOT");
        std::filesystem::remove_all(folder);
        HeapTest::TearDown();
    }
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    RecordingDelegate delegate;
    std::filesystem::path folder;
};

TEST_F(RuntimeTest, StartsOverItsHolderAndTearsDownInOrder) {
    std::vector<std::string> log;
    auto* runtime = new RecordingRuntime(&log);
    EXPECT_EQ(runtime, player::NimbraRuntime::instance());
    ASSERT_NE(nullptr, runtime->gc());
    ASSERT_NE(nullptr, runtime->root());
    runtime->start(u"/opt/Game.app", u"/opt/Game.app/Main.qvf", false, false, nullptr);
    EXPECT_TRUE(player::NimbraRuntime::isStarted());
    ASSERT_NE(nullptr, runtime->holder());
    EXPECT_EQ(runtime->holder(), CTPlayerHolder::current());
    EXPECT_EQ(runtime->holder()->player(), runtime->player());
    EXPECT_EQ(runtime->gc(), runtime->player()->legacy().collector());
    ASSERT_NE(nullptr, runtime->core());
    EXPECT_EQ(uint32_t(player::kSandboxRuntime), runtime->runtimeContext()->sandboxType());

    runtime->setRootContentUrl("app:/Main.qvf", runtime->toplevel());
    ASSERT_NE(nullptr, runtime->contentContext());
    EXPECT_EQ("app:/Main.qvf", runtime->contentContext()->urlText());
    // Content loaded over the root with no caller (its context cleared)
    // is placed by the same rule: in the application's sandbox, whose code
    // the runtime's toplevel owns.
    player::ScriptPlayer* root = runtime->player()->rootPlayer();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(runtime->contentContext(), root->securityContext());
    root->setSecurityContext(nullptr);
    root->setUrl("app:/Other.qvf");
    root->setContentVersion(runtime->maxContentVersion());
    bool stop = false;
    EXPECT_FALSE(runtime->player()->movieSecurityStep(root, &stop));
    ASSERT_NE(nullptr, root->securityContext());
    EXPECT_EQ("app:/Other.qvf", root->securityContext()->urlText());
    EXPECT_EQ(runtime->contentContext()->currentDomain, root->securityContext()->currentDomain);
    EXPECT_EQ(uint32_t(player::kSandboxApplication), root->securityContext()->sandboxType());
    EXPECT_EQ(runtime->toplevel(), root->securityContext()->domain()->codeContextOwner);

    runtime->requestExit(4);
    EXPECT_EQ((std::vector<std::string>{"exit 4", "system exit off"}), delegate.calls);
    runtime->cancelSystemExit();
    EXPECT_EQ("system exit off", delegate.calls.back());

    delete runtime;
    EXPECT_EQ((std::vector<std::string>{"player shut down", "base teardown", "root", "final collection",
                                        "deleteables 0", "holder", "collector", "heap"}),
              log);
    EXPECT_EQ(nullptr, player::NimbraRuntime::instance());
    EXPECT_FALSE(player::NimbraRuntime::isStarted());
}

TEST_F(RuntimeTest, InstanceAfterTheCleanupIsANewRuntime) {
    CTRuntime* first = CTRuntime::instance();
    EXPECT_TRUE(CTRuntime::exists());
    EXPECT_EQ(first, CTRuntime::instance());
    runExitCleanup();
    EXPECT_FALSE(CTRuntime::exists());
    EXPECT_EQ(nullptr, player::NimbraRuntime::instance());
    EXPECT_EQ(nullptr, HXgc::GCHeap::instance());
    CTRuntime* second = CTRuntime::instance();
    EXPECT_TRUE(CTRuntime::exists());
    EXPECT_EQ(second, player::NimbraRuntime::instance());
    runExitCleanup();
    EXPECT_FALSE(CTRuntime::exists());
}

TEST_F(RuntimeTest, CreatePlayerUsesTheCollectorItIsGiven) {
    HXgc::GCHeap::initEnterLock();
    HXgc::GCHeap* heap = makeHeap(1024);
    HXgc::GC* gc = nullptr;
    {
        HXgc::HeapEnterFrame frame;
        frame.run([&] {
            HXgc::GCAutoEnter outside(nullptr);
            gc = new HXgc::GC(heap, HXgc::GCConfig());
        });
    }
    player::CTGlobals globals;
    prepareGlobals(&globals);
    EXPECT_GT(globals.createdAt, 0);
    // The platform's native processes are made through the foundation.
    std::unique_ptr<player::PlatformProcessInterface> process(player::newPlatformProcess());
    EXPECT_NE(nullptr, process);
    CTPlayer* given = createPlayer(&globals, gc, 0);
    ASSERT_NE(nullptr, given);
    EXPECT_EQ(gc, given->legacy().collector());
    // The player keeps its own set-up of the globals.
    EXPECT_EQ(1, globals.preparedPlayers());
    CTPlayer* own = createPlayer(&globals, nullptr, 0);
    ASSERT_NE(nullptr, own);
    HXgc::GC* made = own->legacy().collector();
    EXPECT_NE(gc, made);
    CTPlayer::deletePlayer(own);
    CTPlayer::deletePlayer(given);
    EXPECT_EQ(0, globals.preparedPlayers());
    for (HXgc::GC* collector : {made, gc}) {
        HXgc::HeapEnterFrame frame;
        frame.run([&] { delete collector; });
    }
}

TEST_F(RuntimeTest, AnOwnedHeapLeavesALeakReportOfNothing) {
    player::CTGlobals globals;
    globals.ownsHeap = 1;
    globals.settings.enableLeakFile = 1;
    prepareGlobals(&globals);
    ASSERT_NE(nullptr, HXgc::GCHeap::instance());
    EXPECT_EQ(kOwnedHeapOutOfMemoryStatus, HXgc::GCHeap::instance()->config().oomExitStatus);
    writeLeakReport(&globals);
    EXPECT_EQ(nullptr, HXgc::GCHeap::instance());
    EXPECT_EQ("Leaked bytes: 0", readFile(folder / "Documents" / "Logs" / "leaks.txt"));
}

TEST_F(RuntimeTest, WithoutTheSettingNoReportIsWritten) {
    player::CTGlobals globals;
    globals.ownsHeap = 1;
    prepareGlobals(&globals);
    writeLeakReport(&globals);
    EXPECT_EQ(nullptr, HXgc::GCHeap::instance());
    EXPECT_FALSE(std::filesystem::exists(folder / "Documents" / "Logs" / "leaks.txt"));
}

} // namespace
} // namespace ctshell
