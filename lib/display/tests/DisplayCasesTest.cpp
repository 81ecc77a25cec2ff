// Runs each display case: the case block is read into a player's VM core
// over the builtin and player blocks, its class's static main is called,
// and what it traced (through the player's trace) must be the case's .out
// file.
#include <gtest/gtest.h>

#include <string>

#include "lib/PlayerLibrary.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_display_cases.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

class PlainToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

class DisplayCaseTest : public CorePlayerTest, public ::testing::WithParamInterface<std::string> {
protected:
    PlainToplevels factory;
};

TEST_P(DisplayCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string expected = expectedCaseOutput(DISPLAY_CASE_DIR, name);
    std::string traced;
    TraceCapture capture(player());
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        auto* core = new PlayerQvmCore(player(), gc, true, &playerLibrary(), &factory);
        player()->adoptVmCore(core);
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
        qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
            core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
        env->setToplevel(toplevel);
        qvmplus::CodeContext* context =
            qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
        traced = runScriptCase(core, toplevel, env, context, qvmplus::aot::lib_display_cases::blockInfo, name,
                               capture);
    }));
    EXPECT_EQ(expected, traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayCaseTest, ::testing::ValuesIn(scriptCaseNames(DISPLAY_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
