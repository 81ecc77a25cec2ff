// The text-input operations of a text field as the soft-keyboard editor
// calls them: typed text under the restriction and maxChars with one
// "change" each, a composition with its selection, a commit a "textInput"
// listener cancels, the editor's character box by content version, and the
// empty restriction of old content; the interaction mode's event.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/display/StageObject.h"
#include "api/display/tests/DisplayTestContent.h"
#include "api/system/tests/SystemTestSupport.h"
#include "api/text/TextFieldObject.h"
#include "api/text/TextFormatObject.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScriptObject.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/security/SecurityContextScope.h"
#include "player/text/richedit/RichEdit.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace player::testing {
namespace {

using qvmplus::Atom;
using qvmplus::TextFieldObject;

class TextFieldInputTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        makeCore();
    }
    // work with a content file of that version current.
    template <class Work>
    void inVersion(int32_t version, Work&& work) {
        inCore([&] {
            ScriptPlayer* f = file("http://one.example/field.qvf");
            f->setContentVersion(version);
            toplevel = toplevelFor(f);
            RunningContent running(core, toplevel->codeContext());
            listeners = loadDisplayTestClass(core, toplevel, "SelectListeners");
            ASSERT_NE(listeners, nullptr);
            stage = dynamic_cast<qvmplus::StageObject*>(core->firstStage());
            ASSERT_NE(stage, nullptr);
            work();
        });
    }
    // A new input field on the stage, with the focus.
    TextFieldObject* focusedInput() {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.text:TextField");
        Atom argv[1] = {cls->atom()};
        auto* field = dynamic_cast<TextFieldObject*>(core->atomToScriptObject(cls->construct(0, argv)));
        EXPECT_NE(field, nullptr);
        if (!field) return nullptr;
        stage->addChild(field);
        field->set_type(str("input"));
        player()->stageDisplayList()->setTextFocus(field->node(), 1);
        return field;
    }
    void listen(TextFieldObject* field, const char* type, const char* listener) {
        field->addEventListener(str(type), listenerNamed(listener), false, 0, false);
    }
    qvmplus::ScriptObject* listenerNamed(const char* name) {
        return core->atomToScriptObject(toplevel->getPublicProperty(listeners->atom(), str(name)));
    }
    int32_t heard() {
        return int32_t(core->atomToNumber(toplevel->getPublicProperty(listeners->atom(), str("heard"))));
    }
    std::string text(TextFieldObject* field) { return utf8(field->get_text()); }
    // Fields leave the stage before the test's file goes.
    void leave(TextFieldObject* field) {
        player()->stageDisplayList()->setTextFocus(nullptr, 1);
        stage->removeChild(field);
    }

    qvmplus::ClassClosure* listeners = nullptr;
    qvmplus::StageObject* stage = nullptr;
};

TEST_F(TextFieldInputTest, TypedTextTakesTheRestrictionAndMaxCharsWithOneChangeEach) {
    inVersion(13, [&] {
        TextFieldObject* field = focusedInput();
        ASSERT_NE(field, nullptr);
        listen(field, "change", "hear");
        const int32_t before = heard();
        field->set_restrict(str("a-z"));
        field->set_maxChars(4);
        EXPECT_TRUE(field->imeInsertText(u"ab1c"));
        EXPECT_EQ(text(field), "abc");
        EXPECT_EQ(heard(), before + 1);
        EXPECT_TRUE(field->imeInsertText(u"defg"));
        EXPECT_EQ(text(field), "abcd") << "only what maxChars leaves room for";
        EXPECT_EQ(heard(), before + 2);
        // Script changes ignore both and send nothing.
        field->replaceText(4, 4, str("99"));
        EXPECT_EQ(text(field), "abcd99");
        EXPECT_EQ(heard(), before + 2);

        // The editor's view of it.
        int32_t low = -1, high = -1;
        bool editable = false;
        EXPECT_TRUE(field->imeSelectionRange(&low, &high, &editable));
        EXPECT_EQ(low, 4);
        EXPECT_EQ(high, 4);
        EXPECT_TRUE(editable);
        std::u16string range;
        EXPECT_TRUE(field->imeTextInRange(1, 3, &range));
        EXPECT_EQ(range, u"bc");
        EXPECT_FALSE(field->imeTextInRange(3, 1, &range));

        // A dynamic field takes no typed text.
        field->set_type(str("dynamic"));
        EXPECT_FALSE(field->imeInsertText(u"x"));
        EXPECT_TRUE(field->imeSelectionRange(&low, &high, &editable));
        EXPECT_FALSE(editable);
        EXPECT_EQ(heard(), before + 2);
        // Without a focused field nothing is typed anywhere.
        field->set_type(str("input"));
        player()->stageDisplayList()->setTextFocus(nullptr, 1);
        EXPECT_FALSE(field->imeInsertText(u"x"));
        EXPECT_FALSE(field->imeSelectionRange(&low, &high, &editable));
        EXPECT_EQ(text(field), "abcd99");
        leave(field);
    });
}

