// The event classes from script. Every cases/NAME.ql is a class NAME whose
// static main traces lines that must be cases/NAME.out; every paths/NAME.ql
// is a class whose static build returns dispatchers, which the runner makes
// display objects of a chain of nodes (each the parent of the next) before
// it collects garbage and calls the class's static run with them. Error
// reports follow the traced lines after a line "-- errors".
#include <cmath>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/media/MediaPromiseObject.h"
#include "api/system/SensorObject.h"
#include "gc/GCRoot.h"
#include "gc/RCObject-inline.h"
#include "lib/PlayerLibrary.h"
#include "lib_event_cases.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/DirectEventConstruction.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/EventObject.h"
#include "player/core/InputEventObjects.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TextEventObject.h"
#include "player/core/TimerObject.h"
#include "player/core/TypedEvents.h"
#include "player/core/UncaughtErrorRoute.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/TraceCapture.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/IntervalMgr.h"
#include "player/foundation/IntervalTimer.h"
#include "player/foundation/VirtualGlobals.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/UrlResolution.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayClass.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

std::vector<std::string> namesOf(const char* list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) names.push_back(name);
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : "(no " + path + ")";
}

// Not instrumented: the address sanitizer would put a red zone of a few
// hundred bytes between the caller's frame and the area, which nothing
// writes, so a stale pointer there would outlive the scrub.
__attribute__((noinline)) __attribute__((no_sanitize_address)) void scrubEventStack() {
    volatile char area[32768];
    for (size_t i = 0; i < sizeof area; i++) area[i] = 0;
}

class PlainToplevels : public PlayerToplevelFactory {
public:
    qvmplus::Toplevel* createToplevel(PlayerQvmCore* core, qvmplus::QbcEnv* env) override {
        return qvmplus::Toplevel::create(core, env);
    }
    qvmplus::ScriptObject* constructStage(PlayerQvmCore*, qvmplus::Toplevel*) override { return nullptr; }
};

class EventCaseTest : public CorePlayerTest {
protected:
    // The security context of content loaded from url.
    SecurityContext* contentContext(const char* url) {
        return player()->settings().securityContexts()->contextForUrl(
            UrlResolution(url), 9, false, kCreateLocalWithFile, nullptr, 0, nullptr, true);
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

    // Loads the case block into a new player VM core and hands body the
    // core and a way to call a static function of a case class. Returns
    // what was traced, then the error reports.
    using StaticCall = std::function<Atom(const std::string& cls, const char* method, Atom arg)>;
    // With blockContext the block's code runs as content of that security
    // context.
    std::string runBlock(const std::function<void(PlayerQvmCore*, const StaticCall&)>& body,
                         SecurityContext* blockContext = nullptr, bool asContent = false) {
        std::string out;
        HeadlessPlayer* on = blockPlayer ? blockPlayer : player();
        blockPlayer = nullptr;
        TraceCapture trace(on);
        ReportCapture errors(on);
        EXPECT_TRUE(enterPlayer(*on, [&] {
            auto* core = new PlayerQvmCore(on, gc, true, &playerLibrary(), &factory);
            on->adoptVmCore(core);
            qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
            qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(
                core, qvmplus::Domain::create(core, core->playerDomain()), core->playerDomainEnv(toplevel));
            env->setToplevel(toplevel);
            qvmplus::CodeContext* context =
                qvmplus::CoreStartup::makeCodeContext(core, env, core->defaultCompatibilityFlags());
            PlayerCodeContext contentContext(nullptr, blockContext, core->defaultCompatibilityFlags());
            contentContext.domainEnv = env;
            if (blockContext || asContent) context = &contentContext;
            runningContext = &contentContext;
            qvmplus::TryFrame frame(core);
            try {
                const qvmplus::AotBlockInfo& info = qvmplus::aot::lib_event_cases::blockInfo;
                qvmplus::BlockNativeInfo record(&info);
                qvmplus::PoolObject* pool = qvmplus::QbcReader::readBlock(
                    core, qvmplus::ScriptBuffer::inPlace(info.bytecode, info.bytecodeLength), toplevel,
                    env->domain(), &record, core->apiVersion());
                qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(
                    core, toplevel, qvmplus::QbcEnv::create(core, pool, context));
                qvmplus::CoreStartup::runEntryScript(core, entry);
                void* keep[2] = {entry, pool};
                HXgc::GCRoot root(gc, keep, sizeof keep);
                body(core, [&](const std::string& name, const char* method, Atom arg) -> Atom {
                    qvmplus::ClassClosure* cls = classNamed(entry, pool, name);
                    if (!cls) {
                        ADD_FAILURE() << "no class " << name;
                        return qvmplus::undefinedAtom;
                    }
                    const Atom f = toplevel->getPublicProperty(cls->atom(), core->internStaticLatin1(method));
                    // A name that is no function is read as a static property.
                    if (!qvmplus::atomIsObject(f) || qvmplus::atomIsNull(f) ||
                        !qvmplus::QvmCore::atomToScriptObject(f)->functionCallEnv())
                        return f;
                    Atom argv[2] = {cls->atom(), arg};
                    return qvmplus::QvmCore::atomToScriptObject(f)->call(arg ? 1 : 0, argv);
                });
            } catch (const qvmplus::ScriptThrow& e) {
                frame.resumeAfterThrow();
                ADD_FAILURE() << "uncaught: "
                              << qvmplus::UTF8StringCopy(core->atomToString(e.exception->atom())).c_str();
            }
        }));
        out = trace.text();
        const std::string reported = errors.text();
        if (!reported.empty()) out += "-- errors\n" + reported;
        return out;
    }

    // A node made by a test leaves its dispatcher, parent and list, so the
    // collection of TearDown finalizes it while the player still lives.
    static void releaseNode(SObject* node, qvmplus::EventDispatcherObject* d) {
        if (d) d->bindDisplayNode(nullptr, nullptr);
        node->setScriptObject(nullptr);
        node->parent = nullptr;
        node->setRenderState(nullptr);
    }
    void TearDown() override {
        enterPlayer(*player(), [&] {
            scrubEventStack();
            gc->collect(false, true);
        });
        CorePlayerTest::TearDown();
    }

    PlainToplevels factory;
    // The player the next runBlock loads its core into; the fixture's own
    // when null.
    HeadlessPlayer* blockPlayer = nullptr;
    // The content code context of the block while runBlock runs asContent.
    PlayerCodeContext* runningContext = nullptr;
};

class ScriptCaseTest : public EventCaseTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ScriptCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string traced =
        runBlock([&](PlayerQvmCore*, const StaticCall& call) { call(name, "main", 0); });
    EXPECT_EQ(readFile(std::string(EVENT_CASE_DIR) + "/cases/" + name + ".out"), traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCaseTest, ::testing::ValuesIn(namesOf(EVENT_CASE_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class PathCaseTest : public EventCaseTest, public ::testing::WithParamInterface<std::string> {};

// The loader chain of the test: the content's LoaderInfo and its Loader,
// then the LoaderInfo of the content that holds that Loader.
class ChainRoute : public UncaughtErrorRoute {
public:
    void collectStops(ScriptPlayer*, std::vector<Stop>& out) override { out = stops; }
    qvmplus::EventDispatcherObject* uncaughtErrorEventsOf(qvmplus::ScriptObject* object) override {
        for (size_t i = 0; i < owners.size(); i++)
            if (owners[i] == object) return events[i];
        return nullptr;
    }
    std::vector<Stop> stops;
    std::vector<qvmplus::ScriptObject*> owners;
    std::vector<qvmplus::EventDispatcherObject*> events;
};

qvmplus::ScriptObject* elementOf(qvmplus::ScriptObject* array, uint32_t i) {
    return qvmplus::QvmCore::atomToScriptObject(array->getPropertyByIndex(i));
}

TEST_F(EventCaseTest, UncaughtErrorsTravelTheLoaderChain) {
    ChainRoute route;
    SecurityContext* home = nullptr;
    const std::string traced = runBlock(
        [&](PlayerQvmCore* core, const StaticCall& call) {
            core->uncaughtErrorRoute = &route;
            qvmplus::ScriptObject* objects =
                qvmplus::QvmCore::atomToScriptObject(call("UncaughtChain", "build", 0));
            ASSERT_NE(objects, nullptr);
            // [loaderInfo, its events, loader, its events, outer loaderInfo, its events]
            route.stops = {{elementOf(objects, 0), home, elementOf(objects, 2), home},
                           {elementOf(objects, 4), home, nullptr, nullptr}};
            for (uint32_t i = 0; i < 6; i += 2) {
                route.owners.push_back(elementOf(objects, i));
                route.events.push_back(
                    dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, i + 1)));
            }
            call("UncaughtChain", "run", objects->atom());
            core->uncaughtErrorRoute = nullptr;
        },
        home = contentContext("http://a.example.com/m.qvf"));
    EXPECT_EQ(readFile(std::string(EVENT_CASE_DIR) + "/scenarios/UncaughtChain.out"), traced);
}

TEST_F(EventCaseTest, AListenerOfAnotherParameterTypeFailsAsItsCallWould) {
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) { call("ListenerShapeCases", "coercionError", 0); });
    EXPECT_EQ(traced.substr(0, traced.find("-- errors")), "dispatched: true next\ncalled: 1034 0\n");
    EXPECT_NE(traced.find("-- errors\nTypeError: Error #1034: Type Coercion failed: cannot convert "
                          "vantel.events.Event@"),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find(" to vantel.events.ErrorEvent."), std::string::npos) << traced;
}

TEST_F(EventCaseTest, ASoleTypedListenerGivenAnotherTypeFailsAsItsFirstCallWould) {
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) { call("ListenerShapeCases", "typedCoercionError", 0); });
    EXPECT_EQ(traced.substr(0, traced.find("-- errors")), "heard: first typed after\n");
    const size_t error =
        traced.find("TypeError: Error #1034: Type Coercion failed: cannot convert vantel.events.Event@");
    ASSERT_NE(error, std::string::npos) << traced;
    EXPECT_EQ(traced.find("Error #1034", error + 24), std::string::npos) << traced;
    EXPECT_NE(traced.find(" to vantel.events.ErrorEvent.", error), std::string::npos) << traced;
}

