// Runs each display-object case in a player with its stage: the player's
// stage display list gets a Stage object at the core's start-up, and the
// case block runs as content of a local file, so that display objects
// record a creator. What a case traces, then any error the player
// reported (after a line "-- errors"), must be the case's .out file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/display/StageObject.h"
#include "lib/PlayerLibrary.h"
#include "lib/tests/ScriptCaseRunner.h"
#include "lib_display_object_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

// Plain toplevels; the stage is the library's Stage over the stage root.
class StageToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore* core, qvmplus::Toplevel* toplevel) override {
        DisplayList* list = core->player()->stageDisplayList();
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.display:Stage");
        if (!list || !cls) return nullptr;
        core->setNodeForConstruction(list->rootNode());
        qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
        return qvmplus::QvmCore::atomToScriptObject(cls->construct(0, argv));
    }
};

// Reads the case block, gives the case class's static theStage the stage
// when it declares one, and calls its main; what was traced meanwhile.
std::string runStageCase(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, qvmplus::DomainEnv* env,
                         qvmplus::CodeContext* context, const std::string& name, TraceCapture& capture) {
    const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_display_object_cases::blockInfo;
    qvmplus::TryFrame frame(core);
    try {
        qvmplus::ClassClosure* cls = loadCaseClass(core, toplevel, env, context, info, name);
        if (!cls) return std::string();
        qvmplus::String* stageName = core->internStaticLatin1("theStage");
        if (qvmplus::atomIsNull(toplevel->getPublicProperty(cls->atom(), stageName)))
            toplevel->setPublicProperty(cls->atom(), stageName, core->firstStage()->atom());
        // A case that declares adoptNode gets a shape node left for the
        // first display object it constructs, as the timeline leaves one.
        if (qvmplus::atomIsNull(
                toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("adoptNode")))) {
            SObject* node = SObject::construct(core->gc(), &core->player()->displayHost());
            auto* character = new CharacterRecord();
            character->kind = kShapeChar;
            character->flags |= CharacterRecord::kPrivateRecord;
            node->setCharacter(character);
            node->flags |= kPrivateCharacter | kNodeVisible;
            node->xScale = node->yScale = 100;
            node->name = core->player()->displayHost().nameToAtom(std::string("placed"));
            core->setNodeForConstruction(node);
        }
        const qvmplus::Atom main = toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("main"));
        qvmplus::Atom argv[1] = {cls->atom()};
        qvmplus::QvmCore::atomToScriptObject(main)->call(0, argv);
        core->setNodeForConstruction(nullptr);
        // The fixture of content: each [object, width, height] of the static
        // sized gets that extent (pixels) as its character's bounds, then
        // the static check runs.
        // The objects of the static foreign become content of another site.
        const qvmplus::Atom foreign =
            toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("foreign"));
        if (qvmplus::ScriptObject* list = qvmplus::QvmCore::atomToScriptObject(foreign)) {
            SecurityContext* other = core->player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://other.example/Other.qvf"), 10, false, kCreateLocalWithFile, nullptr, 0,
                nullptr, true);
            for (uint32_t i = 0; i < list->getLength(); i++)
                if (auto* object = dynamic_cast<qvmplus::DisplayObject*>(
                        qvmplus::QvmCore::atomToScriptObject(list->getPropertyByIndex(i))))
                    object->setCreatorContext(other);
        }
        const qvmplus::Atom sized =
            toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("sized"));
        if (qvmplus::ScriptObject* list = qvmplus::QvmCore::atomToScriptObject(sized)) {
            for (uint32_t i = 0; i < list->getLength(); i++) {
                qvmplus::ScriptObject* row =
                    qvmplus::QvmCore::atomToScriptObject(list->getPropertyByIndex(i));
                auto* object = dynamic_cast<qvmplus::DisplayObject*>(
                    qvmplus::QvmCore::atomToScriptObject(row->getPropertyByIndex(0)));
                const int32_t w = core->atomToInt32(row->getPropertyByIndex(1));
                const int32_t h = core->atomToInt32(row->getPropertyByIndex(2));
                SObject* node = object ? object->node() : nullptr;
                if (!node || !node->character) continue;
                node->character->shapeBounds = SRECT{0, w * 20, 0, h * 20};
                node->character->edgeBounds = node->character->shapeBounds;
            }
            const qvmplus::Atom check =
                toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1("check"));
            qvmplus::QvmCore::atomToScriptObject(check)->call(0, argv);
        }
        std::string out = capture.text();
        // The mouse drag the case left, as the player keeps it.
        if (const MouseDrag& drag = core->player()->mouseInput().state().drag; drag.active) {
            const SRECT& r = drag.constraint;
            out += "drag limits " + std::to_string(r.xmin) + " " + std::to_string(r.xmax) + " " +
                   std::to_string(r.ymin) + " " + std::to_string(r.ymax) + "\n";
        }
        return out;
    } catch (const qvmplus::ScriptThrow& e) {
        failUncaught(core, frame, e);
        return capture.text();
    }
}

class DisplayObjectCaseTest : public CorePlayerTest, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override {
        // Nodes and objects go while the player they call is here.
        enterPlayer(*player(), [&] { gc->collect(false, true); });
        CorePlayerTest::TearDown();
    }
    StageToplevels factory;
};

TEST_P(DisplayObjectCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string expected = expectedCaseOutput(DISPLAYOBJ_CASE_DIR, name);
    std::string traced;
    TraceCapture capture(player());
    ReportCapture reports(player());
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        auto* core = new PlayerQvmCore(player(), gc, true, &playerLibrary(), &factory);
        player()->adoptVmCore(core);
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
        ASSERT_NE(core->firstStage(), nullptr);
        qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
            core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
        env->setToplevel(toplevel);
        // A case named ...V9Cases runs as content of version 9. Transform
        // cases see the stage through a fitted view of two samples a pixel.
        const bool version9 = name.size() > 7 && name.compare(name.size() - 7, 7, "V9Cases") == 0;
        if (name.rfind("Transform", 0) == 0)
            player()->stageDisplayList()->rootState.matrix = MATRIX::floating(0.1f, 0, 0, 0.1f);
        SecurityContext* security = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("file:///cases/Main.qvf"), version9 ? 9 : 10, false, kCreateLocalWithFile, nullptr,
            0, nullptr, true);
        // A case named StageOwner... runs as code of another site than the
        // root content, which owns the stage.
        if (name.rfind("StageOwner", 0) == 0)
            player()->rootPlayer()->setSecurityContext(player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://owner.example/Owner.qvf"), 10, false, kCreateLocalWithFile, nullptr, 0,
                nullptr, true));
        PlayerCodeContext context(nullptr, security, core->defaultCompatibilityFlags());
        context.domainEnv = env;
        traced = runStageCase(core, toplevel, env, &context, name, capture);
    }));
    const std::string reported = reports.text();
    if (!reported.empty()) traced += "-- errors\n" + reported;
    EXPECT_EQ(expected, traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayObjectCaseTest,
                         ::testing::ValuesIn(scriptCaseNames(DISPLAYOBJ_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace player::testing
