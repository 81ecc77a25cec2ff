// StageText over a control that records what reaches it: the view port
// once and truncated, the proxy added last to the stage with its
// full-screen listener and taken off again, and the control's reports as
// events on the StageText (built only for listeners, a prevented default
// answered back, a listener's error reported and the report going on).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/display/StageObject.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/geom/RectangleClass.h"
#include "api/services/StageTextObject.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/tests/SystemTestSupport.h"
#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"
#include "gc/tests/GraphTestSupport.h"
#include "player/core/TypedEvents.h"
#include "player/display/DisplayList.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// What the recording control was told.
struct Record {
    std::vector<SRECT> viewPorts;
    int added = 0;
    int removed = 0;
    int destroyed = 0;
    // The stage calls and the deletion in order; a deletion while the
    // StageText still links its proxy is "destroy(linked)".
    std::string calls;
    // The StageText's view port's left edge when its control was deleted.
    double leftAtDestroy = 0;
};
Record* gRecord = nullptr;

class RecordingStageText final : public qvmplus::PlatformStageText {
public:
    using PlatformStageText::PlatformStageText;
    void destroy() override {
        gRecord->destroyed++;
        gRecord->calls += callback()->proxyObject() ? "destroy(linked);" : "destroy;";
        gRecord->leftAtDestroy = static_cast<qvmplus::StageTextObject*>(callback())->viewPortEdges()[0];
        delete this;
    }
    void setDisableInteraction(bool) override {}
    bool drawViewPortToBitmapData(qvmplus::BitmapDataObject*) override { return false; }
    void setText(qvmplus::String*) override {}
    qvmplus::String* getText() override { return nullptr; }
    void setFontFamily(qvmplus::String*) override {}
    qvmplus::String* getFontFamily() override { return nullptr; }
    void setFontSize(int32_t) override {}
    int32_t getFontSize() override { return 12; }
    void setColor(uint32_t) override {}
    uint32_t getColor() override { return 0; }
    void setBold(bool) override {}
    bool getBold() override { return false; }
    void setItalic(bool) override {}
    bool getItalic() override { return false; }
    void setDisplayAsPassword(bool) override {}
    bool getDisplayAsPassword() override { return false; }
    void setMaxChars(int32_t) override {}
    int32_t getMaxChars() override { return 0; }
    void setRestrict(qvmplus::String*) override {}
    qvmplus::String* getRestrict() override { return nullptr; }
    void setReturnKeyLabel(int32_t) override {}
    int32_t getReturnKeyLabel() override { return 0; }
    void setTextAlign(int32_t) override {}
    int32_t getTextAlign() override { return 0; }
    void setSoftKeyboardType(int32_t) override {}
    int32_t getSoftKeyboardType() override { return 0; }
    void setAutoCapitalize(int32_t) override {}
    int32_t getAutoCapitalize() override { return 0; }
    void setLocale(qvmplus::String*) override {}
    qvmplus::String* getLocale() override { return nullptr; }
    void addToStage(qvmplus::StageObject*) override {
        gRecord->added++;
        gRecord->calls += "add;";
    }
    void removeFromStage(qvmplus::StageObject* stage) override {
        gRecord->removed++;
        gRecord->calls += stage ? "remove;" : "remove(no stage);";
    }
    bool getEditable() override { return true; }
    void setEditable(bool) override {}
    bool getAutoCorrect() override { return false; }
    void setAutoCorrect(bool) override {}
    bool getVisible() override { return true; }
    void setVisible(bool) override {}
    void setViewPort(qvmplus::StageObject*, const SRECT& rect) override {
        gRecord->viewPorts.push_back(rect);
    }
    void assignFocus() override {}
    void endEditing() override {}
    void selectRange(int32_t, int32_t) override {}
    int32_t selectionAnchorIndex() override { return 0; }
    int32_t selectionActiveIndex() override { return 0; }
};

class StageTextTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
        gRecord = &record;
        qvmplus::PlatformStageText::setFactory([](qvmplus::QvmCore* c, qvmplus::Toplevel*,
                                                  qvmplus::PlatformStageText::Callback* callback,
                                                  const uint8_t*) -> qvmplus::PlatformStageText* {
            return new RecordingStageText(c, callback);
        });
        errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        player()->setErrorStream(errors);
    }
    void TearDown() override {
        qvmplus::PlatformStageText::setFactory(nullptr);
        player()->setErrorStream(nullptr);
        std::fclose(errors);
        SystemApiTest::TearDown();
        gRecord = nullptr;
    }
    qvmplus::ScriptObject* make(const char* className) {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        Atom argv[1] = {cls->atom()};
        return core->atomToScriptObject(cls->construct(0, argv));
    }
    qvmplus::ScriptObject* listener(qvmplus::ClassClosure* listeners, const char* name) {
        return core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str(name)));
    }
    std::string log(qvmplus::ClassClosure* listeners) {
        return utf8(core->atomToString(toplevel->getPublicProperty(listeners->atom(), str("log"))));
    }
    bool errorReported() {
        std::fflush(errors);
        return std::ftell(errors) > 0;
    }
    qvmplus::RectangleObject* rect(double x, double y, double w, double h) {
        const double xywh[4] = {x, y, w, h};
        return dynamic_cast<qvmplus::RectangleObject*>(newRectangleOf(toplevel, xywh));
    }

    Record record;
    std::FILE* errors = nullptr;
};

TEST_F(StageTextTest, TheViewPortReachesTheControlOnceTruncatedAndTheProxyJoinsAndLeavesTheStage) {
    inContent("http://one.example/text.qvf", [&] {
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        auto* text = dynamic_cast<qvmplus::StageTextObject*>(make("vantel.text:StageText"));
        ASSERT_TRUE(text && text->proxy());
        qvmplus::StageTextImplObject* proxy = text->proxy();
        EXPECT_TRUE(proxy->flags() & qvmplus::DisplayObject::kInternalOverlay);
        EXPECT_TRUE(proxy->flags() & qvmplus::DisplayObject::kNeedsSoftKeyboard);
        text->set_editable(false);
        EXPECT_FALSE(proxy->flags() & qvmplus::DisplayObject::kNeedsSoftKeyboard);

        text->set_viewPort(rect(0.9, 0.9, 10.5, 10.5));
        text->set_viewPort(rect(0.9, 0.9, 10.5, 10.5));
        ASSERT_EQ(record.viewPorts.size(), 1u);
        EXPECT_EQ(record.viewPorts[0], (SRECT{0, 11, 0, 11}));
        auto* read = dynamic_cast<qvmplus::RectangleObject*>(text->get_viewPort());
        EXPECT_DOUBLE_EQ(read->x(), 0.9);
        EXPECT_DOUBLE_EQ(read->width(), 10.5);

        qvmplus::String* fullScreen = str("fullScreen");
        const bool listenedBefore = stage->hasEventListener(fullScreen);
        auto* other = dynamic_cast<qvmplus::DisplayObject*>(make("vantel.display:Sprite"));
        stage->addChild(other);
        text->set_stage(stage);
        EXPECT_EQ(text->get_stage(), stage);
        EXPECT_EQ(stage->getChildAt(stage->get_numChildren() - 1), proxy);
        EXPECT_EQ(record.added, 1);
        EXPECT_FALSE(listenedBefore);
        EXPECT_TRUE(stage->hasEventListener(fullScreen));

        // The display list asks whether a child is a stage text's host and
        // whether its view shows; the player answers for proxies only.
        EXPECT_TRUE(player()->displayHost().isStageTextHost(proxy->node()));
        EXPECT_FALSE(player()->displayHost().stageTextShown(proxy->node()));
        EXPECT_FALSE(player()->displayHost().isStageTextHost(other->node()));

        text->set_stage(nullptr);
        EXPECT_EQ(record.removed, 1);
        EXPECT_EQ(text->get_stage(), nullptr);
        EXPECT_EQ(proxy->owner(), nullptr);
        EXPECT_FALSE(stage->hasEventListener(fullScreen));

        text->set_stage(stage);
        text->dispose();
        EXPECT_EQ(record.removed, 2);
        EXPECT_EQ(record.destroyed, 1);
        EXPECT_EQ(text->proxy(), nullptr);
        EXPECT_EQ(stage->getChildAt(stage->get_numChildren() - 1), other);
        EXPECT_FALSE(errorReported());
        // Nothing of the test's content stays on the stage past its file.
        stage->removeChild(other);
    });
}

