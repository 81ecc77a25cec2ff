// The stage object past the player's teardown: the player frees the stage's
// display list and its root node itself, while a script reference (here the
// test's count) may keep the stage alive. The stage-video availability
// event: once, at the first frame tick with a display context.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/display/DivorEviviObject.h"
#include "api/display/NativeWindowObject.h"
#include "api/display/StageObject.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/system/StageService.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace player::testing {
namespace {

class StageObjectTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
        heldRoot = std::make_unique<HXgc::GCRoot>(gc, &held, uint32_t(sizeof held));
    }
    void TearDown() override {
        heldRoot.reset();
        SystemApiTest::TearDown();
    }
    // The first stage of a new content file of that URL, with a count of
    // the test's (in the player).
    qvmplus::StageObject* countedFirstStage(const char* url) {
        (void)toplevelFor(file(url));
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        if (stage) HXgc::RCObject::incrementRef(stage);
        return stage;
    }
    // A stage and a weak reference the test holds past the player's calls.
    struct Held {
        qvmplus::StageObject* stage = nullptr;
        HXgc::GCWeakRef* weak = nullptr;
    } held;
    std::unique_ptr<HXgc::GCRoot> heldRoot;
};

TEST_F(StageObjectTest, AStageHeldPastTheTeardownLetsGoOfItsListAndRoot) {
    uint32_t countBefore = 0;
    inCore([&] {
        held.stage = countedFirstStage("http://one.example/stage.qvf");
        ASSERT_NE(held.stage, nullptr);
        DisplayList* list = player()->stageDisplayList();
        ASSERT_EQ(held.stage->displayList(), list);
        ASSERT_EQ(held.stage->node(), list->rootNode());
        ASSERT_EQ(list->stageObject, held.stage);
        countBefore = held.stage->refCount();
        held.weak = HXgc::GC::weakRefFor(held.stage);
    });
    ASSERT_NE(held.stage, nullptr);

    player()->shutdown();
    inCollector(gc, [&] {
        EXPECT_EQ(held.stage->displayList(), nullptr);
        EXPECT_EQ(held.stage->node(), nullptr);
        // The list and the root node gave back their counts: the test's is
        // the one left.
        EXPECT_LT(held.stage->refCount(), countBefore);
        EXPECT_EQ(held.stage->refCount(), 1u);
        // Marked again, it traces nothing that was freed.
        gc->collect(false, true);
        ASSERT_EQ(held.weak->get<qvmplus::StageObject>(), held.stage);
        // Its last count gone, the stage is reaped outside any sweep.
        qvmplus::StageObject* stage = held.stage;
        held.stage = nullptr;
        HXgc::RCObject::decrementRef(stage);
        gc->collect(false, true);
        EXPECT_EQ(held.weak->get<qvmplus::StageObject>(), nullptr);
    });
}

TEST_F(StageObjectTest, TheAvailabilityEventWaitsForATickWithADisplayContextAndComesOnce) {
    inCore([&] {
        PlayerToplevel* toplevel = toplevelFor(file("http://one.example/video.qvf"));
        RunningContent running(core, toplevel->codeContext());
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        qvmplus::ClassClosure* listeners = loadDisplayTestClass(core, toplevel, "SelectListeners");
        ASSERT_NE(listeners, nullptr);
        auto heard = [&] { return toplevel->getPublicProperty(listeners->atom(), str("heard")); };
        stage->addEventListener(
            str("divorEviviAvailability"),
            core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str("hear"))), false, 0,
            false);
        EXPECT_TRUE(stage->divorEviviAvailabilityPending());
        // No view, then a view without a display context: nothing is sent.
        player()->frameTick().notifyFrameListeners();
        auto shown = std::make_unique<HeadlessView>(player(), ViewSize{40, 30});
        ASSERT_EQ(shown->view()->displayContext(), nullptr);
        player()->frameTick().notifyFrameListeners();
        EXPECT_EQ(heard(), core->intToAtom(0));
        EXPECT_TRUE(stage->divorEviviAvailabilityPending());
        // Drawn, the view has its context: the next tick sends the event once.
        shown->drawFrame();
        ASSERT_NE(shown->view()->displayContext(), nullptr);
        EXPECT_EQ(heard(), core->intToAtom(0)) << "sent before the tick";
        player()->frameTick().notifyFrameListeners();
        EXPECT_EQ(heard(), core->intToAtom(1));
        player()->frameTick().notifyFrameListeners();
        EXPECT_EQ(heard(), core->intToAtom(1));
        EXPECT_FALSE(stage->divorEviviAvailabilityPending());
        shown.reset();
    });
}