TEST_F(EventCaseTest, ListenersOfUnloadedContentGoCountersStay) {
    ScriptPlayer first(&player()->contentHost()), second(&player()->contentHost());
    int32_t uncaught = -1, touch = -1, gesture = -1, uncaughtAfter = -1, touchAfter = -1;
    const std::string traced = runBlock(
        [&](PlayerQvmCore* core, const StaticCall& call) {
            runningContext->player = &first;
            call("ContentRemoval", "addFirst", 0);
            runningContext->player = &second;
            call("ContentRemoval", "addSecond", 0);
            auto* d = dynamic_cast<qvmplus::EventDispatcherObject*>(
                qvmplus::QvmCore::atomToScriptObject(call("ContentRemoval", "dispatcher", 0)));
            ASSERT_NE(d, nullptr);
            uncaught = core->uncaughtErrorListeners;
            touch = d->touchListenerCount();
            gesture = d->gestureListenerCount();
            call("ContentRemoval", "run", 0);
            d->removeListenersOfContent(&first);
            call("ContentRemoval", "run", 0);
            call("ContentRemoval", "removeCounted", 0);
            uncaughtAfter = core->uncaughtErrorListeners;
            touchAfter = d->touchListenerCount();
            d->dropAllListeners();
            call("ContentRemoval", "run", 0);
            EXPECT_EQ(d->touchListenerCount(), 0);
            runningContext->player = nullptr;
        },
        nullptr, true);
    EXPECT_EQ(traced, "a2 a1 b1\nb1\nnobody\n");
    EXPECT_EQ(uncaught, 1) << "a duplicate uncaughtError listener counts once";
    EXPECT_EQ(touch, 2) << "touchBegin and proximityMove";
    EXPECT_EQ(gesture, 1);
    // Removal by content leaves the counters; the registrations it removed
    // are no longer there to be removed again.
    EXPECT_EQ(uncaughtAfter, 1);
    EXPECT_EQ(touchAfter, 2);
}

// The player drops a content file's listeners from the dispatchers it
// reaches (here one that hears activation); other content's stay.
TEST_F(EventCaseTest, DroppedContentLosesItsListenersOnTheDispatchersThePlayerReaches) {
    ScriptPlayer first(&player()->contentHost()), second(&player()->contentHost());
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) {
            runningContext->player = &first;
            call("ContentRemoval", "addFirst", 0);
            call("ContentRemoval", "hearActivation", 0);
            runningContext->player = &second;
            call("ContentRemoval", "addSecond", 0);
            runningContext->player = nullptr;
            call("ContentRemoval", "run", 0);
            player()->dropContentReferences(&second);
            call("ContentRemoval", "run", 0);
            player()->dropContentReferences(&first);
            call("ContentRemoval", "run", 0);
        },
        nullptr, true);
    EXPECT_EQ(traced, "a2 a1 b1\na2 a1\nnobody\n");
}

TEST_F(EventCaseTest, StagePointsTruncateToWholeTwips) {
    ASSERT_TRUE(enterPlayer(*player(), [&] {
        SObject* node = SObject::construct(gc, &player()->displayHost());
        double x = 0, y = 0;
        qvmplus::MouseEventObject::stagePointOf(player(), node, 0.07, 10.07, &x, &y);
        EXPECT_DOUBLE_EQ(x, 0.05) << "0.07 is one twip";
        EXPECT_DOUBLE_EQ(y, 10.05);
        // Scaled by 2 at (100, 50).
        node->matrix = MATRIX::fixed(2 << 16, 0, 0, 2 << 16, 2000, 1000);
        qvmplus::MouseEventObject::stagePointOf(player(), node, 10, 10, &x, &y);
        EXPECT_DOUBLE_EQ(x, 120);
        EXPECT_DOUBLE_EQ(y, 70);
        qvmplus::MouseEventObject::stagePointOf(player(), node, -0.07, 0.5, &x, &y);
        EXPECT_DOUBLE_EQ(x, 99.9) << "truncated toward zero, then scaled";
        EXPECT_DOUBLE_EQ(y, 51);
    }));
}

TEST_F(EventCaseTest, UpdateAfterEventSetsThePlayersRequest) {
    bool before = true, after = false;
    runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        before = player()->updateAfterEventRequest();
        call("InputEventCases", "requestUpdate", 0);
        after = player()->updateAfterEventRequest();
    });
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
}

TEST_F(EventCaseTest, RenderListenersWaitForADisplayList) {
    int32_t pendingBefore = -1, registered = -1, afterRemoval = 0;
    runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        auto* d = dynamic_cast<qvmplus::EventDispatcherObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("RenderScenario", "dispatcher", 0)));
        ASSERT_NE(d, nullptr);
        SObject* node = SObject::construct(gc, &player()->displayHost());
        node->setScriptObject(d);
        d->bindDisplayNode(node, nullptr);
        call("RenderScenario", "listen", 0);
        pendingBefore = int32_t(d->listenerTable()->pendingRender.size());
        DisplayList* list = DisplayList::create(gc, &player()->displayHost());
        void* keep[1] = {list};
        HXgc::GCRoot root(gc, keep, sizeof keep);
        // The node draws into the stage's record: it is on the list now.
        node->setRenderState(list->stageRecord);
        d->applyPendingRenderRegistrations(node);
        registered = list->findRenderRegistration(d, nullptr);
        call("RenderScenario", "unlisten", 0);
        afterRemoval = list->findRenderRegistration(d, nullptr);
        releaseNode(node, d);
    });
    EXPECT_EQ(pendingBefore, 1);
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(afterRemoval, -1);
}

// A frame broadcast reaches the objects its list names weakly: one that
// nothing holds and that a collection in the broadcast takes is not heard
// (and never touched after it was freed); one that is held is.
TEST_F(EventCaseTest, FrameBroadcastsSkipObjectsCollectedOnTheirWay) {
    std::string traced;
    size_t entries = 0;
    traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        DisplayList* list = DisplayList::create(gc, &player()->displayHost());
        void* keep[2] = {list, nullptr};
        HXgc::GCRoot root(gc, keep, sizeof keep);
        auto join = [&]() __attribute__((noinline)) {
            auto* d = dynamic_cast<qvmplus::EventDispatcherObject*>(
                qvmplus::QvmCore::atomToScriptObject(call("FrameBroadcastScenario", "listening", 0)));
            SObject* node = SObject::construct(gc, &player()->displayHost());
            node->setScriptObject(d);
            d->bindDisplayNode(node, nullptr);
            node->setRenderState(list->stageRecord);
            d->rejoinFrameBroadcasts();
            // The entry stays when the node lets go of its object.
            releaseNode(node, d);
            return d;
        };
        join();
        keep[1] = join();
        entries = list->frameBroadcasts[FrameBroadcastList::kEnterFrame].size();
        // The broadcast's first allocation runs a full collection.
        scrubEventStack();
        gc->incremental = 0;
        gc->policy.budgetRemaining = 0;
        core->enterFrameEvent(list);
        gc->incremental = 1;
    });
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(traced, "heard enterFrame\n");
}

TEST_F(EventCaseTest, KeyEventsReachTheNativeApplication) {
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        qvmplus::ScriptObject* objects =
            qvmplus::QvmCore::atomToScriptObject(call("KeyScenario", "objects", 0));
        ASSERT_NE(objects, nullptr);
        auto* root = dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, 0));
        auto* leaf = dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, 1));
        ASSERT_TRUE(root && leaf);
        SObject* rootNode = SObject::construct(gc, &player()->displayHost());
        SObject* leafNode = SObject::construct(gc, &player()->displayHost());
        leafNode->parent = rootNode;
        rootNode->setScriptObject(root);
        leafNode->setScriptObject(leaf);
        root->bindDisplayNode(rootNode, nullptr);
        leaf->bindDisplayNode(leafNode, nullptr);
        core->createNativeApplication(elementOf(objects, 2), nullptr, 0, false);
        call("KeyScenario", "run", 0);
        core->createNativeApplication(nullptr, nullptr, 0, false);
        releaseNode(leafNode, leaf);
        releaseNode(rootNode, root);
    });
    EXPECT_EQ(traced, "key: app-capture:1 root-capture:1 leaf:2 root:3 app:3\n"
                      "plain event: root-capture:1 leaf:2 root:3\n"
                      "the application's listeners count for any type: true false\n");
}

// The dispatcher lookup the input paths use answers what dynamic_cast
// does, the first time and from what it remembers of the type.
TEST_F(EventCaseTest, DispatcherLookupAgreesWithTheCast) {
    runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        qvmplus::ScriptObject* objects =
            qvmplus::QvmCore::atomToScriptObject(call("KeyScenario", "objects", 0));
        ASSERT_NE(objects, nullptr);
        std::vector<qvmplus::ScriptObject*> cases = {objects, elementOf(objects, 0), elementOf(objects, 1),
                                                     elementOf(objects, 2)};
        int dispatchers = 0;
        for (int round = 0; round < 2; round++)
            for (qvmplus::ScriptObject* object : cases) {
                auto* cast = dynamic_cast<qvmplus::EventDispatcherObject*>(object);
                EXPECT_EQ(qvmplus::EventDispatcherObject::of(object), cast);
                EXPECT_EQ(qvmplus::EventDispatcherObject::ofNodeObject(object), cast);
                if (cast) dispatchers++;
            }
        // The array is none, the three dispatchers are (twice over).
        EXPECT_EQ(dispatchers, 6);
        EXPECT_EQ(qvmplus::EventDispatcherObject::of(nullptr), nullptr);
    });
}

TEST_F(EventCaseTest, AStageResizeReachesTheStageListenersOnce) {
    const std::string traced = runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        auto* stageObject = dynamic_cast<qvmplus::EventDispatcherObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("StageResizeScenario", "dispatcher", 0)));
        ASSERT_NE(stageObject, nullptr);
        DisplayList* stage = player()->stageDisplayList();
        stage->stageObject = stageObject;
        // Content of 100 x 50 pixels: the first fit is announced, the same
        // size again is not, a new one is.
        stage->stageRectOverride = SRECT{0, 2000, 0, 1000};
        player()->onResize(stage);
        player()->onResize(stage);
        stage->stageRectOverride = SRECT{0, 4000, 0, 1000};
        player()->onResize(stage);
        stage->stageObject = nullptr;
    });
    EXPECT_EQ(traced,
              "resize at the stage: true, bubbles: false\nresize at the stage: true, bubbles: false\n");
}

// In keyboard-locked full screen a mouse event tells no local point, for
// any point the input gives; otherwise the point maps into the target.
TEST_F(EventCaseTest, KeyboardLockedFullScreenHidesTheMousePoint) {
    std::unique_ptr<HeadlessView> headless;
    enterPlayer(*player(), [&] { headless = std::make_unique<HeadlessView>(player(), ViewSize{64, 48}); });
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) {
            auto* root = dynamic_cast<qvmplus::EventDispatcherObject*>(
                qvmplus::QvmCore::atomToScriptObject(call("MouseScenario", "dispatcher", 0)));
            ASSERT_NE(root, nullptr);
            DisplayList* stage = player()->stageDisplayList();
            SObject* rootNode = stage->rootNode();
            void* before = rootNode->getScriptObject();
            SObject* own = root->displayNode();
            rootNode->setScriptObject(root);
            root->bindDisplayNode(rootNode, nullptr);
            PlayerMouseInput::mouseEvent(player(), stage, kMouseLeftDown, 10, 20, 1, nullptr);
            headless->client()->setFullScreen(true, true);
            headless->view()->updateFullScreenKeyboardState(true);
            ASSERT_TRUE(headless->view()->isKeyboardLockedFullScreen());
            PlayerMouseInput::mouseEvent(player(), stage, kMouseLeftDown, 10, 20, 1, nullptr);
            headless->view()->updateFullScreenKeyboardState(false);
            headless->client()->setFullScreen(false, false);
            root->bindDisplayNode(own, nullptr);
            rootNode->setScriptObject(before);
        },
        contentContext("http://a.example.com/m.qvf"));
    enterPlayer(*player(), [&] { headless.reset(); });
    EXPECT_EQ(traced, "mouseDown at 10, 20\nmouseDown at 0, 0\n");
}