TEST_F(StageTextTest, TheControlsReportsBecomeEventsOnTheStageTextOnlyForListeners) {
    inContent("http://one.example/text.qvf", [&] {
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        qvmplus::ClassClosure* listeners = loadDisplayTestClass(core, toplevel, "StageTextListeners");
        ASSERT_NE(listeners, nullptr);
        auto* text = dynamic_cast<qvmplus::StageTextObject*>(make("vantel.text:StageText"));
        ASSERT_NE(text, nullptr);
        qvmplus::PlatformStageText* control = text->platformText();
        text->set_stage(stage);
        text->set_viewPort(rect(10, 20, 100, 30));

        // Nobody listens: nothing is built, and nothing is prevented.
        const uint64_t built = qvmplus::typedEventsBuilt();
        control->notifyFocusChange(true);
        EXPECT_FALSE(control->notifySoftKeyboardActivating());
        EXPECT_FALSE(control->notifyReturnKey());
        EXPECT_EQ(qvmplus::typedEventsBuilt(), built);
        // The focus moved to the proxy, its area of interest the view port.
        EXPECT_EQ(stage->displayList()->keyFocus, text->proxy()->node());
        auto* area =
            dynamic_cast<qvmplus::RectangleObject*>(text->proxy()->get_softKeyboardInputAreaOfInterest());
        ASSERT_NE(area, nullptr);
        EXPECT_DOUBLE_EQ(area->y(), 20);
        EXPECT_DOUBLE_EQ(area->width(), 100);

        for (const char* type : {"focusIn", "change", "softKeyboardActivating", "softKeyboardActivate",
                                 "softKeyboardDeactivate", "keyDown", "keyUp", "complete"})
            text->addEventListener(str(type), listener(listeners, "hear"), false, 0, false);
        control->notifyFocusChange(true);
        control->notifyChange();
        EXPECT_FALSE(control->notifySoftKeyboardActivating());
        control->notifySoftKeyboardActivate(SRECT{0, 320, 264, 480});
        auto* keyboard = dynamic_cast<qvmplus::RectangleObject*>(stage->get_softKeyboardRect());
        EXPECT_DOUBLE_EQ(keyboard->y(), 264);
        EXPECT_DOUBLE_EQ(keyboard->height(), 216);
        EXPECT_FALSE(control->notifyReturnKey());
        control->notifySoftKeyboardDeactivate(true);
        keyboard = dynamic_cast<qvmplus::RectangleObject*>(stage->get_softKeyboardRect());
        EXPECT_DOUBLE_EQ(keyboard->height(), 0);
        control->notifyComplete();
        EXPECT_EQ(log(listeners),
                  "focusIn key 0;change;softKeyboardActivating cancelable contentTriggered;"
                  "softKeyboardActivate contentTriggered;keyDown cancelable key 13;keyUp key 13;"
                  "softKeyboardDeactivate userTriggered;complete;");

        // A prevented default is answered back; a listener's error is
        // reported and the report goes on.
        text->addEventListener(str("softKeyboardActivating"), listener(listeners, "prevent"), false, 0,
                               false);
        text->addEventListener(str("keyDown"), listener(listeners, "prevent"), false, 0, false);
        EXPECT_TRUE(control->notifySoftKeyboardActivating());
        EXPECT_TRUE(control->notifyReturnKey());
        EXPECT_FALSE(errorReported());
        text->addEventListener(str("change"), listener(listeners, "fail"), false, -1, false);
        control->notifyChange();
        EXPECT_TRUE(errorReported());

        // The proxy's own "softKeyboardActivating" is prevented when the
        // StageText's is.
        EXPECT_TRUE(qvmplus::dispatchSoftKeyboardEvent(text->proxy(), str("softKeyboardActivating"), false,
                                                       true, nullptr, str("contentTriggered")));
        text->dispose();
    });
}