TEST_F(TextFieldInputTest, ACompositionSelectsInsideItAndACancelledCommitTakesItAway) {
    inVersion(13, [&] {
        TextFieldObject* field = focusedInput();
        ASSERT_NE(field, nullptr);
        field->set_text(str("xy"));
        field->setSelection(1, 1);
        listen(field, "change", "hear");
        const int32_t before = heard();

        field->imeUpdateComposition(u"abc", 1, 2);
        EXPECT_EQ(text(field), "xabcy");
        int32_t begin = -1, end = -1;
        EXPECT_TRUE(field->imeCompositionRange(&begin, &end));
        EXPECT_EQ(begin, 1);
        EXPECT_EQ(end, 4);
        EXPECT_EQ(field->get_selectionBeginIndex(), 2);
        EXPECT_EQ(field->get_selectionEndIndex(), 3);
        EXPECT_EQ(heard(), before) << "composing is no change";

        // A listener that prevents "textInput" cancels the commit: the
        // composed text goes.
        listen(field, "textInput", "prevent");
        field->imeConfirmComposition(u"ABC", false);
        EXPECT_EQ(text(field), "xy");
        EXPECT_FALSE(field->imeCompositionRange(&begin, &end));
        EXPECT_EQ(heard(), before);

        // Not prevented: the commit replaces the composition, one change.
        field->removeEventListener(str("textInput"), listenerNamed("prevent"), false);
        field->imeUpdateComposition(u"ab", 2, 2);
        field->imeConfirmComposition(u"AB", false);
        EXPECT_EQ(text(field), "xABy");
        EXPECT_EQ(heard(), before + 1);
        leave(field);
    });
}

TEST_F(TextFieldInputTest, TheEditorsBoxCountsFromTheFirstLineUpToVersion12) {
    // The same scrolled field at versions 12 and 13: the box of a character
    // on the first visible line lies higher by the lines scrolled away.
    player::SRECT boxes[2];
    int32_t above = 0;
    for (const int32_t version : {12, 13}) {
        inVersion(version, [&] {
            ScriptPlayer* root = player()->rootPlayer();
            const int32_t rootVersion = root->rawContentVersion();
            root->setContentVersion(version);
            TextFieldObject* field = focusedInput();
            ASSERT_NE(field, nullptr);
            field->set_multiline(true);
            field->set_height(40);
            field->set_text(str("one\rtwo\rthree\rfour\rfive\rsix\rseven\reight"));
            field->set_scrollV(3);
            ASSERT_EQ(field->get_scrollV(), 3);
            const int32_t index = field->getLineOffset(2);
            player::SRECT& box = boxes[version - 12];
            EXPECT_TRUE(field->imeTextBounds(index, index + 1, &box));
            EXPECT_GT(box.xmax, box.xmin);
            above = int32_t(field->engine()->deviceToPixels(field->engine()->heightAbove()));
            leave(field);
            root->setContentVersion(rootVersion);
        });
    }
    EXPECT_GT(above, 0);
    EXPECT_EQ(boxes[0].ymin, boxes[1].ymin - above);
    EXPECT_EQ(boxes[0].xmin, boxes[1].xmin);
}

TEST_F(TextFieldInputTest, AChangeOfTheInteractionModeIsAnnouncedOnce) {
    inVersion(13, [&] {
        TextFieldObject* field = focusedInput();
        ASSERT_NE(field, nullptr);
        field->set_text(str("alpha beta"));
        listen(field, "textInteractionModeChange", "hear");
        const int32_t before = heard();
        richtext::RichEdit* engine = field->engine();
        engine->setTextInteractionMode(1);
        EXPECT_EQ(utf8(field->get_textInteractionMode()), "selection");
        EXPECT_EQ(heard(), before + 1);
        EXPECT_TRUE(engine->isSelecting()) << "selection mode drags select";
        engine->setTextInteractionMode(1);
        EXPECT_EQ(heard(), before + 1) << "no change, no event";
        engine->setTextInteractionMode(0);
        EXPECT_EQ(utf8(field->get_textInteractionMode()), "normal");
        EXPECT_EQ(heard(), before + 2);
        EXPECT_FALSE(engine->isSelecting());
        leave(field);
    });
}

