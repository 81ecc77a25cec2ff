#include <gtest/gtest.h>

#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player_test_content.h"
#include "tests/player/lib/PlayerTestLibrary.h"
#include "tests/player/lib/ProbeNatives.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::ProbeLeafObject;
using qvmplus::ProbeObject;

class PlainToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

class PlayerLibraryTest : public CorePlayerTest {
protected:
    PlainToplevels factory;
    PlayerQvmCore* core = nullptr;
};

TEST_F(PlayerLibraryTest, ManifestNamesTheClassIds) {
    const PlayerLibrary& library = playerTestLibrary();
    EXPECT_EQ(library.classId("vantel.probe:Probe"), 0);
    EXPECT_EQ(library.classId("vantel.probe:ProbeLog"), 1);
    EXPECT_EQ(library.classId("vantel.probe:Nothing"), -1);
}

TEST_F(PlayerLibraryTest, ContentConstructsTheLibraryClassAndCallsItsNative) {
    ProbeObject::pings = 0;
    ProbeObject::made = false;
    ProbeLeafObject::checks = ProbeLeafObject::intactChecks = 0;
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        core = new PlayerQvmCore(player(), gc, false, &playerTestLibrary(), &factory);
        player()->adoptVmCore(core);
        ASSERT_NE(core->playerPool(), nullptr);
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
        qvmplus::DomainEnv* base = core->playerDomainEnv(toplevel);
        ASSERT_NE(base, nullptr);

        core->aotBlocks.push_back(&qvmplus::aot::player_test_content::blockInfo);
        qvmplus::DomainEnv* env =
            qvmplus::DomainEnv::create(core, qvmplus::Domain::create(core, core->playerDomain()), base);
        env->setToplevel(toplevel);
        qvmplus::CodeContext* context =
            qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
        qvmplus::TryFrame frame(core);
        try {
            qvmplus::CoreStartup::loadAndRunBlock(
                core,
                qvmplus::ScriptBuffer::copyOf(qvmplus::aot::player_test_content::blockReference,
                                              qvmplus::AotBlockReference::kSize),
                toplevel, nullptr, context, core->apiVersion(), 0);
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            ADD_FAILURE() << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
        }
    }));
    EXPECT_EQ(ProbeObject::pings, 2);
    EXPECT_TRUE(ProbeObject::made);
    EXPECT_EQ(ProbeObject::lastResult, 42);
    // The content's slot writes left the native subclass's own fields alone.
    EXPECT_EQ(ProbeLeafObject::checks, 2);
    EXPECT_EQ(ProbeLeafObject::intactChecks, 2);
}

} // namespace
} // namespace player::testing