// IME events: a call while one is being dispatched on the same core builds
// nothing; the composition start needs a view, marks it while it runs and
// hands it the client a listener stored.
TEST_F(EventCaseTest, IMEBuildersGuardReentryOnTheirCoreAndHandTheClientToTheView) {
    std::unique_ptr<HeadlessView> headless;
    uint64_t builtWhileGuarded = 99;
    bool startWithoutView = true, startGuarded = true, started = false, markedAfter = true;
    void* client = nullptr;
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        auto* target = dynamic_cast<qvmplus::EventDispatcherObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("IMEScenario", "dispatcher", 0)));
        ASSERT_NE(target, nullptr);
        qvmplus::String* composition = core->internStaticLatin1("imeComposition");
        startWithoutView = qvmplus::dispatchIMEStartComposition(target);
        qvmplus::dispatchIMEEvent(target, composition, false, false, core->internStaticLatin1("abc"));
        const uint64_t before = qvmplus::typedEventsBuilt();
        core->imeEventDispatching = 1;
        qvmplus::dispatchIMEEvent(target, composition, false, false, core->internStaticLatin1("nested"));
        core->imeEventDispatching = 0;
        builtWhileGuarded = qvmplus::typedEventsBuilt() - before;

        headless = std::make_unique<HeadlessView>(player(), ViewSize{64, 48});
        core->imeStartDispatching = 1;
        startGuarded = qvmplus::dispatchIMEStartComposition(target);
        core->imeStartDispatching = 0;
        started = qvmplus::dispatchIMEStartComposition(target);
        markedAfter = headless->view()->compositionStarting();
        client = headless->view()->imeClient();
        const Atom expected = call("IMEScenario", "client", 0);
        EXPECT_EQ(client, qvmplus::QvmCore::atomToScriptObject(expected));
        headless->view()->setImeClient(nullptr);
        headless.reset();
    });
    EXPECT_FALSE(startWithoutView);
    EXPECT_EQ(builtWhileGuarded, 0u);
    EXPECT_FALSE(startGuarded);
    EXPECT_TRUE(started);
    EXPECT_FALSE(markedAfter);
    EXPECT_NE(client, nullptr);
    EXPECT_EQ(traced, "imeComposition abc\nimeStartComposition bubbles false\n");
}

// The IME guards belong to one core: while core A is inside an IME dispatch,
// a second player's core B in the same process still builds and delivers
// both IME events, and a nested dispatch on A still builds nothing.
TEST_F(EventCaseTest, IMEReentryGuardOnOneCoreLeavesASecondCoreFree) {
    auto secondPlatform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
    std::unique_ptr<HeadlessView> viewB;
    bool startedOnB = false, nestedOnA = true, startNestedOnA = true;
    uint64_t builtOnB = 0, builtNestedOnA = 99;
    std::string tracedB;
    const std::string tracedA = runBlock([&](PlayerQvmCore* coreA, const StaticCall& callA) {
        auto* targetA = dynamic_cast<qvmplus::EventDispatcherObject*>(
            qvmplus::QvmCore::atomToScriptObject(callA("IMEScenario", "dispatcher", 0)));
        ASSERT_NE(targetA, nullptr);
        qvmplus::String* compositionA = coreA->internStaticLatin1("imeComposition");
        coreA->imeEventDispatching = 1;
        coreA->imeStartDispatching = 1;
        blockPlayer = secondPlatform->player();
        tracedB = runBlock([&](PlayerQvmCore* coreB, const StaticCall& callB) {
            ASSERT_NE(coreB, coreA);
            auto* targetB = dynamic_cast<qvmplus::EventDispatcherObject*>(
                qvmplus::QvmCore::atomToScriptObject(callB("IMEScenario", "dispatcher", 0)));
            ASSERT_NE(targetB, nullptr);
            const uint64_t before = qvmplus::typedEventsBuilt();
            // Its answer is whether a listener prevented the default; the
            // build count and the trace show the delivery.
            qvmplus::dispatchIMEEvent(targetB, coreB->internStaticLatin1("imeComposition"), false, false,
                                      coreB->internStaticLatin1("onB"));
            builtOnB = qvmplus::typedEventsBuilt() - before;
            viewB = std::make_unique<HeadlessView>(secondPlatform->player(), ViewSize{64, 48});
            startedOnB = qvmplus::dispatchIMEStartComposition(targetB);
            viewB->view()->setImeClient(nullptr);
            viewB.reset();

            // Back on A from inside B's work: A is still guarded.
            const uint64_t beforeNested = qvmplus::typedEventsBuilt();
            nestedOnA = qvmplus::dispatchIMEEvent(targetA, compositionA, false, false,
                                                  coreA->internStaticLatin1("nested"));
            startNestedOnA = qvmplus::dispatchIMEStartComposition(targetA);
            builtNestedOnA = qvmplus::typedEventsBuilt() - beforeNested;
        });
        coreA->imeStartDispatching = 0;
        coreA->imeEventDispatching = 0;
    });
    enterPlayer(*secondPlatform->player(), [&] {
        scrubEventStack();
        gc->collect(false, true);
    });
    secondPlatform.reset();
    EXPECT_EQ(builtOnB, 1u);
    EXPECT_TRUE(startedOnB);
    EXPECT_FALSE(nestedOnA);
    EXPECT_FALSE(startNestedOnA);
    EXPECT_EQ(builtNestedOnA, 0u);
    EXPECT_EQ(tracedB, "imeComposition onB\nimeStartComposition bubbles false\n");
    EXPECT_EQ(tracedA, "");
}

// The soft keyboard's notifications: its coming goes to the focus object,
// which may keep it hidden; its area is the stage's; its going goes to the
// object that asked for it (then forgotten), or when hidden to the focus.
TEST_F(EventCaseTest, SoftKeyboardNotificationsReachTheFocusAndTheAskingObject) {
    std::unique_ptr<HeadlessView> headless;
    bool activating = false, activated = true, deactivated = true, hidden = true;
    std::vector<int32_t> shown, afterDeactivate;
    void* storedAfter = reinterpret_cast<void*>(1);
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) {
            qvmplus::ScriptObject* objects =
                qvmplus::QvmCore::atomToScriptObject(call("SoftKeyboardScenario", "objects", 0));
            ASSERT_NE(objects, nullptr);
            auto* focus = dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, 0));
            auto* asker = dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, 1));
            ASSERT_TRUE(focus && asker && focus->displayNode());
            headless = std::make_unique<HeadlessView>(player(), ViewSize{64, 48});
            View* view = headless->view();
            DisplayList* stage = player()->stageDisplayList();
            gc->barrierStore(stage, &stage->keyFocus, focus->displayNode());
            view->setSoftKeyboardObject(asker);
            activating = view->onSoftKeyboard(2, 0, 0, 0, 0, false);
            activated = view->onSoftKeyboard(1, 0, 30, 64, 18, true);
            shown.assign(stage->softKeyboardRect, stage->softKeyboardRect + 4);
            deactivated = view->onSoftKeyboard(0, 0, 0, 0, 0, false);
            afterDeactivate.assign(stage->softKeyboardRect, stage->softKeyboardRect + 4);
            storedAfter = view->softKeyboardObject();
            hidden = view->onSoftKeyboardHidden();
            gc->barrierStore(stage, &stage->keyFocus, static_cast<SObject*>(nullptr));
            headless.reset();
        },
        contentContext("http://a.example.com/m.qvf"));
    EXPECT_TRUE(activating) << "the focus object kept the keyboard hidden";
    EXPECT_FALSE(activated);
    EXPECT_FALSE(deactivated);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 30, 64, 18}));
    EXPECT_EQ(afterDeactivate, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(storedAfter, nullptr);
    EXPECT_EQ(traced, "focus: softKeyboardActivating contentTriggered related asker\n"
                      "focus: softKeyboardActivate userTriggered related asker\n"
                      "asker: softKeyboardDeactivate contentTriggered related focus\n"
                      "focus: softKeyboardDeactivate userTriggered related focus\n");
}

// An ended input-method composition goes to the focus object: still being
// composed (or dropped) it updates the IME client, committed it is
// confirmed and sent as "textInput"; an unavailable or suppressed IME ends
// nothing. Afterwards the composition's text and clauses are gone.
TEST_F(EventCaseTest, AnEndedCompositionGoesToTheFocusObject) {
    std::unique_ptr<HeadlessView> headless;
    bool keptUnavailable = false, keptSuppressed = false, goneAfter = true;
    int32_t ended = -1;
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) {
            qvmplus::ScriptObject* objects =
                qvmplus::QvmCore::atomToScriptObject(call("CompositionScenario", "objects", 0));
            ASSERT_NE(objects, nullptr);
            auto* focus = dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, 0));
            qvmplus::ScriptObject* client = elementOf(objects, 1);
            ASSERT_TRUE(focus && focus->displayNode() && client);
            headless = std::make_unique<HeadlessView>(player(), ViewSize{64, 48});
            View* view = headless->view();
            DisplayList* stage = player()->stageDisplayList();
            SObject* node = focus->displayNode();
            DisplayList::addChild(node, stage->root(), 0, false);
            gc->barrierStore(stage, &stage->keyFocus, node);
            view->setCompositionText(u"kana", 4);
            view->compositionClauses().push_back(2);
            view->endComposition(true);
            keptUnavailable = view->hasCompositionText();
            headless->client()->imeAvailable = true;
            view->setImeSuppressed(true);
            view->endComposition(true);
            keptSuppressed = view->hasCompositionText();
            view->setImeSuppressed(false);
            view->setImeClient(client);
            view->endComposition(false);
            goneAfter = !view->hasCompositionText();
            view->setCompositionText(u"kanji", 5);
            view->endComposition(true);
            ended = headless->client()->compositionsEnded;
            EXPECT_EQ(view->imeClient(), nullptr) << "a confirmed composition lets its client go";
            view->setCompositionText(u"x", 0);
            EXPECT_FALSE(view->hasCompositionText());
            gc->barrierStore(stage, &stage->keyFocus, static_cast<SObject*>(nullptr));
            DisplayList::removeChild(node, false);
            headless.reset();
        },
        contentContext("http://a.example.com/m.qvf"));
    EXPECT_TRUE(keptUnavailable);
    EXPECT_TRUE(keptSuppressed);
    EXPECT_TRUE(goneAfter);
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(traced, "client: updateComposition kana 4 4\n"
                      "client: confirmComposition kanji false\n"
                      "focus: textInput kanji\n");
}

