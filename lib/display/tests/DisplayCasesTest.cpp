// Runs each display case: the case block is read into a player's VM core
// over the builtin and player blocks, its class's static main is called,
// and what it traced (through the player's trace) must be the case's .out
// file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/PlayerLibrary.h"
#include "lib_display_cases.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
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
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    std::stringstream list(DISPLAY_CASE_NAMES);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

class PlainToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

class DisplayCaseTest : public CorePlayerTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The class of that name among the block's, as its script defines it.
    static qvmplus::ClassClosure* classNamed(qvmplus::ScriptEnv* entry, qvmplus::PoolObject* pool,
                                             const std::string& name) {
        for (qvmplus::Traits* t : pool->classes) {
            if (!t || !t->itraits || qvmplus::UTF8StringCopy(t->itraits->name.get()).c_str() != name)
                continue;
            qvmplus::Multiname m(t->itraits->name.get(), t->itraits->ns.get());
            qvmplus::ScriptObject* global = entry->findDefinition(&m);
            const Atom value = entry->toplevel()->getPropertyByMultiname(global->atom(), m, global->vtable());
            if (qvmplus::ScriptObject* o = qvmplus::QvmCore::atomToScriptObject(value))
                return o->asClassClosure();
        }
        return nullptr;
    }

    PlainToplevels factory;
};

TEST_P(DisplayCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    std::ifstream in(std::string(DISPLAY_CASE_DIR) + "/" + name + ".out", std::ios::binary);
    ASSERT_TRUE(in) << "no " << name << ".out";
    std::stringstream expected;
    expected << in.rdbuf();

    std::string traced;
    TraceCapture capture(player());
    ASSERT_TRUE(player()->enterPlayer([&] {
        auto* core = new PlayerQvmCore(player(), gc, true, &playerLibrary(), &factory);
        player()->adoptVmCore(core);
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
        qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
            core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
        env->setToplevel(toplevel);
        qvmplus::CodeContext* context =
            qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
        qvmplus::TryFrame frame(core);
        try {
            const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_display_cases::blockInfo;
            qvmplus::BlockNativeInfo record(&info);
            qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                env->domain(), &record, core->apiVersion());
            qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, toplevel, qvmplus::QbcEnv::create(core, pool, context));
            qvmplus::CoreStartup::runEntryScript(core, entry);
            qvmplus::ClassClosure* cls = classNamed(entry, pool, name);
            ASSERT_NE(cls, nullptr) << "no class " << name;
            const Atom main = toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("main"));
            Atom argv[1] = {cls->atom()};
            qvmplus::QvmCore::atomToScriptObject(main)->call(0, argv);
            traced = capture.text();
        } catch (const qvmplus::ScriptThrow& e) {
            frame.resumeAfterThrow();
            ADD_FAILURE() << "uncaught: "
                          << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
        }
    }));
    EXPECT_EQ(expected.str(), traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayCaseTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
