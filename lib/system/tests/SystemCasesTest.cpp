// Runs each system case: the case block is read as content of a file into
// a domain over the player library's, in the toplevel the system API makes
// for that file; its class's static main is called, and what it traced
// must be the case's .out file.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/system/HeadlessToplevelHost.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/PlayerToplevelMaker.h"
#include "lib/PlayerLibrary.h"
#include "lib_system_cases.h"
#include "platform/host/foundation/UserDefaults.h"
#include "platform/ios/player/CTContentCommands.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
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

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    std::stringstream list(SYSTEM_CASE_NAMES);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

class SystemCaseTest : public CorePlayerTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        PlayerToplevel::setDefaultHost(&host);
        // The shell keeps the language code of the first list it sees.
        hostfoundation::UserDefaults::standard().setOverride(
            "AppleLanguages", hostfoundation::PropertyValue::Array{std::string("de-DE"), std::string("en")});
    }
    void TearDown() override {
        hostfoundation::UserDefaults::standard().removeOverride("AppleLanguages");
        PlayerToplevel::setDefaultHost(nullptr);
        if (file) (void)player()->enterPlayer([&] { file->setSecurityContext(nullptr); });
        file.reset();
        CorePlayerTest::TearDown();
    }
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

    // The legacy capabilities object of the file's domain, at "System" ->
    // "capabilities" of its global object, with the values the shell gives
    // its content (a screen scale of 2).
    void fillCapabilities() {
        SecurityContextScope scope(player(), file->securityContext());
        ScriptObject* global = player()->globalObject(true);
        ScriptObject* system = player()->createScriptObject(4);
        global->setVariableByName("System", ScriptAtom::fromObject(system, player()));
        ScriptObject* capabilities = player()->createScriptObject(16);
        system->setVariableByName("capabilities", ScriptAtom::fromObject(capabilities, player()));
        ctshell::fillLegacyCapabilities(*player(), capabilities, ctshell::gatherCapabilities(10, 2.0), 10);
    }

    HeadlessToplevelHost host;
    PlayerToplevelMaker maker;
    std::unique_ptr<ScriptPlayer> file;
};

TEST_P(SystemCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    std::ifstream in(std::string(SYSTEM_CASE_DIR) + "/" + name + ".out", std::ios::binary);
    ASSERT_TRUE(in) << "no " << name << ".out";
    std::stringstream expected;
    expected << in.rdbuf();

    std::string traced;
    TraceCapture capture(player());
    ASSERT_TRUE(player()->enterPlayer([&] {
        auto* core = new PlayerQvmCore(player(), gc, false, &playerLibrary(), &maker);
        player()->adoptVmCore(core);
        file = std::make_unique<ScriptPlayer>(player());
        file->setSecurityContext(player()->securityContexts()->contextForUrl(
            UrlResolution("http://cases.example/case.qvf"), 10, false, 1, nullptr, 0, nullptr, true));
        auto* toplevel = static_cast<PlayerToplevel*>(core->toplevelForPlayer(file.get()));
        fillCapabilities();
        qvmplus::DomainEnv* libraryEnv = toplevel->codeContext()->domainEnv;
        qvmplus::DomainEnv* env =
            qvmplus::DomainEnv::create(core, qvmplus::Domain::create(core, libraryEnv->domain()), libraryEnv);
        env->setToplevel(toplevel);
        PlayerCodeContext context(file.get(), file->securityContext(), core->defaultCompatibilityFlags());
        context.domainEnv = env;
        qvmplus::TryFrame frame(core);
        try {
            const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_system_cases::blockInfo;
            qvmplus::BlockNativeInfo record(&info);
            qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                env->domain(), &record, core->apiVersion());
            qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                core, toplevel, qvmplus::QbcEnv::create(core, pool, &context));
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

INSTANTIATE_TEST_SUITE_P(Cases, SystemCaseTest, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