// After a release on a device with a soft keyboard: the focus that asks
// for the keyboard (remembered by the view when it got the focus) gets it
// when released on, loses it when released elsewhere or when it no longer
// asks, and the player's close request closes it after any release.
TEST_F(EventCaseTest, TheSoftKeyboardFollowsTheReleaseAndTheFocusThatAsksForIt) {
    std::unique_ptr<HeadlessView> headless;
    std::vector<std::pair<int32_t, int32_t>> counts;
    void* remembered = nullptr;
    bool closeAfter = true;
    runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) {
            qvmplus::ScriptObject* objects =
                qvmplus::QvmCore::atomToScriptObject(call("CompositionScenario", "objects", 0));
            ASSERT_NE(objects, nullptr);
            auto* focus = dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, 0));
            ASSERT_TRUE(focus && focus->displayNode());
            headless = std::make_unique<HeadlessView>(player(), ViewSize{64, 48});
            View* view = headless->view();
            HeadlessViewClient* client = headless->client();
            DisplayList* stage = player()->stageDisplayList();
            SObject* node = focus->displayNode();
            DisplayList::addChild(node, stage->root(), 0, false);
            auto count = [&] { counts.emplace_back(client->keyboardShows, client->keyboardHides); };
            // Without a soft keyboard nothing is asked.
            stage->setTabFocus(node, 3);
            remembered = view->softKeyboardObject();
            view->softKeyboardAfterRelease(node);
            count();
            client->softKeyboard = true;
            view->softKeyboardAfterRelease(node);
            count();
            view->softKeyboardAfterRelease(nullptr);
            count();
            player()->setSoftKeyboardCloseRequested(true);
            view->softKeyboardAfterRelease(node);
            count();
            closeAfter = player()->softKeyboardCloseRequested();
            stage->setTabFocus(nullptr, 3);
            view->softKeyboardAfterRelease(node);
            count();
            view->setSoftKeyboardObject(nullptr);
            DisplayList::removeChild(node, false);
            headless.reset();
        },
        contentContext("http://a.example.com/m.qvf"));
    EXPECT_NE(remembered, nullptr) << "the focus that asks for the keyboard is remembered";
    EXPECT_EQ(counts, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {1, 1}, {2, 2}, {2, 3}}));
    EXPECT_FALSE(closeAfter);
}

// The edit-command keys go to the focus object as bubbling, cancelable
// events; only during the "paste" may remote content read the general
// clipboard; a cancelled command consumes its key, and no command key
// becomes text input.
TEST_F(EventCaseTest, EditCommandKeysReachTheFocusAndAPasteMayReadTheClipboard) {
    std::unique_ptr<HeadlessView> headless;
    std::vector<bool> answers;
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) {
            qvmplus::ScriptObject* objects =
                qvmplus::QvmCore::atomToScriptObject(call("EditCommandScenario", "objects", 0));
            ASSERT_NE(objects, nullptr);
            auto* focus = dynamic_cast<qvmplus::EventDispatcherObject*>(elementOf(objects, 0));
            ASSERT_TRUE(focus && focus->displayNode());
            headless = std::make_unique<HeadlessView>(player(), ViewSize{64, 48});
            DisplayList* stage = player()->stageDisplayList();
            gc->barrierStore(stage, &stage->keyFocus, focus->displayNode());
            for (const int key : {11, 10, 9, 12, 7}) {
                const VantelKey command(key, true, false, 0, 0, 0, 0, 0, 0, 0);
                answers.push_back(headless->view()->onKeyPress(command, false));
            }
            EXPECT_FALSE(player()->stageInterface().pasteEventInProgress());
            gc->barrierStore(stage, &stage->keyFocus, static_cast<SObject*>(nullptr));
            headless.reset();
        },
        contentContext("http://a.example.com/m.qvf"), true);
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_EQ(traced, "paste bubbles true cancelable true read null\n"
                      "copy bubbles true cancelable true refused 2179\n"
                      "cut bubbles true cancelable true\n"
                      "selectAll bubbles true cancelable true\n"
                      "clear bubbles true cancelable true\n");
}

TEST_F(EventCaseTest, ThePlayerWritesCodecInfoAndReasonAfterConstruction) {
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        auto* video = dynamic_cast<qvmplus::EventDispatcherObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("VideoScenario", "dispatcher", 0)));
        ASSERT_NE(video, nullptr);
        auto text = [&](const char* s) { return core->internStaticLatin1(s); };
        qvmplus::String* renderState = text("renderState");
        // codecInfo from version 13 on, reason from version 20 on; a missing
        // text leaves the field null at any version.
        qvmplus::dispatchVideoEvent(video, renderState, false, false, text("software"), "avc1.42E01E", 12);
        qvmplus::dispatchVideoEvent(video, renderState, false, false, text("software"), "avc1.42E01E", 13);
        qvmplus::dispatchVideoEvent(video, renderState, false, false, text("accelerated"), nullptr, 30);
        qvmplus::dispatchDivorEviviEvent(video, renderState, false, false, text("accelerated"),
                                         text("BT.709"), "h264 \xc3\xa9", 13);
        qvmplus::String* availability = text("divorEviviAvailability");
        qvmplus::dispatchDivorEviviAvailabilityEvent(video, availability, false, false, text("unavailable"),
                                                     "noHardware", 19);
        qvmplus::dispatchDivorEviviAvailabilityEvent(video, availability, false, false, text("unavailable"),
                                                     "noHardware", 20);
    });
    EXPECT_EQ(traced, "video software codecInfo null (read-only 1074)\n"
                      "video software codecInfo avc1.42E01E (read-only 1074)\n"
                      "video accelerated codecInfo null (read-only 1074)\n"
                      "stage video accelerated BT.709 codecInfo h264 \xc3\xa9 (read-only 1074)\n"
                      "availability unavailable reason null (read-only 1074)\n"
                      "availability unavailable reason noHardware (read-only 1074)\n");
}

// ---- Sensors over the device's sources, fed by the test

class SensorTest : public EventCaseTest {
protected:
    void SetUp() override {
        EventCaseTest::SetUp();
        devices = std::make_unique<player::VirtualGlobals>(globals.get());
        devices->setCapabilities(true, true, false);
        globals->virtualGlobals = devices.get();
    }
    void TearDown() override {
        globals->virtualGlobals = nullptr;
        EventCaseTest::TearDown();
    }
    // passes frame passes, the clock 50 ms further before each; before
    // each pass the source gets the sample of that pass, when there is one.
    template <class Call>
    void runSensorPasses(const Call& call, player::SensorEventSource* source, int32_t passes,
                         const std::map<int32_t, std::vector<double>>& samples) {
        for (int32_t pass = 1; pass <= passes; pass++) {
            call("SensorScenario", "nextPass", 0);
            if (auto it = samples.find(pass); it != samples.end()) source->deliverSample(it->second.data());
            player()->advanceClock(50);
            player()->intervals().runFramePass();
        }
    }
    // The block's code runs as application content: only it may use sensors.
    std::string runAsApplication(const std::function<void(PlayerQvmCore*, const StaticCall&)>& body) {
        SecurityContext* application = contentContext("app:/sensors.qvf");
        application->domain()->sandboxType = kSandboxApplication;
        return runBlock(body, application);
    }
    // The sensors outlive the collection of TearDown, which finalizes the
    // objects still attached to them.
    std::unique_ptr<player::VirtualGlobals> devices;
};

qvmplus::SensorObject* sensorOf(Atom a) {
    return dynamic_cast<qvmplus::SensorObject*>(qvmplus::QvmCore::atomToScriptObject(a));
}

TEST_F(SensorTest, RequestedIntervalsAreWholeMillisecondsOfAtLeastFifteen) {
    std::vector<double> stored;
    const std::string traced = runAsApplication([&](PlayerQvmCore* core, const StaticCall& call) {
        qvmplus::SensorObject* sensor = sensorOf(call("SensorScenario", "plain", 0));
        ASSERT_NE(sensor, nullptr);
        stored.push_back(sensor->requestedIntervalMs());
        // NaN gives 0, values past the unsigned 32-bit range its largest.
        for (double v : {0.0, 7.9, 15.9, 40.7, std::nan(""), 1000.0, 1e12, HUGE_VAL, 250.0}) {
            call("SensorScenario", "request", core->doubleToAtom(v));
            stored.push_back(sensor->requestedIntervalMs());
        }
        call("SensorScenario", "negative", 0);
        stored.push_back(sensor->requestedIntervalMs());
        EXPECT_FALSE(sensor->isAttached()) << "no listener, no source";
        EXPECT_EQ(call("SensorScenario", "mutedWithoutListeners", 0), qvmplus::falseAtom);
    });
    EXPECT_EQ(stored,
              (std::vector<double>{100, 15, 15, 15, 40, 15, 1000, 4294967295.0, 4294967295.0, 250, 250}));
    EXPECT_EQ(traced, "1508 Error #1508: The value specified for argument interval is invalid.\n");
}

TEST_F(SensorTest, UpdatesArriveAtTheRequestedPaceOnlyForNewSamples) {
    const std::string traced = runAsApplication([&](PlayerQvmCore*, const StaticCall& call) {
        qvmplus::SensorObject* sensor = sensorOf(call("SensorScenario", "updates", 0));
        ASSERT_NE(sensor, nullptr);
        player::SensorEventSource* source = devices->accelerometerSource();
        EXPECT_TRUE(sensor->isPacing());
        EXPECT_EQ(source->updateIntervalMs(), 100);
        // A sample each pass of 50 ms, the pacing every 100 ms: every other
        // sample is seen; pass 5 brings none, so pass 6 has nothing new.
        runSensorPasses(call, source, 8,
                        {{1, {1000, 1, 2, 3}},
                         {2, {1050, 4, 5, 6}},
                         {3, {1100, 7, 8, 9}},
                         {4, {1150, 1, 1, 1}},
                         {7, {1300, 2, 2, 2}},
                         {8, {1350, 3, 3, 3}}});
        source->setMuted(true);
        runSensorPasses(call, source, 2, {{1, {1400, 9, 9, 9}}});
        source->setMuted(false);
        call("SensorScenario", "stopUpdates", 0);
        EXPECT_FALSE(sensor->isPacing());
        EXPECT_TRUE(sensor->isAttached()) << "the status listener is left";
    });
    EXPECT_EQ(traced, "2 update +0 4 5 6\n"
                      "4 update +100 1 1 1\n"
                      "8 update +300 3 3 3\n"
                      "8 Accelerometer.Muted status muted true\n"
                      "10 Accelerometer.Unmuted status muted false\n");
}

TEST_F(SensorTest, AStatusListenerAloneGetsTheMutedChangeAndNoUpdate) {
    const std::string traced = runAsApplication([&](PlayerQvmCore*, const StaticCall& call) {
        qvmplus::SensorObject* sensor = sensorOf(call("SensorScenario", "statusOnly", 0));
        player::SensorEventSource* source = devices->accelerometerSource();
        EXPECT_FALSE(sensor->isPacing());
        EXPECT_TRUE(sensor->isAttached());
        EXPECT_EQ(source->updateIntervalMs(), 15) << "the source runs at what its objects ask";
        runSensorPasses(call, source, 3, {{1, {10, 1, 2, 3}}, {2, {20, 1, 2, 3}}});
        source->setMuted(true);
    });
    EXPECT_EQ(traced, "3 Accelerometer.Muted status muted true\n");
}