// One version per test: a player keeps the first file it ran script of.
class TextFieldRestrictTest : public TextFieldInputTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(TextFieldRestrictTest, AnEmptyRestrictionRefusesTypingFromVersion9Only) {
    const int32_t version = GetParam();
    inVersion(version, [&] {
        TextFieldObject* field = focusedInput();
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->engine()->contentVersion(), version);
        field->set_restrict(str(""));
        EXPECT_TRUE(field->imeInsertText(u"ok"));
        if (version == 8) {
            EXPECT_EQ(field->get_restrict(), nullptr) << "no restriction applies";
            EXPECT_EQ(text(field), "ok");
        } else {
            ASSERT_NE(field->get_restrict(), nullptr);
            EXPECT_EQ(utf8(field->get_restrict()), "");
            EXPECT_EQ(text(field), "");
        }
        field->set_restrict(nullptr);
        EXPECT_EQ(field->get_restrict(), nullptr);
        leave(field);
    });
}

INSTANTIATE_TEST_SUITE_P(Versions, TextFieldRestrictTest, ::testing::Values(8, 9));

// One field read through the current TextField and through the legacy
// TextField over the same node: the same text, HTML, scroll values and
// measures.
TEST_F(TextFieldInputTest, TheLegacyFieldReadsWhatTheCurrentOneReads) {
    inVersion(10, [&] {
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.text:TextField");
        Atom argv[1] = {cls->atom()};
        auto* current = dynamic_cast<TextFieldObject*>(core->atomToScriptObject(cls->construct(0, argv)));
        ASSERT_NE(current, nullptr);
        stage->addChild(current);
        richtext::RichEdit* engine = current->engine();
        ASSERT_NE(engine, nullptr);
        engine->flags |= richtext::RichEdit::kMultiline | richtext::RichEdit::kWordWrap;
        std::string lines;
        for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + (i < 30 ? "\r" : "");
        engine->setHtmlText(lines, false);
        current->set_scrollV(4);

        CorePlayer& legacy = *player();
        SecurityContextScope scope(&legacy.security(), legacy.settings().securityContexts()->contextForUrl(
                                                           UrlResolution("http://one.example/field.qvf"), 10,
                                                           false, 1, nullptr, 0, nullptr, true));
        ASSERT_NE(legacy.legacy().globalObject(true), nullptr);
        RCScriptAtom made(ScriptAtom::newObject(&legacy.legacy()));
        ScriptObject* field = made.get().asObject();
        legacy.legacy().setClassPrototype(field, "TextField", false);
        makeLegacyTextFieldObject(field, current->node(), legacy.legacy());
        auto read = [&](const char* name) {
            PropertyRecord* r = nullptr;
            for (ScriptObject* o = field; o && !r; o = o->getProtoObject())
                r = o->findPropertyRecord(legacy.legacy().nameToAtom(name));
            if (!r) return std::string("(no property)");
            legacy.legacy().callLegacyFunction(field, nullptr, ScriptAtom::undefined(), 0, false,
                                               r->getter.asObject(), 0, 0);
            RCScriptAtom result(legacy.legacy().operandStack().pop());
            return legacy.legacy().atomToText(result.get());
        };
        EXPECT_EQ(read("text"), utf8(current->get_text()));
        EXPECT_EQ(read("htmlText"), utf8(current->get_htmlText()));
        EXPECT_EQ(read("scroll"), std::to_string(current->get_scrollV()));
        EXPECT_EQ(read("scroll"), "4");
        EXPECT_EQ(read("maxscroll"), std::to_string(current->get_maxScrollV()));
        EXPECT_EQ(read("bottomScroll"), std::to_string(current->get_bottomScrollV()));
        EXPECT_EQ(read("length"), std::to_string(current->get_length()));
        EXPECT_EQ(read("textWidth"), std::to_string(int32_t(current->get_textWidth())));
        EXPECT_EQ(read("textHeight"), std::to_string(int32_t(current->get_textHeight())));
        EXPECT_GT(current->get_textHeight(), 100);
        stage->removeChild(current);
    });
}