TEST_F(StageTextTest, ABackKeyDownOnAProxyOffTheStageIsStoppedAndPrevented) {
    inContent("http://one.example/text.qvf", [&] {
        qvmplus::ClassClosure* listeners = loadDisplayTestClass(core, toplevel, "StageTextListeners");
        ASSERT_NE(listeners, nullptr);
        auto* text = dynamic_cast<qvmplus::StageTextObject*>(make("vantel.text:StageText"));
        ASSERT_TRUE(text && text->proxy());
        qvmplus::StageTextImplObject* proxy = text->proxy();
        // A listener after the proxy's own never hears the Back key.
        proxy->addEventListener(str("keyDown"), listener(listeners, "hear"), false, 0, false);
        auto key = [&](uint32_t code) {
            qvmplus::KeyboardEventArgs args;
            args.type = str("keyDown");
            args.cancelable = true;
            args.keyCode = code;
            return qvmplus::dispatchTypedEvent(proxy, args);
        };
        EXPECT_TRUE(key(16777238));
        EXPECT_EQ(log(listeners), "");
        // A letter is left alone.
        EXPECT_FALSE(key(65));
        EXPECT_EQ(log(listeners), "keyDown cancelable key 65;");
        text->dispose();
    });
}

TEST_F(StageTextTest, BeforeInitTheViewPortIsEmptyAndEveryControlNativeRefuses) {
    inContent("http://one.example/text.qvf", [&] {
        // Made as the class's create procedure makes it, before the script
        // constructor runs init.
        auto* text = static_cast<qvmplus::StageTextObject*>(
            qvmplus::StageTextObject::createFor(core->playerClass(toplevel, "vantel.text:StageText")));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(text->viewPortEdges()[i], 134217727.0);
        auto* read = dynamic_cast<qvmplus::RectangleObject*>(text->get_viewPort());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ((std::vector<double>{read->x(), read->y(), read->width(), read->height()}),
                  (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(text->platformText(), nullptr);
        EXPECT_EQ(text->proxy(), nullptr);
        EXPECT_FALSE(text->get_multiline());
        EXPECT_EQ(errorOf([&] { text->set_text(str("x")); }), 3694);
        EXPECT_EQ(errorOf([&] { text->set_stage(nullptr); }), 3694);
        EXPECT_EQ(errorOf([&] { text->dispose(); }), 3694);
    });
}

// The virtual-table slot that a pointer to a virtual member function names:
// such a pointer holds the slot's byte offset plus one (-1: not virtual).
template <class Member>
long slotOf(Member member) {
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t), "a pointer to a member function is two words");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] & 1) ? long((words[0] - 1) / sizeof(void*)) : -1;
}