TEST_F(SensorTest, LocationFixesCarryTheirValuesInConstructorOrder) {
    const std::string traced = runAsApplication([&](PlayerQvmCore*, const StaticCall& call) {
        call("SensorScenario", "location", 0);
        runSensorPasses(call, devices->geolocationSource(), 1,
                        {{1, {5000, 48.5, 2.25, 35, 10, 12, 1.5, 90}}});
    });
    EXPECT_EQ(
        traced,
        "1 [GeolocationEvent type=\"update\" bubbles=false cancelable=false latitude=48.5 longitude=2.25 "
        "altitude=35 horizontalAccuracy=10 verticalAccuracy=12 speed=1.5 heading=90 "
        "timestamp=getTimer]\n");
}

TEST_F(EventCaseTest, DispatchRecursionLimitIsTheDefault) {
    EXPECT_EQ(player()->recursionLimit(), 256);
}

TEST_P(PathCaseTest, TracesItsExpectedOutput) {
    const std::string name = GetParam();
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        const Atom built = call(name, "build", 0);
        qvmplus::ScriptObject* array = qvmplus::QvmCore::atomToScriptObject(built);
        ASSERT_NE(array, nullptr);
        SObject* parent = nullptr;
        std::vector<SObject*> nodes;
        std::vector<qvmplus::EventDispatcherObject*> objects;
        // The first foreignNodes nodes from the root are content of another
        // site than the rest.
        const Atom foreignAtom = call(name, "foreignNodes", 0);
        const uint32_t foreign =
            qvmplus::atomIsIntptr(foreignAtom) ? uint32_t(qvmplus::atomGetInt(foreignAtom)) : 0;
        SecurityContext* home = contentContext("http://a.example.com/m.qvf");
        SecurityContext* away = contentContext("http://b.example.org/m.qvf");
        for (uint32_t i = 0; i < array->getLength(); i++) {
            auto* object = dynamic_cast<qvmplus::EventDispatcherObject*>(
                qvmplus::QvmCore::atomToScriptObject(array->getPropertyByIndex(i)));
            ASSERT_NE(object, nullptr) << "element " << i << " is no EventDispatcher";
            SObject* node = SObject::construct(gc, &player()->displayHost());
            node->parent = parent;
            node->setScriptObject(object);
            object->bindDisplayNode(node, foreign ? (i < foreign ? away : home) : nullptr);
            nodes.push_back(node);
            objects.push_back(object);
            parent = node;
        }
        void* keep[1] = {array};
        HXgc::GCRoot root(gc, keep, sizeof keep);
        // A case may lower the player's dispatch recursion limit.
        const Atom limit = call(name, "recursionLimit", 0);
        if (qvmplus::atomIsIntptr(limit)) player()->setRecursionLimit(uint16_t(qvmplus::atomGetInt(limit)));
        // Nothing on the stack pins what the case left behind: the array
        // is held by the root and a count of its own.
        HXgc::RCObject::incrementRef(array);
        scrubEventStack();
        gc->collect(false, true);
        call(name, "run", array->atom());
        HXgc::RCObject::decrementRef(array);
        // Nodes leave their parents and dispatchers before they go.
        for (size_t i = 0; i < nodes.size(); i++) releaseNode(nodes[i], objects[i]);
        (void)core;
    });
    EXPECT_EQ(readFile(std::string(EVENT_CASE_DIR) + "/paths/" + name + ".out"), traced);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathCaseTest, ::testing::ValuesIn(namesOf(EVENT_PATH_NAMES)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- Timers on the player's virtual clock

// Runs passes frame passes of the interval manager, the clock stepMs
// further before each; after pass n the static function actions[n] of
// TimerScenario runs.
template <class Call>
void runTimerPasses(HeadlessPlayer* player, const Call& call, int32_t passes, uint64_t stepMs,
                    const std::map<int32_t, const char*>& actions = {}) {
    for (int32_t pass = 1; pass <= passes; pass++) {
        call("TimerScenario", "nextPass", 0);
        player->advanceClock(stepMs);
        player->intervals().runFramePass();
        if (auto it = actions.find(pass); it != actions.end()) call("TimerScenario", it->second, 0);
    }
}

struct TimerCase {
    const char* start;
    int32_t passes;
    uint64_t stepMs;
    std::map<int32_t, const char*> actions;
    const char* traced;
};

class TimerCaseTest : public EventCaseTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerCaseTest, TracesItsEvents) {
    const TimerCase& c = GetParam();
    const std::string traced = runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        call("TimerScenario", c.start, 0);
        runTimerPasses(player(), call, c.passes, c.stepMs, c.actions);
        call("TimerScenario", "plain", 0);
    });
    EXPECT_EQ(traced, c.traced);
}

INSTANTIATE_TEST_SUITE_P(
    Timers, TimerCaseTest,
    ::testing::Values(
        // "timer" sees the count including its tick; "timerComplete" comes
        // after the stop.
        TimerCase{"countThree",
                  5,
                  100,
                  {},
                  "1 timer 1 true\n2 timer 2 true\n3 timer 3 true\n3 timerComplete 3 false\n"},
        TimerCase{"negativeRepeat", 3, 100, {}, "1 timer 1 true\n1 timerComplete 1 false\n"},
        // A reset in the last tick leaves nothing to complete; a stop does not.
        TimerCase{"resetOnLast", 4, 100, {}, "1 timer 1 true\n2 timer 2 true\n"},
        TimerCase{"stopOnLast", 4, 100, {}, "1 timer 1 true\n2 timer 2 true\n2 timerComplete 2 false\n"},
        TimerCase{"restartCompleted",
                  6,
                  100,
                  {},
                  "1 timer 1 true\n2 timer 2 true\n3 timer 3 true\n3 timerComplete 3 false\n"
                  "4 timer 4 true\n4 timerComplete 4 false\n"},
        // A limit below the count stops the timer without completion.
        TimerCase{"unlimited",
                  7,
                  100,
                  {{5, "shrink"}},
                  "1 timer 1 true\n2 timer 2 true\n3 timer 3 true\n4 timer 4 true\n5 timer 5 true\n"
                  "5 shrunk 5 false\n"},
        TimerCase{"delayZero", 3, 17, {}, "1 timer 1 true\n2 timer 2 true\n3 timer 3 true\n"},
        // A new delay restarts the wait from the change (at 50 ms: due at
        // 150 and 250); a second start does not (due at 100 and 200).
        TimerCase{"unlimited", 5, 50, {{1, "retime"}}, "3 timer 1 true\n5 timer 2 true\n"},
        TimerCase{"unlimited", 5, 50, {{1, "startAgain"}}, "2 timer 1 true\n4 timer 2 true\n"},
        // setInterval and setTimeout: ids are never reused, arguments pass
        // through, a clear from inside the function ends the interval.
        TimerCase{"timeoutIds", 3, 100, {}, "1 2 3\n"},
        TimerCase{"timeoutArguments", 3, 17, {}, "1 called 2 a,7 true\n"},
        TimerCase{"intervalClearedInside", 4, 100, {}, "1 interval 0\n2 interval 0\n"},
        TimerCase{"badInterval", 2, 100, {}, "setInterval -5: 2066\nnext id 1\n"},
        TimerCase{"timeoutClearedBeforeFiring", 3, 100, {}, ""}),
    [](const ::testing::TestParamInfo<TimerCase>& info) {
        return std::string(info.param.start) + std::to_string(info.index);
    });

TEST_F(EventCaseTest, TimerListenerErrorsAreReportedAndTheTimerGoesOn) {
    const std::string traced = runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        call("TimerScenario", "throwingListener", 0);
        runTimerPasses(player(), call, 3, 100);
    });
    EXPECT_EQ(traced.substr(0, traced.find("-- errors")),
              "1 timer 1 true\n2 timer 2 true\n2 timerComplete 2 false\n");
    size_t reports = 0;
    for (size_t at = traced.find("Error: from a timer listener"); at != std::string::npos;
         at = traced.find("Error: from a timer listener", at + 1))
        reports++;
    EXPECT_EQ(reports, 2u) << traced;
}

TEST_F(EventCaseTest, ThrowingTickIsReportedWithTheTimerAsTargetAndKeepsRunning) {
    bool runningAfter = false;
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        auto* timer = dynamic_cast<qvmplus::TimerObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("TimerScenario", "plain", 0)));
        ASSERT_NE(timer, nullptr);
        auto* thrower = qvmplus::QvmCore::atomToScriptObject(call("TimerScenario", "throwerFunction", 0));
        ASSERT_NE(thrower, nullptr);
        timer->_start(100, thrower);
        timer->_start(10, nullptr);
        EXPECT_TRUE(timer->get_running());
        runTimerPasses(player(), call, 3, 100);
        runningAfter = timer->get_running();
        timer->stop();
        (void)core;
    });
    EXPECT_TRUE(runningAfter);
    EXPECT_EQ(traced.substr(0, traced.find("-- errors")), "1 tick\n2 tick\n3 tick\n")
        << "a second _start keeps the first record, its delay and its function";
    EXPECT_NE(traced.find("Error: from a tick"), std::string::npos) << traced;
}

TEST_F(EventCaseTest, TimerDelaysOutOfRangeRaiseAndChangeNothing) {
    const std::string traced =
        runBlock([&](PlayerQvmCore*, const StaticCall& call) { call("TimerScenario", "badDelays", 0); });
    EXPECT_EQ(traced,
              "new -1: 2066 Error #2066: The Timer delay specified is out of range.\nset -1: 2066 delay 5\n"
              "new NaN: 2066 Error #2066: The Timer delay specified is out of range.\nset NaN: 2066 delay 5\n"
              "new Infinity: 2066 Error #2066: The Timer delay specified is out of range.\n"
              "set Infinity: 2066 delay 5\n"
              "[TimerEvent type=\"timer\" bubbles=false cancelable=false eventPhase=2] true timerComplete\n"
              "[TimerEvent type=\"timer\" bubbles=false cancelable=false eventPhase=2] true\n");
}