// The same format set on the first word through the current TextField and
// through the legacy one draws the same frame, and one the plain text does
// not draw.
TEST_F(TextFieldInputTest, ASetTextFormatThroughEitherFieldDrawsTheSameFrame) {
    constexpr int32_t kWidth = 120, kHeight = 40;
    inVersion(10, [&] {
        auto shown = std::make_unique<HeadlessView>(player(), ViewSize{kWidth, kHeight});
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, "vantel.text:TextField");
        CorePlayer& legacy = *player();
        SecurityContextScope scope(&legacy.security(), legacy.settings().securityContexts()->contextForUrl(
                                                           UrlResolution("http://one.example/field.qvf"), 10,
                                                           false, 1, nullptr, 0, nullptr, true));
        ScriptObject* global = legacy.legacy().globalObject(true);
        ASSERT_NE(global, nullptr);
        // A field with the text, formatted by how; the frame it draws.
        auto frame = [&](const std::function<void(TextFieldObject*)>& how) {
            Atom argv[1] = {cls->atom()};
            auto* field = dynamic_cast<TextFieldObject*>(core->atomToScriptObject(cls->construct(0, argv)));
            EXPECT_NE(field, nullptr);
            std::vector<uint32_t> out;
            if (!field) return out;
            stage->addChild(field);
            field->engine()->setHtmlText("Hello there", false);
            how(field);
            shown->drawFrame();
            CpuDisplayContext* context = shown->context();
            EXPECT_NE(context, nullptr);
            for (int32_t y = 0; context && y < kHeight; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(context->frontSurface()->storageRow(y));
                out.insert(out.end(), row, row + kWidth);
            }
            stage->removeChild(field);
            return out;
        };
        const std::vector<uint32_t> plain = frame([](TextFieldObject*) {});
        const std::vector<uint32_t> current = frame([&](TextFieldObject* field) {
            qvmplus::ClassClosure* formats = core->playerClass(toplevel, "vantel.text:TextFormat");
            Atom none[1] = {formats->atom()};
            auto* format = dynamic_cast<qvmplus::TextFormatObject*>(
                core->atomToScriptObject(formats->construct(0, none)));
            ASSERT_NE(format, nullptr);
            format->set_size(core->intToAtom(20));
            format->set_color(core->intToAtom(0xFF0000));
            format->set_bold(qvmplus::trueAtom);
            field->setTextFormat(format, 0, 5);
        });
        const std::vector<uint32_t> old = frame([&](TextFieldObject* field) {
            QuillonStack& stack = legacy.legacy().operandStack();
            const ScriptAtom args[] = {
                ScriptAtom::undefined(), ScriptAtom::fromInt(20, legacy.legacy().collector()),
                ScriptAtom::fromInt(0xFF0000, legacy.legacy().collector()), ScriptAtom::fromBool(true)};
            for (int i = 3; i >= 0; --i) stack.push(args[i]);
            legacy.legacy().callLegacyFunction(global, nullptr, legacy.legacy().nameToAtom("TextFormat"), 4,
                                               true, nullptr, 0, 0);
            RCScriptAtom format(stack.pop());
            ASSERT_NE(format.get().asObject(), nullptr);
            RCScriptAtom made(ScriptAtom::newObject(&legacy.legacy()));
            ScriptObject* object = made.get().asObject();
            legacy.legacy().setClassPrototype(object, "TextField", false);
            makeLegacyTextFieldObject(object, field->node(), legacy.legacy());
            ScriptAtom method = ScriptAtom::undefined();
            makeLegacyNative(legacy.legacy(), 104, 102, false, &method);
            const ScriptAtom range[] = {ScriptAtom::fromInt(0, legacy.legacy().collector()),
                                        ScriptAtom::fromInt(5, legacy.legacy().collector()), format.get()};
            for (int i = 2; i >= 0; --i) stack.push(range[i]);
            legacy.legacy().callLegacyFunction(object, nullptr, ScriptAtom::undefined(), 3, false,
                                               method.asObject(), 0, 0);
            RCScriptAtom dropped(stack.pop());
            ScriptAtom::release(&method);
        });
        ASSERT_EQ(current.size(), size_t(kWidth * kHeight));
        EXPECT_NE(current, plain) << "the format shows";
        EXPECT_EQ(old.size(), current.size());
        size_t differing = 0;
        for (size_t i = 0; i < std::min(old.size(), current.size()); ++i) differing += old[i] != current[i];
        EXPECT_EQ(differing, 0u);
    });
}

} // namespace
} // namespace player::testing