TEST(StageTextSlots, ItsOperationsFollowTheDispatchersAndTheCallbackEndsWithItsDestructor) {
    using T = qvmplus::StageTextObject;
    using C = qvmplus::PlatformStageText::Callback;
    // The dispatcher's last operation; the StageText's own come next.
    const long first = slotOf(&qvmplus::EventDispatcherObject::timelineChildrenConstructed) + 1;
    ASSERT_GT(first, 2);
    const long own[] = {slotOf(&T::platformText),
                        slotOf(&T::onDisplayStateChange),
                        slotOf(&T::onFocusChange),
                        slotOf(&T::onChange),
                        slotOf(&T::onSoftKeyboardActivating),
                        slotOf(&T::onSoftKeyboardActivate),
                        slotOf(&T::onSoftKeyboardDeactivate),
                        slotOf(&T::proxyObject),
                        slotOf(&T::onKey),
                        slotOf(&T::onComplete)};
    for (long i = 0; i < 10; ++i) EXPECT_EQ(own[i], first + i) << "operation " << i;
    // The reports take slots 0 to 7 of the interface, which leaves the
    // destructor and its deleting form at 8 and 9.
    const long reports[] = {slotOf(&C::onFocusChange),
                            slotOf(&C::onChange),
                            slotOf(&C::onSoftKeyboardActivating),
                            slotOf(&C::onSoftKeyboardActivate),
                            slotOf(&C::onSoftKeyboardDeactivate),
                            slotOf(&C::proxyObject),
                            slotOf(&C::onKey),
                            slotOf(&C::onComplete)};
    for (long i = 0; i < 8; ++i) EXPECT_EQ(reports[i], i) << "report " << i;
}

TEST_F(StageTextTest, DeletingAShownStageTextLeavesTheStageDeletesTheControlThenBreaksTheLinks) {
    inContent("http://one.example/text.qvf", [&] {
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        auto* text = dynamic_cast<qvmplus::StageTextObject*>(make("vantel.text:StageText"));
        ASSERT_TRUE(text && text->proxy());
        text->set_viewPort(rect(5, 6, 70, 20));
        text->set_stage(stage);
        qvmplus::StageTextImplObject* proxy = text->proxy();
        ASSERT_EQ(proxy->owner(), text);
        record.calls.clear();

        // The deleting form, as the collector's finalization runs it for a
        // StageText whose stage dies in the same sweep: the control leaves
        // the stage without the stage being touched, and is deleted while
        // the view port and both links still stand; then the proxy no longer
        // refers to the StageText.
        text->~StageTextObject();
        gc->free(text);
        EXPECT_EQ(record.calls, "remove(no stage);destroy(linked);");
        EXPECT_EQ(record.leftAtDestroy, 5);
        EXPECT_EQ(proxy->owner(), nullptr);
        EXPECT_FALSE(proxy->onNativeSoftKeyboardActivating());
        proxy->onNativeFocusOut();

        stage->removeChild(proxy);
    });
    // A collection finds nothing of the deleted StageText to finalize again.
    HXgc::graph::wipeStack();
    inCore([&] { gc->collect(false, true); });
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_EQ(record.calls, "remove(no stage);destroy(linked);");
}

// What a test keeps of a StageText it lets go of: weak references, and the
// proxy only when asked (rooted, so that the collector sees them).
struct Forgotten {
    HXgc::GCWeakRef* text = nullptr;
    HXgc::GCWeakRef* proxy = nullptr;
    qvmplus::StageTextImplObject* heldProxy = nullptr;
};

enum class Left { kNeverInitialised, kDisposed, kLiveOffTheStage, kOffTheStageAgain };

// In a frame of its own, so that no pointer to the StageText is left on
// the stack.
[[gnu::noinline]] void leave(qvmplus::StageTextObject* text, qvmplus::StageObject* stage, Left how,
                             Forgotten* kept, bool holdProxy) {
    if (how == Left::kDisposed) text->dispose();
    if (how == Left::kOffTheStageAgain) {
        text->set_stage(stage);
        text->set_stage(nullptr);
    }
    kept->text = HXgc::GC::weakRefFor(text);
    if (text->proxy()) kept->proxy = HXgc::GC::weakRefFor(text->proxy());
    if (holdProxy) kept->heldProxy = text->proxy();
}

