// Interactive objects and context-menu items from C++ over a test player:
// the hit-test cache across mouseEnabled, the selection of a context-menu
// item (its event, target, owner and answer), the clipboard items a
// context menu keeps by content version, and the input-method bridge over
// script clients.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api/display/ContainerObject.h"
#include "api/display/ContextMenuObject.h"
#include "api/display/SpriteObject.h"
#include "api/display/StageObject.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/security/SecurityContext.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

class InteractiveObjectNativesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
        errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        player()->setErrorStream(errors);
    }
    void TearDown() override {
        player()->setErrorStream(nullptr);
        std::fclose(errors);
        SystemApiTest::TearDown();
    }
    qvmplus::ScriptObject* make(const char* className, Atom argument = qvmplus::undefinedAtom) {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        Atom argv[2] = {cls->atom(), argument};
        return core->atomToScriptObject(cls->construct(argument == qvmplus::undefinedAtom ? 0 : 1, argv));
    }
    qvmplus::ScriptObject* listener(qvmplus::ClassClosure* listeners, const char* name) {
        return core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str(name)));
    }
    Atom staticOf(qvmplus::ClassClosure* listeners, const char* name) {
        return toplevel->getPublicProperty(listeners->atom(), str(name));
    }
    bool errorReported() {
        std::fflush(errors);
        return std::ftell(errors) > 0;
    }

    FILE* errors = nullptr;
};

TEST_F(InteractiveObjectNativesTest, MouseEnabledSetToItsValueKeepsTheHitTestCache) {
    inContent("http://one.example/mouse.qvf", [&] {
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        DisplayList* list = stage->displayList();
        ASSERT_NE(list, nullptr);
        list->hitCache.valid = 1;
        list->hitCache.node = stage->node();
        stage->set_mouseEnabled(true);
        EXPECT_EQ(list->hitCache.valid, 1) << "an unchanged value cleared the cache";
        stage->set_mouseEnabled(false);
        EXPECT_EQ(list->hitCache.valid, 0);
        EXPECT_EQ(list->hitCache.node, nullptr);
        EXPECT_FALSE(stage->get_mouseEnabled());
    });
}

TEST_F(InteractiveObjectNativesTest, SelectingAnItemSendsMenuItemSelectOnlyToListeners) {
    inContent("http://one.example/menu.qvf", [&] {
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        qvmplus::ClassClosure* listeners = loadDisplayTestClass(core, toplevel, "SelectListeners");
        ASSERT_NE(listeners, nullptr);
        auto* item = dynamic_cast<qvmplus::ContextMenuItemObject*>(
            make("vantel.ui:ContextMenuItem", str("Cut")->atom()));
        ASSERT_NE(item, nullptr);
        qvmplus::String* type = str("menuItemSelect");

        // Nobody listens: nothing is sent.
        EXPECT_FALSE(item->onSelect());
        EXPECT_EQ(staticOf(listeners, "heard"), core->intToAtom(0));

        // The request was aimed at a shape in a sprite: the target is the
        // sprite, its nearest interactive object; the owner is the object
        // that took the menu.
        auto* sprite = dynamic_cast<qvmplus::InteractiveObject*>(make("vantel.display:Sprite"));
        auto* shape = dynamic_cast<qvmplus::DisplayObject*>(make("vantel.display:Shape"));
        ASSERT_TRUE(sprite && shape);
        dynamic_cast<qvmplus::ContainerObject*>(sprite)->addChild(shape);
        auto* owner = dynamic_cast<qvmplus::InteractiveObject*>(make("vantel.display:Sprite"));
        owner->_setContextMenuOwner();
        stage->setContextMenuTarget(shape->node());

        item->addEventListener(type, listener(listeners, "hear"), false, 0, false);
        EXPECT_FALSE(item->onSelect());
        EXPECT_EQ(staticOf(listeners, "heard"), core->intToAtom(1));
        EXPECT_EQ(staticOf(listeners, "lastTarget"), sprite->atom());
        EXPECT_EQ(staticOf(listeners, "lastOwner"), owner->atom());
        EXPECT_EQ(staticOf(listeners, "lastCancelable"), qvmplus::trueAtom);

        // A listener that prevents the event makes the answer true.
        item->addEventListener(type, listener(listeners, "prevent"), false, 0, false);
        EXPECT_TRUE(item->onSelect());
        EXPECT_EQ(staticOf(listeners, "heard"), core->intToAtom(2));
        EXPECT_FALSE(errorReported());

        // A throwing listener is reported as uncaught and the answer is
        // false.
        item->removeEventListener(type, listener(listeners, "prevent"), false);
        item->addEventListener(type, listener(listeners, "fail"), false, -1, false);
        EXPECT_FALSE(item->onSelect());
        EXPECT_TRUE(errorReported());
    });
}

TEST_F(InteractiveObjectNativesTest, ClipboardItemsOfAContextMenuFollowTheContentVersion) {
    for (const int32_t version : {9, 10}) {
        inContent(version == 9 ? "http://one.example/v9.qvf" : "http://one.example/v10.qvf", [&] {
            SecurityContext* context = currentSecurityContext(toplevel);
            ASSERT_NE(context, nullptr);
            const int32_t saved = context->version;
            context->version = version;
            auto* menu = dynamic_cast<qvmplus::ContextMenuObject*>(make("vantel.ui:ContextMenu"));
            context->version = saved;
            ASSERT_NE(menu, nullptr);
            if (version == 9)
                EXPECT_EQ(menu->clipboardItems(), nullptr);
            else
                EXPECT_NE(menu->clipboardItems(), nullptr);
        });
    }
}

