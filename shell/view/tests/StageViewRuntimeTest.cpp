// The stage view beside a started runtime: the runtime makes the process's
// one player and hands it over through its window, so a display-link tick
// before that makes no second player and draws nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "api/services/NimbraRuntime.h"
#include "gc/tests/HeapTestSupport.h"
#include "lib/PlayerLibrary.h"
#include "shell/player/CTPlayer.h"
#include "shell/player/CTPlayerHolder.h"
#include "shell/player/CTRuntime.h"
#include "shell/view/CTStageView.h"

namespace ctshell {
namespace {

class StageViewRuntimeTest : public HXgc::HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        CTRuntime::setPlayerLibrary(&player::playerLibrary());
        folder =
            std::filesystem::temp_directory_path() / ("nimbra-stage-runtime-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("NIMBRA_USER_ROOT", folder.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("NIMBRA_USER_ROOT");
        std::filesystem::remove_all(folder);
        HeapTest::TearDown();
    }
    std::filesystem::path folder;
};

TEST_F(StageViewRuntimeTest, TickBeforeTheHandOverMakesNoPlayer) {
    auto* runtime = new CTRuntime();
    runtime->start(u"/opt/Game.app", u"/opt/Game.app/Main.qvf", false, false, nullptr);
    ASSERT_TRUE(player::NimbraRuntime::isStarted());
    ASSERT_NE(nullptr, runtime->holder());
    CTPlayer* runtimePlayer = runtime->holder()->ctPlayer();
    ASSERT_NE(nullptr, runtimePlayer);
    {
        CTStageView view({{0, 0}, {320, 480}}, nullptr);
        view._stopAnimation();
        view._displayTimerDraw();
        EXPECT_EQ(nullptr, view.player());
        EXPECT_EQ(nullptr, view._player());
        EXPECT_FALSE(view.loadMovieWithURLString("app:/Main.qvf"));
        // The runtime's player is untouched.
        EXPECT_EQ(nullptr, runtimePlayer->hostView());
    }
    delete runtime;
    EXPECT_FALSE(player::NimbraRuntime::isStarted());
}

} // namespace
} // namespace ctshell