// Stage.divorEvivis: empty on a headless view; one DivorEvivi a plane when
// the display offers two, the same vector while the planes stay, setters
// checked and laid out on the next frame.
TEST_F(StageObjectTest, TheStagesDivorEvivisAreThePlanesTheDisplayOffers) {
    inCore([&] {
        PlayerToplevel* toplevel = toplevelFor(file("http://one.example/planes.qvf"));
        RunningContent running(core, toplevel->codeContext());
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        auto shown = std::make_unique<HeadlessView>(player(), ViewSize{40, 30});
        shown->drawFrame();
        ASSERT_NE(shown->context(), nullptr);
        EXPECT_EQ(stage->get_divorEvivis()->getLength(), 0u) << "a headless display offers none";

        shown->context()->offerPlanes(2);
        shown->context()->colorSpaces = {0, 21, 17};
        // With planes offered, stage video is reported available.
        qvmplus::ClassClosure* listeners = loadDisplayTestClass(core, toplevel, "SelectListeners");
        ASSERT_NE(listeners, nullptr);
        stage->addEventListener(
            str("divorEviviAvailability"),
            core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str("hear"))), false, 0,
            false);
        player()->frameTick().notifyFrameListeners();
        EXPECT_EQ(
            utf8(core->atomToString(toplevel->getPublicProperty(listeners->atom(), str("lastAvailability")))),
            "available");
        qvmplus::ScriptObject* list = stage->get_divorEvivis();
        ASSERT_EQ(list->getLength(), 2u);
        EXPECT_EQ(stage->get_divorEvivis(), list) << "the same vector while the planes stay";
        View* view = shown->view();
        auto* first =
            dynamic_cast<qvmplus::DivorEviviObject*>(core->atomToScriptObject(list->getPropertyByIndex(0)));
        auto* second =
            dynamic_cast<qvmplus::DivorEviviObject*>(core->atomToScriptObject(list->getPropertyByIndex(1)));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->plane(), view->stagePlaneAt(0));
        EXPECT_EQ(second->plane(), view->stagePlaneAt(1));

        // The viewport's errors leave it as it was; the error class follows
        // the content's version.
        const int32_t version = currentScriptPlayer(toplevel)->contentVersion();
        const std::string errorClass = version >= 13 ? "RangeError" : "ArgumentError";
        std::string text;
        EXPECT_EQ(errorOf([&] { first->set_viewPort(nullptr); }, &text), 2007);
        EXPECT_NE(text.find("TypeError"), std::string::npos) << text;
        EXPECT_EQ(errorOf([&] { first->set_viewPort(newRectangle(toplevel, 8192, 0, 1, 1)); }, &text), 2006);
        EXPECT_NE(text.find(errorClass), std::string::npos) << text;
        EXPECT_EQ(errorOf([&] { first->set_viewPort(newRectangle(toplevel, 0, 0, -1, 1)); }, &text), 2004);
        EXPECT_EQ(errorOf([&] { first->set_pan(newPoint(toplevel, {1.5, 0})); }), 2006);
        EXPECT_EQ(errorOf([&] { first->set_zoom(newPoint(toplevel, {0.5, 1})); }), 2006);
        EXPECT_EQ(errorOf([&] { first->set_zoom(nullptr); }), 2007);
        double viewport[4];
        first->plane()->viewportRect(viewport);
        EXPECT_EQ(viewport[2], 0);

        view->layoutStagePlanes();
        EXPECT_FALSE(view->divorEviviDirty());
        EXPECT_EQ(errorOf([&] { first->set_viewPort(newRectangle(toplevel, 4, 2, 10, 8)); }), -1);
        EXPECT_TRUE(view->divorEviviDirty()) << "a change marks the layout";
        EXPECT_EQ(errorOf([&] { first->set_zoom(newPoint(toplevel, {2, 2})); }), -1);
        first->set_depth(1);
        EXPECT_EQ(first->get_depth(), 1);
        qvmplus::ScriptObject* rect = first->get_viewPort();
        EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(rect->atom(), str("width"))), 10);
        qvmplus::ScriptObject* zoom = first->get_zoom();
        EXPECT_EQ(core->atomToNumber(toplevel->getPublicProperty(zoom->atom(), str("x"))), 2);
        EXPECT_EQ(first->get_videoWidth(), 0) << "no video is attached";

        // The colour spaces the display can show, without index 21, in one
        // vector.
        qvmplus::ScriptObject* spaces = first->get_colorSpaces();
        ASSERT_EQ(spaces->getLength(), 2u);
        EXPECT_EQ(utf8(core->atomToString(spaces->getPropertyByIndex(1))), "BT.709 full range");
        EXPECT_EQ(first->get_colorSpaces(), spaces);

        // A view showing a frame lays the planes out: the second plane
        // (depth 0) under the first (depth 1).
        view->renderFrame();
        RecordingPlaneSink* firstSink = shown->context()->recordingSink(0);
        EXPECT_EQ(firstSink->viewport, (SRECT{4, 14, 2, 10}));
        EXPECT_EQ(firstSink->order, 1);
        EXPECT_EQ(shown->context()->recordingSink(1)->order, 0);

        // An attached source is kept.
        first->attachCamera(stage->atom());
        EXPECT_EQ(first->attachedSource(), stage);
        first->attachNetStream(nullptr);
        EXPECT_EQ(first->attachedSource(), nullptr);

        // Planes offered anew are new objects; the old ones hear that their
        // video is unavailable and keep answering their defaults.
        first->addEventListener(
            str("renderState"),
            core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str("hear"))), false, 0,
            false);
        shown->context()->offerPlanes(1);
        qvmplus::ScriptObject* again = stage->get_divorEvivis();
        EXPECT_EQ(utf8(core->atomToString(toplevel->getPublicProperty(listeners->atom(), str("lastStatus")))),
                  "unavailable Unknown");
        EXPECT_NE(again, list);
        ASSERT_EQ(again->getLength(), 1u);
        EXPECT_EQ(first->plane(), nullptr);
        EXPECT_EQ(first->get_depth(), 0);
        EXPECT_EQ(errorOf([&] { first->set_viewPort(newRectangle(toplevel, 8192, 0, 1, 1)); }), 2006);
        shown.reset();
    });
}