TEST_F(InteractiveObjectNativesTest, TheImeBridgeAsksTheViewsClientAndSwallowsItsErrors) {
    inContent("http://one.example/ime.qvf", [&] {
        auto shown = std::make_unique<HeadlessView>(player(), ViewSize{100, 100});
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        View* view = shown->view();
        ASSERT_NE(view, nullptr);
        auto* object = dynamic_cast<qvmplus::InteractiveObject*>(make("vantel.display:Sprite"));
        ASSERT_NE(object, nullptr);
        stage->addChild(object);
        qvmplus::ClassClosure* goodClass = loadDisplayTestClass(core, toplevel, "ImeClient");
        qvmplus::ClassClosure* throwingClass = loadDisplayTestClass(core, toplevel, "ThrowingImeClient");
        ASSERT_TRUE(goodClass && throwingClass);
        Atom argv[1] = {goodClass->atom()};
        qvmplus::ScriptObject* client = core->atomToScriptObject(goodClass->construct(0, argv));
        argv[0] = throwingClass->atom();
        qvmplus::ScriptObject* thrower = core->atomToScriptObject(throwingClass->construct(0, argv));

        int32_t start = 0, end = 0;
        // Without a client every answer fails.
        EXPECT_FALSE(object->imeCompositionRange(&start, &end));
        EXPECT_EQ(start, -1);

        view->setImeClient(client);
        EXPECT_TRUE(object->imeCompositionRange(&start, &end));
        EXPECT_EQ(start, 2);
        EXPECT_EQ(end, 5);
        EXPECT_TRUE(object->imeIsVerticalLayout());
        std::u16string text;
        EXPECT_TRUE(object->imeTextInRange(1, 3, &text));
        EXPECT_EQ(text, u"abc");
        object->imeSelectRange(4, 1);
        SRECT bounds{};
        EXPECT_FALSE(object->imeTextBounds(0, 1, &bounds)) << "a null rectangle is no bounds";
        // The headless view suppresses compositions: no selection is read.
        int32_t low = 0, high = 0;
        bool hasClient = true;
        EXPECT_FALSE(object->imeSelectionRange(&low, &high, &hasClient));
        EXPECT_FALSE(hasClient);
        EXPECT_EQ(low, -1);
        object->imeConfirmComposition(u"\u00e9t\u00e9", true);
        EXPECT_EQ(view->imeClient(), nullptr) << "confirming clears the view's client";
        const Atom calls = toplevel->getPublicProperty(client->atom(), str("calls"));
        EXPECT_EQ(utf8(core->atomToString(calls)),
                  "getTextInRange 1 3,selectRange 4 1,confirmComposition \xC3\xA9t\xC3\xA9 true");
        // An empty text is no text, and the client is let go.
        view->setImeClient(client);
        toplevel->setPublicProperty(client->atom(), str("text"), str("")->atom());
        EXPECT_FALSE(object->imeTextInRange(0, 1, &text));
        EXPECT_EQ(view->imeClient(), nullptr);

        // A client whose getter throws: (-1, -1, false), nothing reported.
        view->setImeClient(thrower);
        start = end = 7;
        EXPECT_FALSE(object->imeCompositionRange(&start, &end));
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -1);
        EXPECT_FALSE(object->imeIsVerticalLayout());
        EXPECT_FALSE(errorReported());
        view->setImeClient(nullptr);
        shown.reset();
        // The sprite shows its file's empty sprite: it leaves the stage
        // before the test's file goes, as a player frees nodes before files.
        stage->removeChild(object);
    });
}

TEST_F(InteractiveObjectNativesTest, AnInsertionWhileOneIsUnderWayIsRefused) {
    inContent("http://one.example/insert.qvf", [&] {
        qvmplus::ClassClosure* listeners = loadDisplayTestClass(core, toplevel, "SelectListeners");
        ASSERT_NE(listeners, nullptr);
        auto* object = dynamic_cast<qvmplus::InteractiveObject*>(make("vantel.display:Sprite"));
        ASSERT_NE(object, nullptr);
        object->addEventListener(str("textInput"), listener(listeners, "hear"), false, 0, false);
        EXPECT_TRUE(object->imeInsertText(u"a"));
        EXPECT_EQ(staticOf(listeners, "heard"), core->intToAtom(1));
        EXPECT_EQ(staticOf(listeners, "lastCancelable"), qvmplus::trueAtom);
        // The guard stands for an insertion whose listener is running.
        core->imeInsertionInProgress = true;
        EXPECT_FALSE(object->imeInsertText(u"b"));
        core->imeInsertionInProgress = false;
        EXPECT_EQ(staticOf(listeners, "heard"), core->intToAtom(1));
        // A listener that prevents the event refuses the text.
        object->addEventListener(str("textInput"), listener(listeners, "prevent"), false, 0, false);
        EXPECT_FALSE(object->imeInsertText(u"c"));
        EXPECT_EQ(staticOf(listeners, "heard"), core->intToAtom(2));
        EXPECT_FALSE(core->imeInsertionInProgress);
    });
}

} // namespace
} // namespace player::testing
