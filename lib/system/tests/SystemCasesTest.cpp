// Runs each system case: the case block is read as content of a file into
// a domain over the player library's, in the toplevel the system API makes
// for that file; its class's static main is called, and what it traced
// must be the case's .out file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "host/foundation/UserDefaults.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/LocalFileTest.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_system_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/SecurityContextTable.h"
#include "shell/player/CTContentCommands.h"

namespace player::testing {
namespace {

class SystemCaseTest : public ScriptFileTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        ScriptFileTest::SetUp();
        // The shell keeps the language code of the first list it sees.
        hostfoundation::UserDefaults::standard().setOverride(
            "AppleLanguages", hostfoundation::PropertyValue::Array{std::string("de-DE"), std::string("en")});
    }
    void TearDown() override {
        hostfoundation::UserDefaults::standard().removeOverride("AppleLanguages");
        ScriptFileTest::TearDown();
    }

    // The legacy capabilities object of the file's domain, at "System" ->
    // "capabilities" of its global object, with the values the shell gives
    // its content (a screen scale of 2).
    void fillCapabilities() {
        SecurityContextScope scope(&player()->security(), file->securityContext());
        ScriptObject* global = player()->legacy().globalObject(true);
        ScriptObject* system = player()->legacy().createScriptObject(4);
        global->setVariableByName("System", ScriptAtom::fromObject(system, &player()->legacy()));
        ScriptObject* capabilities = player()->legacy().createScriptObject(16);
        system->setVariableByName("capabilities", ScriptAtom::fromObject(capabilities, &player()->legacy()));
        ctshell::fillLegacyCapabilities(*player(), capabilities, ctshell::gatherCapabilities(10, 2.0), 10);
    }
};

TEST_P(SystemCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string expected = expectedCaseOutput(SYSTEM_CASE_DIR, name);
    std::string traced;
    TraceCapture capture(player());
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        auto* core = new PlayerQvmCore(player(), gc, false, &playerLibrary(), &maker);
        player()->adoptVmCore(core);
        file = std::make_unique<ScriptPlayer>(&player()->contentHost());
        file->setSecurityContext(player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://cases.example/case.qvf"), 10, false, 1, nullptr, 0, nullptr, true));
        auto* toplevel = static_cast<PlayerToplevel*>(core->toplevelForPlayer(file.get()));
        fillCapabilities();
        qvmplus::DomainEnv* libraryEnv = toplevel->codeContext()->domainEnv;
        qvmplus::DomainEnv* env =
            qvmplus::DomainEnv::create(core, qvmplus::Domain::create(core, libraryEnv->domain()), libraryEnv);
        env->setToplevel(toplevel);
        PlayerCodeContext context(file.get(), file->securityContext(), core->defaultCompatibilityFlags());
        context.domainEnv = env;
        traced = runScriptCase(core, toplevel, env, &context, qvmplus::aot::lib_system_cases::blockInfo, name,
                               capture);
    }));
    EXPECT_EQ(expected, traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemCaseTest, ::testing::ValuesIn(scriptCaseNames(SYSTEM_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