// The timer call-backs of one frame pass run under one deadline, armed by
// the first that runs (a later call-back of the pass finds it armed) and
// disarmed when the pass ends.
TEST_F(EventCaseTest, TheTimersOfOnePassRunUnderOneDeadline) {
    struct Probe : player::IntervalTimer {
        Probe(player::IntervalHost* host, PlayerQvmCore* core)
            : IntervalTimer(100, true, host, nullptr, nullptr), core(core) {}
        void fire() override { armed.push_back(core->deadlineArmed()); }
        PlayerQvmCore* core;
        std::vector<bool> armed;
    };
    std::vector<bool> seen;
    bool armedBetween = true, suspended = true;
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        suspended = core->isScriptTimingSuspended();
        call("TimerScenario", "unlimited", 0);
        // Added after the timer, so walked after it in the pass.
        auto* probe = new Probe(player()->intervalHost(), core);
        double id = 0;
        ASSERT_TRUE(player()->intervals().add(probe, id));
        runTimerPasses(player(), call, 1, 100);
        armedBetween = core->deadlineArmed();
        runTimerPasses(player(), call, 1, 100);
        seen = probe->armed;
        player()->intervals().markDone(id);
        call("TimerScenario", "stopTimer", 0);
    });
    ASSERT_FALSE(suspended);
    EXPECT_EQ(seen, std::vector<bool>({true, true}));
    EXPECT_FALSE(armedBetween);
    EXPECT_EQ(traced, "1 timer 1 true\n2 timer 2 true\n");
}

// The record does not keep its timer: collected, the timer ends its record
// and nothing fires at freed memory.
TEST_F(EventCaseTest, CollectedRunningTimerStopsItsRecord) {
    int32_t liveBefore = -1, liveAfter = -1;
    uint32_t recordsAfter = 99;
    const std::string traced = runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        const int32_t base = qvmplus::TimerObject::liveCount();
        call("TimerScenario", "dropped", 0);
        runTimerPasses(player(), call, 1, 100);
        liveBefore = qvmplus::TimerObject::liveCount() - base;
        scrubEventStack();
        gc->collect(false, true);
        liveAfter = qvmplus::TimerObject::liveCount() - base;
        runTimerPasses(player(), call, 2, 100);
        recordsAfter = player()->intervals().count();
    });
    EXPECT_EQ(liveBefore, 1);
    EXPECT_EQ(liveAfter, 0);
    EXPECT_EQ(recordsAfter, 0u);
    EXPECT_EQ(traced, "1 timer 1 true\n");
}

TEST_F(EventCaseTest, ThrowingTimeoutIsReportedOnceAndCollected) {
    int32_t liveBefore = -1, liveAfter = -1;
    const std::string traced = runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        const int32_t base = qvmplus::TimerObject::liveCount();
        call("TimerScenario", "throwingTimeout", 0);
        liveBefore = qvmplus::TimerObject::liveCount() - base;
        runTimerPasses(player(), call, 3, 17);
        scrubEventStack();
        gc->collect(false, true);
        liveAfter = qvmplus::TimerObject::liveCount() - base;
    });
    EXPECT_EQ(liveBefore, 1);
    EXPECT_EQ(liveAfter, 0) << "the registry let the timeout go";
    EXPECT_EQ(traced.substr(0, traced.find("-- errors")), "1 throwing\n");
    EXPECT_NE(traced.find("Error: from a timeout"), std::string::npos) << traced;
}

// One row per named builder: nobody listening, nothing is built (counted);
// heard, the event is of the row's class with the common arguments and
// each payload value in the field its constructor parameter names.
TEST_F(EventCaseTest, EveryNamedBuilderBuildsItsClassWithItsArgumentsOnlyForListeners) {
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        auto* target = dynamic_cast<qvmplus::EventDispatcherObject*>(
            qvmplus::QvmCore::atomToScriptObject(call("BuilderScenario", "target", 0)));
        ASSERT_NE(target, nullptr);
        qvmplus::Toplevel* toplevel = target->toplevel();
        auto text = [&](const char* s) { return core->internStaticLatin1(s); };
        auto number = [&](double d) { return core->doubleToAtom(d); };
        qvmplus::ScriptObject* info = toplevel->objectClass()->constructNoArgs();
        qvmplus::ScriptObject* bytes =
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassByteArray)->constructNoArgs();
        qvmplus::ScriptObject* list = static_cast<qvmplus::ArrayClass*>(toplevel->arrayClass())->newArray();
        using Fields = std::vector<std::pair<const char*, Atom>>;
        struct Row {
            const char* builder;
            const char* className;
            const char* type;
            bool bubbles;
            bool cancelable;
            std::function<bool(qvmplus::String*, bool, bool)> build;
            Fields fields;
        };
        const double fix[8] = {51.5, -0.12, 35, 5, 8, 1.5, 270, 1000};
        qvmplus::ScriptObject* failure =
            toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassError)->constructNoArgs();
        qvmplus::ScriptException* thrown = qvmplus::ScriptException::create(gc, failure->atom(), nullptr);
        qvmplus::ScriptObject* stream =
            core->playerClass(toplevel, "vantel.media:InputMediaStream")->constructNoArgs();
        const std::vector<Row> rows = {
            {"dispatchSimpleEvent",
             "vantel.events:Event",
             "ready",
             true,
             true,
             [&](auto* t, bool b, bool c) { return qvmplus::dispatchSimpleEvent(target, t, b, c); },
             {}},
            {"dispatchProgressEvent",
             "vantel.events:ProgressEvent",
             "progress",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchProgressEvent(target, t, b, c, 5000000000, 7);
             },
             {{"bytesLoaded", number(5e9)}, {"bytesTotal", number(7)}}},
            {"dispatchProgressEvent",
             "vantel.events:OutputProgressEvent",
             "outputProgress",
             false,
             false,
             [&](auto* t, bool b, bool c) { return qvmplus::dispatchProgressEvent(target, t, b, c, 3, 4); },
             {{"bytesPending", number(3)}, {"bytesTotal", number(4)}}},
            {"dispatchActivityEvent",
             "vantel.events:ActivityEvent",
             "activity",
             false,
             true,
             [&](auto* t, bool b, bool c) { return qvmplus::dispatchActivityEvent(target, t, b, c, true); },
             {{"activating", qvmplus::trueAtom}}},
            {"dispatchFullScreenEvent",
             "vantel.events:FullScreenEvent",
             "fullScreen",
             true,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchFullScreenEvent(target, t, b, c, true, false);
             },
             {{"fullScreen", qvmplus::trueAtom}, {"interactive", qvmplus::falseAtom}}},
            {"dispatchLocationChangeEvent",
             "vantel.events:LocationChangeEvent",
             "locationChange",
             false,
             true,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchLocationChangeEvent(target, t, b, c, text("http://a.example/next"));
             },
             {{"location", text("http://a.example/next")->atom()}}},
            {"dispatchNetDataEvent",
             "vantel.events:NetDataEvent",
             "mediaTypeData",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchNetDataEvent(target, t, b, c, 12.5, info);
             },
             {{"timestamp", number(12.5)}, {"info", info->atom()}}},
            {"dispatchNetMonitorEvent",
             "vantel.events:NetMonitorEvent",
             "netStreamCreate",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchNetMonitorEvent(target, t, b, c, nullptr);
             },
             {{"netStream", qvmplus::nullObjectAtom}}},
            {"dispatchSyncEvent",
             "vantel.events:SyncEvent",
             "sync",
             false,
             false,
             [&](auto* t, bool b, bool c) { return qvmplus::dispatchSyncEvent(target, t, b, c, list); },
             {{"changeList", list->atom()}}},
            {"dispatchDatagramSocketDataEvent",
             "vantel.events:DatagramSocketDataEvent",
             "data",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchDatagramSocketDataEvent(target, t, b, c, text("10.0.0.1"), 1001,
                                                                 text("10.0.0.2"), 1002, bytes);
             },
             {{"srcAddress", text("10.0.0.1")->atom()},
              {"srcPort", core->intToAtom(1001)},
              {"dstAddress", text("10.0.0.2")->atom()},
              {"dstPort", core->intToAtom(1002)},
              {"data", bytes->atom()}}},
            {"dispatchServerSocketConnectEvent",
             "vantel.events:ServerSocketConnectEvent",
             "connect",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchServerSocketConnectEvent(target, t, b, c, nullptr);
             },
             {{"socket", qvmplus::nullObjectAtom}}},
            {"dispatchShaderEvent",
             "vantel.events:ShaderEvent",
             "complete",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchShaderEvent(target, t, b, c, nullptr, bytes, nullptr);
             },
             {{"bitmapData", qvmplus::nullObjectAtom},
              {"byteArray", bytes->atom()},
              {"vector", qvmplus::nullObjectAtom}}},
            {"dispatchSampleDataEvent",
             "vantel.events:SampleDataEvent",
             "sampleData",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchSampleDataEvent(target, t, b, c, 4096, bytes);
             },
             {{"position", number(4096)}, {"data", bytes->atom()}}},
            {"dispatchGeolocationEvent",
             "vantel.events:GeolocationEvent",
             "update",
             false,
             false,
             [&](auto* t, bool b, bool c) { return qvmplus::dispatchGeolocationEvent(target, t, b, c, fix); },
             {{"latitude", number(51.5)},
              {"longitude", number(-0.12)},
              {"altitude", number(35)},
              {"horizontalAccuracy", number(5)},
              {"verticalAccuracy", number(8)},
              {"speed", number(1.5)},
              {"heading", number(270)},
              {"timestamp", number(1000)}}},
            {"dispatchAccelerometerEvent",
             "vantel.events:AccelerometerEvent",
             "update",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchAccelerometerEvent(target, t, b, c, 0.25, 0.5, 1, 99);
             },
             {{"timestamp", number(99)},
              {"accelerationX", number(0.25)},
              {"accelerationY", number(0.5)},
              {"accelerationZ", number(1)}}},
            {"dispatchStatusEvent",
             "vantel.events:StatusEvent",
             "status",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchStatusEvent(target, t, b, c, text("Camera.Muted"), text("status"));
             },
             {{"code", text("Camera.Muted")->atom()}, {"level", text("status")->atom()}}},
            {"dispatchNetStatusEvent",
             "vantel.events:NetStatusEvent",
             "netStatus",
             false,
             false,
             [&](auto* t, bool b, bool c) { return qvmplus::dispatchNetStatusEvent(target, t, b, c, info); },
             {{"info", info->atom()}}},
            {"dispatchErrorEvent",
             "vantel.events:ErrorEvent",
             "error",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchErrorEvent(target, t, b, c, text("broken"), 7);
             },
             {{"text", text("broken")->atom()}, {"errorID", core->intToAtom(7)}}},
            {"dispatchErrorEventById",
             "vantel.events:ErrorEvent",
             "error",
             false,
             false,
             [&](auto* t, bool b, bool c) { return qvmplus::dispatchErrorEventById(target, t, b, c, 2032); },
             {{"text", text("Error #2032: Stream Error.")->atom()}, {"errorID", core->intToAtom(2032)}}},
            {"dispatchIOErrorEvent",
             "vantel.events:IOErrorEvent",
             "ioError",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchIOErrorEvent(target, t, b, c, 2032, "http://a.example/x");
             },
             {{"text", text("Error #2032: Stream Error. URL: http://a.example/x")->atom()},
              {"errorID", core->intToAtom(2032)}}},
            {"dispatchFileIOErrorEvent",
             "vantel.events:IOErrorEvent",
             "ioError",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchFileIOErrorEvent(target, t, b, c, 2038, "/tmp/x");
             },
             {{"text", text("Error #2038: File I/O Error. file: /tmp/x")->atom()},
              {"errorID", core->intToAtom(2038)}}},
            {"dispatchSecurityErrorEvent",
             "vantel.events:SecurityErrorEvent",
             "securityError",
             false,
             false,
             [&](auto*, bool, bool) {
                 return qvmplus::dispatchSecurityErrorEvent(target, 2048, text("a"), text("b"));
             },
             {{"text", text("Error #2048: Security sandbox violation: a cannot load data from b.")->atom()},
              {"errorID", core->intToAtom(2048)}}},
            {"dispatchAsyncErrorEvent",
             "vantel.events:AsyncErrorEvent",
             "asyncError",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchAsyncErrorEvent(target, t, b, c, 2007, text("callback"), thrown);
             },
             {{"error", failure->atom()},
              {"text", text("Error #2007: Parameter callback must be non-null.")->atom()}}},
            // The data is a new promise; "data." names its fields (the URI
            // and the stream through the native half).
            {"dispatchMediaEvent",
             "vantel.events:MediaEvent",
             "complete",
             false,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchMediaEvent(target, t, b, c, text("file:///clips/a.mp4"),
                                                    text("video"), text("a.mp4"));
             },
             {{"data.uri", text("file:///clips/a.mp4")->atom()},
              {"data.mediaType", text("video")->atom()},
              {"data.relativePath", text("a.mp4")->atom()},
              {"data.stream", qvmplus::nullObjectAtom}}},
            {"dispatchMediaStreamEvent",
             "vantel.events:MediaEvent",
             "select",
             true,
             false,
             [&](auto* t, bool b, bool c) {
                 return qvmplus::dispatchMediaStreamEvent(target, t, b, c, stream, text("image"));
             },
             {{"data.uri", qvmplus::nullStringAtom},
              {"data.mediaType", text("image")->atom()},
              {"data.relativePath", qvmplus::nullStringAtom},
              {"data.stream", stream->atom()}}},
        };
        // With a debugger attached a heard I/O error names its place.
        core->debuggerAttached = true;
        const bool reports[] = {false, false, false, false, false, false, false, false, false,
                                false, false, false, false, false, false, false, false, true,
                                true,  true,  true,  true,  true,  false, false};
        ASSERT_EQ(std::size(reports), rows.size());
        for (size_t i = 0; i < rows.size(); i++) {
            const Row& row = rows[i];
            SCOPED_TRACE(std::string(row.builder) + " " + row.className);
            qvmplus::String* type = text(row.type);
            const uint64_t before = qvmplus::typedEventsBuilt();
            EXPECT_FALSE(row.build(type, row.bubbles, row.cancelable));
            // An error event nobody hears is built once, for its report.
            EXPECT_EQ(qvmplus::typedEventsBuilt(), before + (reports[i] ? 1 : 0))
                << "built with nobody listening";
            call("BuilderScenario", "listen", type->atom());
            EXPECT_FALSE(row.build(type, row.bubbles, row.cancelable));
            call("BuilderScenario", "forget", type->atom());
            EXPECT_EQ(qvmplus::typedEventsBuilt(), before + (reports[i] ? 2 : 1));
            const Atom event = call("BuilderScenario", "last", 0);
            ASSERT_NE(qvmplus::QvmCore::atomToScriptObject(event), nullptr);
            auto field = [&](const char* name) {
                if (std::strncmp(name, "data.", 5) != 0)
                    return toplevel->getPublicProperty(event, text(name));
                auto* promise = dynamic_cast<qvmplus::MediaPromiseObject*>(
                    qvmplus::QvmCore::atomToScriptObject(toplevel->getPublicProperty(event, text("data"))));
                if (!promise) return qvmplus::undefinedAtom;
                const std::string inner = name + 5;
                if (inner == "uri") {
                    qvmplus::String* uri = promise->getURI();
                    return uri ? uri->atom() : qvmplus::nullStringAtom;
                }
                if (inner == "stream") {
                    qvmplus::ScriptObject* held = promise->getMediaStreamObject();
                    return held ? held->atom() : qvmplus::nullObjectAtom;
                }
                return toplevel->getPublicProperty(promise->atom(), text(inner.c_str()));
            };
            EXPECT_EQ(field("constructor"), core->playerClass(toplevel, row.className)->atom());
            EXPECT_EQ(field("type"), type->atom());
            EXPECT_EQ(field("bubbles"), row.bubbles ? qvmplus::trueAtom : qvmplus::falseAtom);
            EXPECT_EQ(field("cancelable"), row.cancelable ? qvmplus::trueAtom : qvmplus::falseAtom);
            for (const auto& [name, value] : row.fields)
                EXPECT_EQ(core->strictEquals(field(name), value), qvmplus::trueAtom) << name;
        }

        // Heard by nobody: a status of level "error" is reported, another
        // level is not; so is a net status whose info says "error".
        qvmplus::dispatchStatusEvent(target, text("status"), false, false, text("Quiet"), text("status"));
        qvmplus::dispatchStatusEvent(target, text("status"), false, false, text("Lost"), text("error"));
        toplevel->setPublicProperty(info->atom(), text("level"), text("error")->atom());
        toplevel->setPublicProperty(info->atom(), text("code"), text("NetStream.Failed")->atom());
        qvmplus::dispatchNetStatusEvent(target, text("netStatus"), false, false, info);
        // What an asynchronous call threw that is no object stops the
        // content instead of being reported.
        qvmplus::dispatchAsyncErrorEvent(target, text("asyncError"), false, false, 2095, text("onStatus"),
                                         qvmplus::ScriptException::create(gc, core->intToAtom(5), nullptr));
        EXPECT_TRUE(player()->quitting().contentError());
        player()->legacy().setContentError(false);
        // An error event without a text: nothing, heard or not.
        const uint64_t before = qvmplus::typedEventsBuilt();
        qvmplus::dispatchErrorEvent(target, text("error"), false, false, nullptr, 1);
        call("BuilderScenario", "listen", text("error")->atom());
        qvmplus::dispatchErrorEvent(target, text("error"), false, false, nullptr, 1);
        call("BuilderScenario", "forget", text("error")->atom());
        EXPECT_EQ(qvmplus::typedEventsBuilt(), before);
    });
    for (const char* report : {"Error #2044: Unhandled error:. text=broken\n",
                               "Error #2044: Unhandled ioError:. text=Error #2032: Stream Error.\n",
                               "Error #2044: Unhandled ioError:. text=Error #2038: File I/O Error.\n",
                               "Error #2044: Unhandled securityError:. text=Error #2048: Security sandbox "
                               "violation: a cannot load data from b.\n"})
        EXPECT_NE(traced.find(report), std::string::npos) << report << " in\n" << traced;
    EXPECT_EQ(traced.find("Quiet"), std::string::npos) << traced;
    EXPECT_NE(traced.find("Error #2044: Unhandled StatusEvent:. level=error, code=Lost\n"), std::string::npos)
        << traced;
    EXPECT_NE(traced.find("Error #2044: Unhandled NetStatusEvent:. level=error, code=NetStream.Failed\n"),
              std::string::npos)
        << traced;
}