// The view's platform names the orientations: the stage reads them into a
// new Vector.<String> each time; a view naming none gives an empty one.
TEST_F(StageObjectTest, SupportedOrientationsComeFromTheViewsPlatform) {
    struct Orienting : HeadlessViewClient {
        using HeadlessViewClient::HeadlessViewClient;
        OrientationList supportedOrientations() override {
            return std::make_shared<const std::vector<std::string>>(
                std::vector<std::string>{"default", "rotatedLeft"});
        }
    };
    inCore([&] {
        PlayerToplevel* toplevel = toplevelFor(file("http://one.example/orient.qvf"));
        RunningContent running(core, toplevel->codeContext());
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        auto names = [&] {
            qvmplus::ScriptObject* list = stage->get_supportedOrientations();
            std::string out;
            for (uint32_t i = 0; i < list->getLength(); i++)
                out += std::string(i ? "," : "") +
                       qvmplus::UTF8StringCopy(core->atomToString(list->getPropertyByIndex(i))).c_str();
            return out;
        };
        EXPECT_EQ(names(), "") << "no view";
        auto shown = std::make_unique<HeadlessView>(player(), ViewSize{40, 30});
        // The view's own client goes; nothing here draws.
        shown->view()->setClient(
            std::make_unique<Orienting>(shown->view(), &shown->renderHost(), ViewSize{40, 30}));
        EXPECT_EQ(names(), "default,rotatedLeft");
        EXPECT_NE(stage->get_supportedOrientations(), stage->get_supportedOrientations());
        EXPECT_EQ(stage->get__nativeWindow(), nullptr);
        shown.reset();
    });
}