TEST_F(StageTextTest, AForgottenStageTextIsCollectedTouchingOnlyWhatItStillHolds) {
    // The calls the control saw once the StageText is gone (the counts may
    // have reaped it before the full collection). A live one comes first:
    // the first proxy a player makes is the one a closure of its script
    // half would keep.
    const struct {
        const char* name;
        Left how;
        bool holdProxy;
        const char* calls;
    } cases[] = {
        {"live, never on a stage", Left::kLiveOffTheStage, false, "destroy(linked);"},
        {"never initialised", Left::kNeverInitialised, false, ""},
        {"disposed", Left::kDisposed, false, "destroy(linked);"},
        {"disposed, its proxy held", Left::kDisposed, true, "destroy(linked);"},
        {"live, taken off the stage", Left::kOffTheStageAgain, false, "add;remove;destroy(linked);"},
        {"live, taken off the stage, its proxy held", Left::kOffTheStageAgain, true,
         "add;remove;destroy(linked);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record = Record();
        Forgotten kept;
        HXgc::GCRoot root(gc, &kept, sizeof kept);
        int childrenBefore = 0;
        inContent("http://one.example/text.qvf", [&] {
            auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
            ASSERT_NE(stage, nullptr);
            childrenBefore = stage->get_numChildren();
            qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.text:StageText");
            auto* text = static_cast<qvmplus::StageTextObject*>(c.how == Left::kNeverInitialised
                                                                    ? qvmplus::StageTextObject::createFor(cls)
                                                                    : make("vantel.text:StageText"));
            leave(text, stage, c.how, &kept, c.holdProxy);
        });
        HXgc::graph::wipeStack();
        inCore([&] { gc->collect(false, true); });
        EXPECT_EQ(kept.text->get<qvmplus::StageTextObject>(), nullptr);
        EXPECT_EQ(record.calls, c.calls);
        if (kept.heldProxy) {
            // The proxy outlives its StageText with no owner: its focus and
            // keyboard natives find nobody to report to.
            EXPECT_EQ(kept.proxy->get<qvmplus::StageTextImplObject>(), kept.heldProxy);
            EXPECT_EQ(kept.heldProxy->owner(), nullptr);
            inCore([&] {
                EXPECT_FALSE(kept.heldProxy->onNativeSoftKeyboardActivating());
                kept.heldProxy->onNativeFocusOut();
                kept.heldProxy->onNativeSoftKeyboardActivate();
                kept.heldProxy->onNativeSoftKeyboardDeactivate(str("userTriggered"));
            });
            EXPECT_EQ(record.calls, c.calls);
            kept.heldProxy = nullptr;
        } else if (kept.proxy) {
            EXPECT_EQ(kept.proxy->get<qvmplus::StageTextImplObject>(), nullptr);
        }
        inCore([&] {
            auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
            EXPECT_EQ(stage->get_numChildren(), childrenBefore);
            EXPECT_FALSE(stage->hasEventListener(str("fullScreen")));
        });
    }
}

TEST_F(StageTextTest, AtTeardownAShownStageTextsControlLeavesTheStageThenGoesThenTheLinksBreak) {
    Forgotten kept;
    HXgc::GCRoot root(gc, &kept, sizeof kept);
    inContent("http://one.example/text.qvf", [&] {
        auto* stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
        ASSERT_NE(stage, nullptr);
        auto* text = dynamic_cast<qvmplus::StageTextObject*>(make("vantel.text:StageText"));
        ASSERT_NE(text, nullptr);
        text->set_stage(stage);
        leave(text, stage, Left::kLiveOffTheStage, &kept, false);
    });
    // Shown, the StageText lives on through its proxy.
    HXgc::graph::wipeStack();
    inCore([&] { gc->collect(false, true); });
    ASSERT_NE(kept.text->get<qvmplus::StageTextObject>(), nullptr);
    EXPECT_EQ(record.calls, "add;");

    player()->shutdown();
    EXPECT_EQ(kept.text->get<qvmplus::StageTextObject>(), nullptr);
    EXPECT_EQ(record.calls, "add;remove;destroy(linked);");
    if (auto* proxy = kept.proxy->get<qvmplus::StageTextImplObject>()) EXPECT_EQ(proxy->owner(), nullptr);
}

} // namespace
} // namespace player::testing
