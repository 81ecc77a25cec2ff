// Runs each Graphics case: main gets an Array of fresh Graphics objects,
// each drawing into a detached node, and answers how many it used; what it
// traced, then the command list of each used Graphics as text, must be the
// case's .out file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GraphicsListDump.h"
#include "api/display/GraphicsObject.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_display_graphics_cases.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

constexpr int32_t kGraphicsPerCase = 16;

class PlainToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

std::string runGraphicsCase(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, qvmplus::DomainEnv* env,
                            qvmplus::CodeContext* context, const std::string& name, TraceCapture& capture) {
    const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_display_graphics_cases::blockInfo;
    qvmplus::TryFrame frame(core);
    try {
        qvmplus::BlockNativeInfo record(&info);
        qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
            core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel, env->domain(),
            &record, core->apiVersion());
        qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
            core, toplevel, qvmplus::QbcEnv::create(core, pool, context));
        qvmplus::CoreStartup::runEntryScript(core, entry);
        qvmplus::ClassClosure* cls = caseClassNamed(entry, pool, name);
        if (!cls) {
            ADD_FAILURE() << "no class " << name;
            return std::string();
        }
        auto* graphics = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        for (int32_t i = 0; i < kGraphicsPerCase; ++i)
            qvmplus::ArrayObject::setIntProperty(graphics, i,
                                                 qvmplus::GraphicsObject::createDetached(toplevel)->atom());
        const qvmplus::Atom main = toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("main"));
        qvmplus::Atom argv[2] = {cls->atom(), graphics->atom()};
        const int32_t used =
            core->atomToInt32(qvmplus::QvmCore::atomToScriptObject(main)->call(1, argv));
        std::string out = capture.text();
        for (int32_t i = 0; i < used && i < kGraphicsPerCase; ++i) {
            auto* g = dynamic_cast<qvmplus::GraphicsObject*>(
                qvmplus::QvmCore::atomToScriptObject(qvmplus::ArrayObject::getIntProperty(graphics, i)));
            out += "g" + std::to_string(i) + ":" + dumpGraphicsList(g->node()->graphicsList()) + "\n";
        }
        return out;
    } catch (const qvmplus::ScriptThrow& e) {
        frame.resumeAfterThrow();
        ADD_FAILURE() << "uncaught: "
                      << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
        return std::string();
    }
}

class GraphicsCaseTest : public CorePlayerTest, public ::testing::WithParamInterface<std::string> {
protected:
    PlainToplevels factory;
};

TEST_P(GraphicsCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string expected = expectedCaseOutput(GRAPHICS_CASE_DIR, name);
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
        traced = runGraphicsCase(core, toplevel, env, context, name, capture);
    }));
    EXPECT_EQ(expected, traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphicsCaseTest, ::testing::ValuesIn(scriptCaseNames(GRAPHICS_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