// Only a listener makes the "timer" dispatch build an event.
TEST_F(EventCaseTest, TimerEventsAreBuiltOnlyForListeners) {
    uint64_t quietEvents = 99, heardEvents = 0;
    Atom counted = 0;
    runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        uint64_t before = qvmplus::TimerObject::eventsBuilt();
        call("TimerScenario", "quiet", 0);
        runTimerPasses(player(), call, 3, 100);
        quietEvents = qvmplus::TimerObject::eventsBuilt() - before;
        counted = call("TimerScenario", "count", 0);
        call("TimerScenario", "plain", 0);
        before = qvmplus::TimerObject::eventsBuilt();
        call("TimerScenario", "countThree", 0);
        runTimerPasses(player(), call, 3, 100);
        heardEvents = qvmplus::TimerObject::eventsBuilt() - before;
    });
    EXPECT_EQ(quietEvents, 0u);
    EXPECT_EQ(counted, qvmplus::intToAtom(3)) << "the quiet timer still ticked";
    EXPECT_EQ(heardEvents, 3u);
}

// Unloading the content that started a timer ends its record, after the
// "clearArrayEntry" method, when the timer's class has one.
class UnloadTimerTest : public EventCaseTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnloadTimerTest, UnloadedContentStopsItsTimers) {
    const std::string start = GetParam();
    ScriptPlayer file(&player()->contentHost());
    bool runningAfter = true;
    const std::string traced = runBlock(
        [&](PlayerQvmCore*, const StaticCall& call) {
            runningContext->player = &file;
            call("TimerScenario", start.c_str(), 0);
            runningContext->player = nullptr;
            runTimerPasses(player(), call, 1, 100);
            player()->dropContentReferences(&file);
            runTimerPasses(player(), call, 2, 100);
            auto* timer = dynamic_cast<qvmplus::TimerObject*>(
                qvmplus::QvmCore::atomToScriptObject(call("TimerScenario", "timer", 0)));
            ASSERT_NE(timer, nullptr);
            runningAfter = timer->get_running();
            call("TimerScenario", "plain", 0);
        },
        nullptr, true);
    EXPECT_EQ(traced, start == "hooked" ? "1 timer 1 true\nclearArrayEntry 1 true\n" : "1 timer 1 true\n");
    EXPECT_FALSE(runningAfter);
}

INSTANTIATE_TEST_SUITE_P(Timers, UnloadTimerTest, ::testing::Values("unlimited", "hooked"));

// ---- HTTP status reports and typed builders

namespace {

qvmplus::EventDispatcherObject* dispatcherAt(Atom value) {
    return dynamic_cast<qvmplus::EventDispatcherObject*>(qvmplus::QvmCore::atomToScriptObject(value));
}

// EventDispatcher's private static trimHeaderValue on value.
std::string trimmedHeader(PlayerQvmCore* core, qvmplus::Toplevel* toplevel, const char* value) {
    qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.events:EventDispatcher");
    qvmplus::VTable* vtable = cls->vtable();
    const uint32_t b =
        vtable->traits()->getBindings()->lookupNameThroughBases(core->internStaticLatin1("trimHeaderValue"));
    Atom argv[2] = {cls->atom(), core->stringFromUTF8(value, int32_t(std::strlen(value)))->atom()};
    const Atom out = toplevel->invokeMethodEnv(vtable, qvmplus::binding::idOf(b), 1, argv);
    return qvmplus::UTF8StringCopy(core->atomToString(out)).c_str();
}

} // namespace