// The host hands each stage this platform's stage service over the stage's
// list, and the class one of its own; both turn with the device. A stage
// whose list goes drops its service.
TEST_F(StageObjectTest, TheHostMakesThePlatformsStageServices) {
    inCore([&] {
        PlayerToplevel* toplevel = toplevelFor(file("http://one.example/service.qvf"));
        RunningContent running(core, toplevel->codeContext());
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        StageService* service = stage->stageService();
        ASSERT_NE(dynamic_cast<IOSStageService*>(service), nullptr);
        EXPECT_EQ(stage->stageService(), service);
        EXPECT_TRUE(service->supportsOrientationChange());
        EXPECT_EQ(service->displayState(), StageService::kNormal);
        auto* stageClass =
            static_cast<qvmplus::StageClass*>(toplevel->playerClassNamed("vantel.display:Stage"));
        ASSERT_NE(stageClass, nullptr);
        EXPECT_TRUE(stageClass->get_supportsOrientationChange());
        // The base service, of a platform without orientation change.
        EXPECT_FALSE(StageService(nullptr, player()).supportsOrientationChange());
        stage->attachDisplayList(nullptr);
        EXPECT_EQ(stage->stageService(), nullptr);
        stage->attachDisplayList(player()->stageDisplayList());
        EXPECT_NE(stage->stageService(), nullptr);
    });
}

// While the player forbids full screen, every display state is refused,
// "normal" too; names are still checked first.
TEST_F(StageObjectTest, AForbiddenFullScreenRefusesEveryDisplayState) {
    inCore([&] {
        PlayerToplevel* toplevel = toplevelFor(file("http://one.example/full.qvf"));
        RunningContent running(core, toplevel->codeContext());
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        auto shown = std::make_unique<HeadlessView>(player(), ViewSize{40, 30});
        EXPECT_EQ(errorOf([&] { stage->set_displayState(str("normal")); }), -1);
        player()->stageInterface().setFullScreenForbidden(true);
        for (const char* state : {"normal", "fullScreen", "fullScreenInteractive"})
            EXPECT_EQ(errorOf([&] { stage->set_displayState(str(state)); }), 2152) << state;
        EXPECT_EQ(errorOf([&] { stage->set_displayState(str("tiny")); }), 2008);
        EXPECT_FALSE(shown->view()->isFullScreen());
        player()->stageInterface().setFullScreenForbidden(false);
        shown.reset();
    });
}