TEST_F(EventCaseTest, HttpStatusReportsGiveOneHeaderPerLineWithAColon) {
    const std::string traced = runBlock([&](PlayerQvmCore*, const StaticCall& call) {
        qvmplus::EventDispatcherObject* d = dispatcherAt(call("HttpStatusScenario", "listening", 0));
        ASSERT_NE(d, nullptr);
        qvmplus::reportHTTPStatusToScript(d, 200, "http://a.example.com/x?1", "http://a.example.com/x?2",
                                          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-A:1\r\n\r\n");
        qvmplus::reportHTTPStatusToScript(d, 302, "http://a.example.com/x", "http://b.example.com/y",
                                          "Name :v\r\nLink: <a:b>; rel=c \t\r\nRepeat: 1\r\nRepeat: 2");
        // Nothing to parse is an error inside the handler: nothing goes out.
        qvmplus::reportHTTPStatusToScript(d, 500, "u", "u", nullptr);
        qvmplus::reportHTTPStatusToScript(dispatcherAt(call("HttpStatusScenario", "shadowing", 0)), 204, "u",
                                          "u", "");
        // A dispatchEvent that throws: dropped, nothing reported.
        qvmplus::reportHTTPStatusToScript(dispatcherAt(call("HttpStatusScenario", "refusing", 0)), 200, "u",
                                          "u", "A: b\r\n");
    });
    EXPECT_EQ(
        traced,
        "[HTTPStatusEvent type=\"httpResponseStatus\" bubbles=false cancelable=false eventPhase=2 status=200 "
        "redirected=false responseURL=\"http://a.example.com/x?2\"] 2 [Content-Type|text/html][X-A|1]\n"
        "[HTTPStatusEvent type=\"httpResponseStatus\" bubbles=false cancelable=false eventPhase=2 status=302 "
        "redirected=true responseURL=\"http://b.example.com/y\"] 4 [Name |v][Link|<a:b>; rel=c]"
        "[Repeat|1][Repeat|2]\n"
        "the handler's event: 204\n");
}

TEST_F(EventCaseTest, HeaderValuesLoseOnlySpacesAndTabsAtTheirEnds) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"\t text/html \t", "text/html"},           {"   ", ""},      {"", ""},   {"v\r", "v\r"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, {" a b ", "a b"}, {"\t", ""},
    };
    runBlock([&](PlayerQvmCore* core, const StaticCall&) {
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
        for (const Case& c : cases)
            EXPECT_EQ(trimmedHeader(core, toplevel, c.in), c.out) << "'" << c.in << "'";
    });
}

TEST_F(EventCaseTest, TypedBuildersBuildNothingForATypeNobodyHears) {
    uint64_t unheard = 99, heard = 0;
    bool prevented = true;
    const std::string traced = runBlock([&](PlayerQvmCore* core, const StaticCall& call) {
        qvmplus::EventDispatcherObject* plain = dispatcherAt(call("HttpStatusScenario", "plain", 0));
        qvmplus::EventDispatcherObject* counting = dispatcherAt(call("HttpStatusScenario", "counting", 0));
        ASSERT_TRUE(plain && counting);
        qvmplus::String* data = core->internStaticLatin1("data");
        qvmplus::String* text = core->internStaticLatin1("payload");
        const uint64_t before = qvmplus::typedEventsBuilt();
        for (int i = 0; i < 1000; i++) {
            qvmplus::dispatchDataEvent(plain, data, false, false, text);
            qvmplus::dispatchDataEvent(counting, core->internStaticLatin1("other"), false, false, text);
            qvmplus::dispatchHTTPStatusEvent(plain, core->internStaticLatin1("httpStatus"), false, false, 200,
                                             "a", "b");
        }
        unheard = qvmplus::typedEventsBuilt() - before;
        prevented = qvmplus::dispatchDataEvent(counting, data, true, false, text);
        heard = qvmplus::typedEventsBuilt() - before;
    });
    EXPECT_EQ(unheard, 0u);
    EXPECT_EQ(heard, 1u);
    EXPECT_FALSE(prevented);
    EXPECT_EQ(
        traced,
        "data: [DataEvent type=\"data\" bubbles=true cancelable=false eventPhase=2 data=\"payload\"]\n");
}

TEST_F(EventCaseTest, RedirectsCompareTheUrlsWithoutTheirQueries) {
    EXPECT_FALSE(qvmplus::httpRequestRedirected("http://a/x?1", "http://a/x?2"));
    EXPECT_TRUE(qvmplus::httpRequestRedirected("http://a/x", "http://a/y"));
    EXPECT_FALSE(qvmplus::httpRequestRedirected(nullptr, "http://a/y"));
    EXPECT_FALSE(qvmplus::httpRequestRedirected("http://a/x", nullptr));
}

// A TextEvent's copy owns a record of its own: the original goes first and
// the copy's record is still whole (checked by the sanitizer builds).
TEST_F(EventCaseTest, TextEventCopiesOwnTheirKeyRecord) {
    int copiedKey = 0;
    bool distinct = false, plainCopyHasNone = false;
    runBlock([&](PlayerQvmCore* core, const StaticCall&) {
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
        auto* original = dynamic_cast<qvmplus::TextEventObject*>(qvmplus::constructTypedEvent(
            core, toplevel,
            qvmplus::TextEventArgs{.type = core->internStaticLatin1("textInput"), .text = nullptr}));
        ASSERT_NE(original, nullptr);
        original->attachNativeData(player::VantelKey('q', false, false, 0, 0, 0, 0, 0, 0, 1));
        auto cloneOf = [&](qvmplus::ScriptObject* event) {
            Atom argv[1] = {event->atom()};
            const Atom f = toplevel->getPublicProperty(event->atom(), core->internStaticLatin1("clone"));
            return dynamic_cast<qvmplus::TextEventObject*>(
                qvmplus::QvmCore::atomToScriptObject(qvmplus::QvmCore::atomToScriptObject(f)->call(0, argv)));
        };
        qvmplus::TextEventObject* copy = cloneOf(original);
        ASSERT_TRUE(copy && copy->nativeData());
        distinct = copy->nativeData() != original->nativeData();
        {
            void* keep[1] = {copy};
            HXgc::GCRoot root(gc, keep, sizeof keep);
            HXgc::RCObject::incrementRef(copy);
            original = nullptr;
            scrubEventStack();
            gc->collect(false, true);
            copiedKey = copy->nativeData()->key;
        }
        qvmplus::TextEventObject* plain =
            dynamic_cast<qvmplus::TextEventObject*>(qvmplus::constructTypedEvent(
                core, toplevel, qvmplus::DataEventArgs{.type = core->internStaticLatin1("data")}));
        plainCopyHasNone = plain && !cloneOf(plain)->nativeData();
        HXgc::RCObject::decrementRef(copy);
    });
    EXPECT_TRUE(distinct);
    EXPECT_EQ(copiedKey, 'q');
    EXPECT_TRUE(plainCopyHasNone);
}

// Every event class built through its compiled initializer with typed
// arguments gives what its construct gives from the same argument record:
// the same class and text, or the same error; the touch events are made
// that way, and an object of the wrong class for a typed parameter is the
// construct's TypeError.
TEST_F(EventCaseTest, EventsBuiltDirectlyEqualTheirConstruction) {
    std::vector<std::string> differences;
    int classes = 0, direct = 0;
    bool touchDirect = false;
    std::string wrongRelated[2];
    runBlock([&](PlayerQvmCore* core, const StaticCall&) {
        qvmplus::Toplevel* toplevel = core->toplevelForPlayer(nullptr);
        auto text = [&](qvmplus::Atom a) {
            return std::string(qvmplus::UTF8StringCopy(core->atomToString(a)).c_str());
        };
        // What a construction gives: the event's class and text, or the error.
        auto outcome = [&](const std::function<qvmplus::EventObject*()>& make) -> std::string {
            qvmplus::TryFrame frame(core);
            try {
                const uint64_t before = qvmplus::typedEventsBuilt();
                qvmplus::EventObject* event = make();
                if (!event) return "none";
                const Atom f =
                    toplevel->getPublicProperty(event->atom(), core->internStaticLatin1("toString"));
                Atom argv[1] = {event->atom()};
                const Atom shown = qvmplus::QvmCore::atomToScriptObject(f)->call(0, argv);
                return qvmplus::UTF8StringCopy(event->traits()->name.get()).c_str() + std::string(" ") +
                       text(shown) + (qvmplus::typedEventsBuilt() == before + 1 ? "" : " (not counted)");
            } catch (const qvmplus::ScriptThrow& e) {
                frame.resumeAfterThrow();
                return "threw " + text(e.exception->atom());
            }
        };
        auto compare = [&](auto args, const char* name) {
            using Args = decltype(args);
            // Values unlike the defaults, one per parameter.
            int32_t i = 0;
            args.each([&](const auto& field) {
                auto& value = const_cast<std::remove_cvref_t<decltype(field)>&>(field);
                using T = std::remove_cvref_t<decltype(field)>;
                ++i;
                if constexpr (std::is_same_v<T, qvmplus::EventStringArg>)
                    value = core->internStaticLatin1(i == 1 ? "touchTap" : "text");
                else if constexpr (std::is_same_v<T, bool>)
                    value = true;
                else if constexpr (std::is_same_v<T, int32_t>)
                    value = 6 + i;
                else if constexpr (std::is_same_v<T, uint32_t>)
                    value = uint32_t(8 + i);
                else if constexpr (std::is_same_v<T, double>)
                    value = 0.5 + i;
                else if constexpr (std::is_same_v<T, qvmplus::EventAnyArg>)
                    value = core->intToAtom(i);
            });
            classes++;
            const bool takesDirect =
                qvmplus::directevent::initializerFor<Args>(core, toplevel).env != nullptr;
            direct += takesDirect;
            if (std::is_same_v<Args, qvmplus::TouchEventArgs>) touchDirect = takesDirect;
            const std::string constructed =
                outcome([&] { return qvmplus::constructTypedEvent(core, toplevel, args); });
            const std::string made =
                outcome([&] { return qvmplus::constructTypedEventDirect(core, toplevel, args); });
            if (constructed != made)
                differences.push_back(std::string(name) + ": " + constructed + " / " + made);
        };
#define EVENT_PARAM(KIND, name, init)
#define EVENT_CLASS(Id, qualifiedName, params) compare(qvmplus::Id##Args{}, #Id);
#include "player/core/EventConstructors.def"
#undef EVENT_CLASS
#undef EVENT_PARAM
        qvmplus::EventObject* notInteractive = qvmplus::constructTypedEvent(
            core, toplevel, qvmplus::EventArgs{.type = core->internStaticLatin1("x")});
        const qvmplus::TouchEventArgs touch{.type = core->internStaticLatin1("touchOver"),
                                            .relatedObject = notInteractive};
        wrongRelated[0] = outcome([&] { return qvmplus::constructTypedEvent(core, toplevel, touch); });
        wrongRelated[1] = outcome([&] { return qvmplus::constructTypedEventDirect(core, toplevel, touch); });
    });
    EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
    EXPECT_GT(classes, 50);
    EXPECT_GT(direct, 40) << "most classes' initializers take their records' types";
    EXPECT_TRUE(touchDirect);
    EXPECT_EQ(wrongRelated[0].rfind("threw TypeError: Error #1034", 0), 0u) << wrongRelated[0];
    EXPECT_EQ(wrongRelated[0], wrongRelated[1]);
}

} // namespace
} // namespace player::testing