// A later window's stage outlives the window's close: the closed window's
// display list lets go of the stage, and the window's own reference, the
// only one left, is counted, so a reap of the zero-count table keeps the
// stage (an uncounted one left the window pointing at a freed object,
// which a later collection marked through); so is the options' owner.
TEST_F(StageObjectTest, ALaterWindowsStageAndTheOptionsOwnerOutliveAReap) {
    struct Windows {
        qvmplus::WindowObject* window = nullptr;
        qvmplus::WindowInitOptionsObject* options = nullptr;
        HXgc::GCWeakRef* stage = nullptr;
        HXgc::GCWeakRef* owner = nullptr;
    } made;
    HXgc::GCRoot root(gc, &made, sizeof made);
    inContent("app:/windows.qvf", [&] {
        auto make = [&](const char* name, qvmplus::Atom argument) {
            qvmplus::ClassClosure* cls = core->playerClass(toplevel, name);
            qvmplus::Atom argv[2] = {cls->atom(), argument};
            return core->atomToScriptObject(cls->construct(argument ? 1 : 0, argv));
        };
        made.options = dynamic_cast<qvmplus::WindowInitOptionsObject*>(
            make("vantel.display:NativeWindowInitOptions", 0));
        ASSERT_NE(made.options, nullptr);
        made.window =
            dynamic_cast<qvmplus::WindowObject*>(make("vantel.display:NativeWindow", made.options->atom()));
        ASSERT_NE(made.window, nullptr);
        // Held as script would hold them, by counted slots.
        HXgc::RCObject::incrementRef(made.options);
        HXgc::RCObject::incrementRef(made.window);
        made.window->_init(made.options, false);
        qvmplus::StageObject* stage = made.window->stage();
        ASSERT_NE(stage, nullptr);
        DisplayList* list = stage->displayList();
        ASSERT_NE(list, nullptr);
        made.stage = HXgc::GC::weakRefFor(stage);
        // The owner, another window no counted slot but the options' holds.
        auto* owner =
            dynamic_cast<qvmplus::WindowObject*>(make("vantel.display:NativeWindow", made.options->atom()));
        ASSERT_NE(owner, nullptr);
        made.options->set_owner(owner);
        made.owner = HXgc::GC::weakRefFor(owner);
        // What the window's close does to its list.
        player()->madeLists().removeDisplayList(list);
        player()->madeLists().destroyWindowDisplayList(list);
        EXPECT_EQ(stage->displayList(), nullptr);
        EXPECT_GE(stage->refCount(), 1u);
        EXPECT_FALSE(stage->inTable());
    });
    inCollector(gc, [&] {
        // No stack pins anything: the counts alone keep what survives.
        gc->zct.reap(false);
        EXPECT_EQ(made.stage->get<qvmplus::StageObject>(), made.window->stage());
        EXPECT_NE(made.owner->get<qvmplus::WindowObject>(), nullptr);
        EXPECT_EQ(made.owner->get<qvmplus::ScriptObject>(), made.options->get_owner());
        gc->collect(false, true);
        EXPECT_EQ(made.stage->get<qvmplus::StageObject>(), made.window->stage());
        EXPECT_NE(made.owner->get<qvmplus::WindowObject>(), nullptr);
        HXgc::RCObject::decrementRef(made.window);
        HXgc::RCObject::decrementRef(made.options);
        made = {};
    });
}

// The stage's list of 3D layers is made once and kept: the stage's
// reference is counted, so a reap with script holding the list no more
// keeps it, and the next read answers the same live list.
TEST_F(StageObjectTest, TheStagesListOfLayersOutlivesAReapAndIsAnsweredAgain) {
    inCore([&] {
        held.stage = countedFirstStage("http://one.example/layers.qvf");
        ASSERT_NE(held.stage, nullptr);
        qvmplus::ScriptObject* list = held.stage->get_zeziz3As();
        ASSERT_NE(list, nullptr);
        held.weak = HXgc::GC::weakRefFor(list);
    });
    ASSERT_NE(held.stage, nullptr);
    inCollector(gc, [&] {
        gc->zct.reap(false);
        ASSERT_NE(held.weak->get<qvmplus::ScriptObject>(), nullptr);
        EXPECT_EQ(held.stage->get_zeziz3As(), held.weak->get<qvmplus::ScriptObject>());
        HXgc::RCObject::decrementRef(held.stage);
        held = {};
    });
}

} // namespace
} // namespace player::testing
