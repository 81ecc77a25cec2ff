// The legacy natives over the player itself, called as legacy code calls
// them on content built with qvfbuild and played headless: the stage (scale
// mode, alignment, display state, full-screen geometry), the input method,
// the mouse, the last key, the selection and the keyboard focus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentLoads.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PolicyFileProvider.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlStreamLoader.h"
#include "player/core/UrlStreamRequest.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/input/PlayerInput.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/LegacyClassesFixture.h"
#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/fonts/glyphs/TextRenderSettings.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/VantelKey.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/PropertyRecord.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/VariableIterator.h"
#include "player/render/soft/surface/BitmapSurface.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/text/device/ECharFormat.h"
#include "player/text/richedit/RichEdit.h"
#include "player/text/richedit/TextFormatRecord.h"
#include "tests/support/scratch/ScratchFolder.h"
#include "tools/qvfbuild/Manifest.h"
#include "vm/core/tests/QvmCoreTestSupport.h"

namespace player::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStage = 666, kIme = 13, kMouse = 5, kSelection = 600, kKey = 800;

std::string movie(int32_t version, const std::string& tags) {
    return R"({"version": )" + std::to_string(version) +
           R"(, "frameRate": 24, "frameSize": [0, 1280, 0, 960], "tags": [)" + tags +
           R"(, {"type": "showFrame"}]})";
}

std::string field(int32_t id, const std::string& extra = "") {
    return R"({"type": "editText", "id": )" + std::to_string(id) +
           R"(, "bounds": [0, 600, 0, 300], "initialText": "hello")" + extra + "}";
}

std::string place(int32_t depth, int32_t id, const char* name) {
    return R"({"type": "place", "depth": )" + std::to_string(depth) + R"(, "id": )" + std::to_string(id) +
           (name ? std::string(R"(, "name": ")") + name + "\"" : std::string()) + "}";
}

class CoreLegacyPlayerNativesTest : public CorePlayerTest {
protected:
    void SetUp() override {
        CorePlayerTest::SetUp();
        directory = nimbra::testing::scratchFolderPath("legacy-player-natives");
        fs::create_directories(directory);
    }
    void TearDown() override {
        headless.reset();
        if (rootTimeline) {
            enterPlayer(*player(), [&] {
                if (SObject* node = rootTimeline->node())
                    stage()->removeAtDepth(stage()->root(), node->depth, nullptr);
                rootTimeline.reset();
            });
        }
        CorePlayerTest::TearDown();
        fs::remove_all(directory);
    }
    DisplayList* stage() { return player()->stageDisplayList(); }
    View* view() { return headless->view(); }

    void load(const std::string& manifest, ViewSize size = {64, 48}) {
        const std::vector<uint8_t> bytes = qvfbuild::buildFromManifest(manifest, directory);
        const fs::path path = directory / "movie.qvf";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        rootTimeline = attachRootAndLoad("file://" + path.string());
        ASSERT_TRUE(platform->timerFired(100000));
        ASSERT_TRUE(player()->rootPlayer()->headerParsed());
        enterPlayer(*player(), [&] {
            headless = std::make_unique<HeadlessView>(player(), size, directory.string() + "/frames");
        });
        ASSERT_NE(headless->view(), nullptr);
    }
    SObject* placed(int32_t depth) {
        for (SObject* child = rootTimeline->node()->firstChild; child; child = child->nextSibling)
            if (child->depth == depth) return child;
        return nullptr;
    }

    // The native (class id, method) called by the root timeline's code
    // with arguments made inside the player: the result as show() reads
    // it, objects as "<object>" (their variables through fields()).
    std::string call(uint32_t classId, uint32_t method, std::function<std::vector<A>()> args = {},
                     std::function<void(A)> look = {}) {
        std::string out;
        enterPlayer(*player(), [&] {
            SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
            A made = A::undefined();
            makeLegacyNative(player()->legacy(), classId, method, false, &made);
            ASSERT_TRUE(made.asObject());
            const std::vector<A> values = args ? args() : std::vector<A>{};
            QuillonStack& stack = player()->legacy().operandStack();
            for (size_t i = values.size(); i > 0; --i) stack.push(values[i - 1]);
            player()->legacy().callLegacyFunction(nullptr, rootTimeline.get(), A::undefined(),
                                                  int32_t(values.size()), false, made.asObject(), 0, 0);
            RCScriptAtom result(stack.pop());
            out = show(result.get());
            if (look) look(result.get());
            ScriptAtom::release(&made);
        });
        return out;
    }
    A str(const char* text) { return A::fromCString(text, &player()->legacy(), 8); }
    A num(double d) { return A::fromNumber(d, gc); }
    std::string number(ScriptObject* object, const char* name) {
        ScriptVariable* slot = object ? object->findVariableNamed(name) : nullptr;
        return slot ? show(slot->value) : "(none)";
    }

    fs::path directory;
    std::unique_ptr<ScriptThread> rootTimeline;
    std::unique_ptr<HeadlessView> headless;
};

TEST_F(CoreLegacyPlayerNativesTest, ScaleModeAndAlignment) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"), {100, 80});
    EXPECT_EQ(call(kStage, 1), "showAll");
    EXPECT_EQ(call(kStage, 2, [&] { return std::vector<A>{str("NOSCALE")}; }), "(undefined)");
    EXPECT_EQ(call(kStage, 1), "noScale");
    EXPECT_EQ(call(kStage, 5), "100") << "no scale: the stage is the view";
    // The same mode again fits nothing anew: the stored size stays.
    stage()->stageWidth = 7;
    call(kStage, 2, [&] { return std::vector<A>{str("noscale")}; });
    EXPECT_EQ(call(kStage, 5), "7");
    call(kStage, 2, [&] { return std::vector<A>{str("stretch")}; });
    EXPECT_EQ(call(kStage, 1), "showAll") << "an unknown text is show all";
    EXPECT_NE(stage()->stageWidth, 7) << "a new mode fits the stage again";
    call(kStage, 2, [&] { return std::vector<A>{str("exactFit")}; });
    EXPECT_EQ(call(kStage, 1), "exactFit");

    call(kStage, 4, [&] { return std::vector<A>{str("tl")}; });
    EXPECT_EQ(call(kStage, 3), "LT");
    EXPECT_EQ(stage()->stageFlags & 0x0F, DisplayList::kExactFit) << "the scale mode stays";
    call(kStage, 4, [&] { return std::vector<A>{str("brBR")}; });
    EXPECT_EQ(call(kStage, 3), "RB");
    call(kStage, 4, [&] { return std::vector<A>{str("xyz")}; });
    EXPECT_EQ(call(kStage, 3), "");

    // The context-menu switch tells the platform once per change.
    EXPECT_EQ(call(kStage, 9), "true");
    call(kStage, 10, [&] { return std::vector<A>{A::fromBool(false)}; });
    call(kStage, 10, [&] { return std::vector<A>{num(0)}; });
    EXPECT_EQ(call(kStage, 9), "false");
    ASSERT_EQ(player()->contentCommands().size(), 1u);
    EXPECT_EQ(player()->contentCommands()[0].command, "ZSCommand:showmenu");
    EXPECT_EQ(player()->contentCommands()[0].argument, "false");
    EXPECT_EQ(call(kStage, 106), "false");
}

TEST_F(CoreLegacyPlayerNativesTest, StageSettersNeedAccessToTheRootContent) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    std::string mode;
    enterPlayer(*player(), [&] {
        SecurityContext* other = player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://other.example/b.qvf"), 8, false, 1, nullptr, 0, nullptr, true);
        SecurityContextScope scope(&player()->security(), other);
        A made = A::undefined();
        makeLegacyNative(player()->legacy(), kStage, 2, false, &made);
        player()->legacy().operandStack().push(A::fromCString("noScale", &player()->legacy(), 8));
        player()->legacy().callLegacyFunction(nullptr, rootTimeline.get(), A::undefined(), 1, false,
                                              made.asObject(), 0, 0);
        RCScriptAtom dropped(player()->legacy().operandStack().pop());
        ScriptAtom::release(&made);
    });
    EXPECT_EQ(call(kStage, 1), "showAll");
}

TEST_F(CoreLegacyPlayerNativesTest, DisplayStateFollowsThePermissions) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    const auto fullScreen = [&] { return std::vector<A>{str("FULLSCREEN")}; };
    EXPECT_EQ(call(kStage, 11), "normal");
    player()->urlChecks().setHostPermissions(-1, 0, false, false);
    call(kStage, 12, fullScreen);
    EXPECT_EQ(call(kStage, 11), "normal") << "both permission flags clear";
    player()->urlChecks().setHostPermissions(-1, 0, false, true);
    // The administrator's FullScreenDisable, as a configuration file sets it.
    const char text[] = "FullScreenDisable=1\n";
    ConfigTarget target{&globals->settings};
    ASSERT_TRUE(scanConfigLines(text, int32_t(sizeof text - 1), applyAdminConfigLine, &target));
    ASSERT_EQ(globals->settings.fullScreenDisable, 1);
    call(kStage, 12, fullScreen);
    EXPECT_EQ(call(kStage, 11), "normal") << "FullScreenDisable";
    globals->settings.fullScreenDisable = 0;
    call(kStage, 12, fullScreen);
    EXPECT_EQ(call(kStage, 11), "fullScreen");
    // No source rectangle is taken while in full screen.
    call(kStage, 101, [&] {
        RCScriptAtom rect(A::newObject(&player()->legacy()));
        rect.get().asObject()->setNumberVariable("x", 1);
        rect.get().asObject()->setNumberVariable("y", 2);
        rect.get().asObject()->setNumberVariable("width", 3);
        rect.get().asObject()->setNumberVariable("height", 4);
        ScriptAtom::retain(rect.get());
        return std::vector<A>{rect.get()};
    });
    EXPECT_EQ(call(kStage, 100), "(null)");
    call(kStage, 12, [&] { return std::vector<A>{str("normal")}; });
    EXPECT_EQ(call(kStage, 11), "normal");
}

TEST_F(CoreLegacyPlayerNativesTest, FullScreenGeometry) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"), {640, 960});
    stage()->pixelScale = 2;
    view()->setAspectRatio("portrait");
    EXPECT_EQ(call(kStage, 102), "480");
    EXPECT_EQ(call(kStage, 104), "320");
    view()->setAspectRatio("landscape");
    EXPECT_EQ(call(kStage, 102), "320");
    view()->setAspectRatio(nullptr);
    EXPECT_EQ(call(kStage, 102), "480") << "mode 0: the height over the scale";
    EXPECT_EQ(call(kStage, 104), "320");

    // A source rectangle: read back by its edges; a negative width stores
    // the empty one, read as null.
    const auto rect = [&](double width) {
        return [this, width] {
            RCScriptAtom made(A::newObject(&player()->legacy()));
            ScriptObject* o = made.get().asObject();
            o->setNumberVariable("x", 10);
            o->setNumberVariable("y", 20);
            o->setNumberVariable("width", width);
            o->setNumberVariable("height", 40);
            ScriptAtom::retain(made.get());
            return std::vector<A>{made.get()};
        };
    };
    std::string edges;
    call(kStage, 101, rect(30));
    call(kStage, 100, {}, [&](A result) {
        ScriptObject* o = result.asObject();
        edges =
            number(o, "xMin") + " " + number(o, "xMax") + " " + number(o, "yMin") + " " + number(o, "yMax");
    });
    EXPECT_EQ(edges, "10 40 20 60");
    call(kStage, 101, rect(-30));
    EXPECT_EQ(call(kStage, 100), "(null)");
    EXPECT_EQ(player()->stageInterface().fullScreenSourceRect(), SRECT::empty());
}

TEST_F(CoreLegacyPlayerNativesTest, InputMethodTakesOnlyBooleans) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    const bool before = view()->getImeEnabled();
    EXPECT_EQ(call(kIme, 1, [&] { return std::vector<A>{num(1)}; }), "false");
    EXPECT_EQ(view()->getImeEnabled(), before);
    EXPECT_EQ(call(kIme, 1, [&] { return std::vector<A>{str("true")}; }), "false");
    EXPECT_EQ(call(kIme, 1, [&] { return std::vector<A>{A::fromBool(true)}; }), "true");
    EXPECT_EQ(call(kIme, 2), "UNKNOWN");
    EXPECT_EQ(call(kIme, 3, [&] { return std::vector<A>{num(3)}; }), "false");
    EXPECT_EQ(call(kIme, 4, [&] { return std::vector<A>{str("x")}; }), "false") << "no focused field";
    EXPECT_EQ(call(kIme, 9), "(undefined)");
}

// The legacy updateAfterEvent sets the player's one update request: the
// input handled next asks for a display update at its end, before any
// frame step, and clears the request; input without it asks for none.
TEST_F(CoreLegacyPlayerNativesTest, LegacyUpdateAfterEventIsDrawnAfterTheEvent) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    constexpr uint32_t kUpdateAfterEvent = 9;
    const int32_t before = player()->displayUpdates();
    PlayerInput::of(*player()).send(InputEvent::pointer(InputEvent::Kind::PointerMove, 10, 10), view());
    EXPECT_EQ(player()->displayUpdates(), before);
    EXPECT_EQ(call(kUpdateAfterEvent, 0), "(undefined)");
    EXPECT_TRUE(player()->updateAfterEventRequest());
    PlayerInput::of(*player()).send(InputEvent::pointer(InputEvent::Kind::PointerMove, 20, 10), view());
    EXPECT_EQ(player()->displayUpdates(), before + 1);
    EXPECT_FALSE(player()->updateAfterEventRequest());
}

TEST_F(CoreLegacyPlayerNativesTest, MouseAndKeys) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    EXPECT_EQ(call(kMouse, 1), "1");
    EXPECT_EQ(call(kMouse, 1), "0") << "hidden already";
    EXPECT_EQ(call(kMouse, 0), "0");
    EXPECT_TRUE(!player()->views().mouseHidden());
    // A cursor lock keeps the cursor: hide reports the state and changes
    // nothing.
    player()->mouseInput().captured = true;
    EXPECT_EQ(call(kMouse, 1), "1");
    EXPECT_FALSE(player()->views().mouseHidden());
    EXPECT_TRUE(player()->views().cursorChangePending());
    player()->mouseInput().captured = false;

    struct Case {
        int key;
        bool special;
        const char* code;
    } cases[] = {{18, true, "9"},  {6, true, "127"}, {19, true, "27"},
                 {13, true, "13"}, {99, true, "0"},  {'a', false, "97"}};
    for (const Case& c : cases) {
        player()->keyboard().lastKey() = VantelKey(c.key, c.special, false, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(call(kKey, 0), c.code) << c.key;
    }
    player()->keyboard().lastKey() = VantelKey(18, true, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(call(kKey, 1), "9") << "the tab key's code";
    for (double code : {0.0, 9.0, 65.0, 20.0})
        EXPECT_EQ(call(kKey, 2, [&] { return std::vector<A>{num(code)}; }), "false") << code;
    EXPECT_EQ(call(kKey, 3, [&] { return std::vector<A>{num(20)}; }), "false");
    EXPECT_EQ(call(kKey, 4), "true");
    // Another site's key reads as nothing.
    enterPlayer(*player(), [&] {
        player()->keyboard().lastKey().securityContext =
            player()->settings().securityContexts()->contextForUrl(
                UrlResolution("http://other.example/b.qvf"), 8, false, 1, nullptr, 0, nullptr, true);
    });
    EXPECT_EQ(call(kKey, 0), "0");
    EXPECT_EQ(call(kKey, 4), "false");
}

TEST_F(CoreLegacyPlayerNativesTest, SelectionAndFocus) {
    load(movie(8, R"({"type": "sprite", "id": 3, "frameCount": 1, "tags": [{"type": "showFrame"}]}, )" +
                      field(1) + ", " + field(2, R"(, "variable": "v")") + ", " + place(1, 1, "named") +
                      ", " + place(2, 2, nullptr) + ", " + place(3, 3, "clip")));
    SObject* named = placed(1);
    SObject* bound = placed(2);
    ASSERT_TRUE(named && bound && placed(3));
    for (uint32_t query : {0u, 1u, 2u}) EXPECT_EQ(call(kSelection, query), "-1") << query;
    EXPECT_EQ(call(kSelection, 3), "(null)");

    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("named")}; }), "true");
    EXPECT_EQ(player()->displayHost().focusedTextField(), named);
    EXPECT_EQ(call(kSelection, 3), "_level0.named");
    call(kSelection, 5, [&] { return std::vector<A>{num(4), num(1)}; });
    EXPECT_EQ(call(kSelection, 0), "1");
    EXPECT_EQ(call(kSelection, 1), "4");
    EXPECT_EQ(call(kSelection, 2), "1") << "the caret is the second position";

    // A sprite that is not focus-enabled is refused and the focus stays.
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("clip")}; }), "false");
    EXPECT_EQ(player()->displayHost().focusedTextField(), named);

    // The field bound to v, by its variable; it reads by the name placing
    // gave it.
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("v")}; }), "true");
    EXPECT_EQ(player()->displayHost().focusedTextField(), bound);
    EXPECT_EQ(call(kSelection, 3), "_level0.instance1");

    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{A::undefined()}; }), "true");
    EXPECT_EQ(player()->displayHost().focusedTextField(), nullptr);
    EXPECT_EQ(call(kSelection, 3), "(null)");
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("nothing.here")}; }), "false");
}

// With an input method on the view, a composition in progress when the
// focus moves to another field goes into the field it was typed for (the
// caret's place) before the focus moves.
TEST_F(CoreLegacyPlayerNativesTest, FocusChangeEndsTheCompositionIntoItsField) {
    load(movie(8, field(1) + ", " + field(2) + ", " + place(1, 1, "first") + ", " + place(2, 2, "second")));
    headless->client()->imeAvailable = true;
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("first")}; }), "true");
    call(kSelection, 5, [&] { return std::vector<A>{num(5), num(5)}; });
    view()->setCompositionText(u"ab", 2);
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("second")}; }), "true");
    EXPECT_EQ(player()->displayHost().focusedTextField(), placed(2));
    EXPECT_EQ(headless->client()->compositionsEnded, 1);
    EXPECT_FALSE(view()->hasCompositionText());
    auto* first = dynamic_cast<richtext::RichEdit*>(placed(1)->richEdit());
    auto* second = dynamic_cast<richtext::RichEdit*>(placed(2)->richEdit());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->wideText(), u"helloab");
    EXPECT_EQ(second->wideText(), u"hello");
}

// Before version 6 a focused field reads as the path of its variable, and a
// clip gives its focus to the first button inside it (none: refused).
TEST_F(CoreLegacyPlayerNativesTest, OldContentFocusesByVariable) {
    load(movie(5, R"({"type": "sprite", "id": 3, "frameCount": 1, "tags": [{"type": "showFrame"}]}, )" +
                      field(2, R"(, "variable": "v")") + ", " + place(2, 2, nullptr) + ", " +
                      place(3, 3, "clip")));
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("v")}; }), "true");
    EXPECT_EQ(player()->displayHost().focusedTextField(), placed(2));
    EXPECT_EQ(call(kSelection, 3), "_level0.v");
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("clip")}; }), "false");
    EXPECT_EQ(player()->displayHost().focusedTextField(), placed(2));
}

// The legacy TextFormat through the global class and its accessors, in
// content of the version each case names.
class CoreLegacyTextFormatTest : public CoreLegacyPlayerNativesTest {
protected:
    // Runs body in the player with the root content's context current.
    template <class Body>
    void inPlayer(Body&& body) {
        enterPlayer(*player(), [&] {
            SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
            global = player()->legacy().globalObject(true);
            ASSERT_NE(global, nullptr);
            body();
            for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
            kept.clear();
        });
    }
    ScriptObject* format(std::vector<A> args = {}) {
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(global, rootTimeline.get(),
                                              player()->legacy().nameToAtom("TextFormat"),
                                              int32_t(args.size()), true, nullptr, 0, 0);
        RCScriptAtom made(stack.pop());
        ScriptObject* object = made.get().asObject();
        if (object) ScriptAtom::retain(made.get()), kept.push_back(object);
        return object;
    }
    PropertyRecord* accessor(ScriptObject* object, const char* name) {
        for (ScriptObject* o = object; o; o = o->getProtoObject())
            if (PropertyRecord* r = o->findPropertyRecord(player()->legacy().nameToAtom(name))) return r;
        return nullptr;
    }
    std::string get(ScriptObject* object, const char* name) {
        PropertyRecord* r = accessor(object, name);
        if (!r) return "(no property)";
        player()->legacy().callLegacyFunction(object, rootTimeline.get(), A::undefined(), 0, false,
                                              r->getter.asObject(), 0, 0);
        RCScriptAtom result(player()->legacy().operandStack().pop());
        return show(result.get());
    }
    void set(ScriptObject* object, const char* name, A value) {
        PropertyRecord* r = accessor(object, name);
        ASSERT_NE(r, nullptr) << name;
        player()->legacy().operandStack().push(value);
        player()->legacy().callLegacyFunction(object, rootTimeline.get(), A::undefined(), 1, false,
                                              r->setter.asObject(), 0, 0);
        RCScriptAtom dropped(player()->legacy().operandStack().pop());
    }
    // The method on the object's own variable name.
    A method(ScriptObject* object, const char* name, std::vector<A> args) {
        ScriptVariable* slot = object->findVariableNamed(name);
        if (!slot || !slot->value.asObject()) return A::fromWord(0xDEAD0);
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(object, rootTimeline.get(), A::undefined(),
                                              int32_t(args.size()), false, slot->value.asObject(), 0, 0);
        const A result = stack.pop();
        if (ScriptObject* o = result.asObject()) kept.push_back(o);
        return result;
    }
    // The native (class id, method) on self with the arguments, in the
    // current context.
    A invoke(uint32_t classId, uint32_t index, ScriptObject* self, std::vector<A> args) {
        A made = A::undefined();
        makeLegacyNative(player()->legacy(), classId, index, false, &made);
        QuillonStack& stack = player()->legacy().operandStack();
        for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
        player()->legacy().callLegacyFunction(self, rootTimeline.get(), A::undefined(), int32_t(args.size()),
                                              false, made.asObject(), 0, 0);
        const A result = stack.pop();
        ScriptAtom::release(&made);
        if (ScriptObject* o = result.asObject()) ScriptAtom::retain(result), kept.push_back(o);
        return result;
    }

    ScriptObject* global = nullptr;
    std::vector<ScriptObject*> kept;
};

constexpr const char* kNames[] = {"font",        "size",    "color",        "url",         "target",
                                  "bold",        "italic",  "underline",    "align",       "leftMargin",
                                  "rightMargin", "indent",  "leading",      "blockIndent", "tabStops",
                                  "bullet",      "kerning", "letterSpacing"};

TEST_F(CoreLegacyTextFormatTest, NewFormatsAndTheirSetters) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    inPlayer([&] {
        ScriptObject* f = format();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind(), 18);
        for (const char* name : kNames) EXPECT_EQ(get(f, name), "(null)") << name;
        EXPECT_EQ(get(f, "display"), "block");
        // The accessors are the class's alone, not every object's.
        RCScriptAtom plain(A::newObject(&player()->legacy()));
        EXPECT_EQ(get(plain.get().asObject(), "bold"), "(no property)");

        struct Case {
            const char* name;
            std::function<A()> value;
            const char* reads;
        } cases[] = {
            {"size", [&] { return num(12.6); }, "13"},
            {"leftMargin", [&] { return num(-5); }, "0"},
            {"rightMargin", [&] { return num(7.5); }, "8"},
            {"indent", [&] { return num(-5); }, "-5"},
            {"blockIndent", [&] { return num(-2.4); }, "-2"},
            {"font", [&] { return str("Ari<al"); }, "Ari"},
            {"align", [&] { return str("CENTER"); }, "center"},
            {"align", [&] { return str("middle"); }, "center"},
            {"bold", [&] { return num(1); }, "true"},
            {"color", [&] { return num(0x1234); }, "4660"},
            {"letterSpacing", [&] { return num(1.5); }, "1.5"},
            {"display", [&] { return str("inline"); }, "inline"},
            {"display", [&] { return str("INLINE"); }, "block"},
            {"url", [&] { return str("http://a.example/"); }, "http://a.example/"},
            {"bold", [&] { return A::null(); }, "(null)"},
        };
        for (const Case& c : cases) {
            set(f, c.name, c.value());
            EXPECT_EQ(get(f, c.name), c.reads) << c.name;
        }
        // Unset keeps the value: set again it is back.
        richtext::TextFormatRecord* record = legacyTextFormatRecord(f);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->bold, 1);

        // The constructor's positions; align by name, margins unclamped.
        ScriptObject* g = format({str("Serif"), num(20), num(255), A::fromBool(true), A::undefined(),
                                  A::null(), A::undefined(), A::undefined(), str("right"), num(-3)});
        EXPECT_EQ(get(g, "font"), "Serif");
        EXPECT_EQ(get(g, "size"), "20");
        EXPECT_EQ(get(g, "color"), "255");
        EXPECT_EQ(get(g, "bold"), "true");
        EXPECT_EQ(get(g, "italic"), "(null)");
        EXPECT_EQ(get(g, "underline"), "(null)");
        EXPECT_EQ(get(g, "align"), "right");
        EXPECT_EQ(get(g, "leftMargin"), "-3");
    });
}

TEST_F(CoreLegacyTextFormatTest, VersionSevenRules) {
    load(movie(7, R"({"type": "background", "color": "#FFFFFF"})"));
    inPlayer([&] {
        ScriptObject* f = format();
        set(f, "size", num(12.6));
        EXPECT_EQ(get(f, "size"), "12");
        set(f, "indent", num(-5));
        EXPECT_EQ(get(f, "indent"), "0");
        set(f, "leftMargin", num(-5));
        EXPECT_EQ(get(f, "leftMargin"), "0");
        EXPECT_EQ(get(f, "kerning"), "(no property)") << "the list stops after display";
        EXPECT_EQ(get(f, "display"), "block");
    });
}

TEST_F(CoreLegacyTextFormatTest, TabStopsAndTheirLimit) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    inPlayer([&] {
        ScriptObject* f = format();
        RCScriptAtom stops(A::newArray(&player()->legacy()));
        ScriptObject* array = stops.get().asObject();
        array->setElement(0, num(10.6));
        array->setElement(1, num(40));
        set(f, "tabStops", stops.get());
        richtext::TextFormatRecord* record = legacyTextFormatRecord(f);
        EXPECT_EQ(record->tabStops, (std::vector<int32_t>{11, 40}));
        std::string read;
        {
            PropertyRecord* r = accessor(f, "tabStops");
            player()->legacy().callLegacyFunction(f, rootTimeline.get(), A::undefined(), 0, false,
                                                  r->getter.asObject(), 0, 0);
            RCScriptAtom result(player()->legacy().operandStack().pop());
            ScriptObject* out = result.get().asObject();
            ASSERT_NE(out, nullptr);
            A element = A::undefined();
            out->getElement(1, &element);
            read = show(element);
            ScriptAtom::release(&element);
        }
        EXPECT_EQ(read, "40");
        // A length past what the heap holds is refused; the stops stay.
        RCScriptAtom huge(A::newObject(&player()->legacy()));
        huge.get().asObject()->setNumberVariable("length", 1073741824.0);
        set(f, "tabStops", huge.get());
        EXPECT_EQ(record->tabStops, (std::vector<int32_t>{11, 40}));
        EXPECT_TRUE(record->has(richtext::TextFormatRecord::kTabStops));
        // An empty list empties them.
        RCScriptAtom none(A::newArray(&player()->legacy()));
        set(f, "tabStops", none.get());
        EXPECT_TRUE(record->tabStops.empty());
    });
}

TEST_F(CoreLegacyTextFormatTest, SizesOfVersionNineAreCappedInTheCharacterFormat) {
    load(movie(9, R"({"type": "background", "color": "#FFFFFF"})"));
    inPlayer([&] {
        ScriptObject* f = format();
        set(f, "size", num(200));
        richtext::ECharFormat character;
        legacyTextFormatRecord(f)->toCharFormat(character, 9, true);
        EXPECT_EQ(character.size, -2540) << "127 points";
    });
}

TEST_F(CoreLegacyTextFormatTest, TextExtent) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    inPlayer([&] {
        ScriptObject* f = format({str("_sans"), num(12)});
        auto extent = [&](std::vector<A> args) {
            const A result = method(f, "getTextExtent", std::move(args));
            ScriptObject* o = result.asObject();
            return o ? number(o, "width") + " " + number(o, "height") + " " + number(o, "textFieldWidth") +
                           " " + number(o, "textFieldHeight")
                     : show(result);
        };
        EXPECT_EQ(extent({str("")}), "0 0 0 0");
        EXPECT_EQ(extent({}), "(undefined)");
        EXPECT_EQ(extent({A::null()}), "(undefined)");
        const A wide = method(f, "getTextExtent", {str("Hello"), num(100)});
        ScriptObject* o = wide.asObject();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(number(o, "textFieldWidth"), "100");
        const double width = o->findVariableNamed("width")->value.toNumberFast();
        const double height = o->findVariableNamed("height")->value.toNumberFast();
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        EXPECT_EQ(number(o, "textFieldHeight"), show(num(height + 4)));
        // Wider text measures wider; without a width the field is the text
        // and 4 pixels.
        const A longer = method(f, "getTextExtent", {str("Hello Hello")});
        ScriptObject* l = longer.asObject();
        ASSERT_NE(l, nullptr);
        const double longWidth = l->findVariableNamed("width")->value.toNumberFast();
        EXPECT_GT(longWidth, width);
        EXPECT_EQ(number(l, "textFieldWidth"), show(num(longWidth + 4)));
        EXPECT_GT(l->findVariableNamed("ascent")->value.toNumberFast(), 0);
    });
}

// A field's formats read into a legacy TextFormat: what its characters
// share, read through the legacy getters.
TEST_F(CoreLegacyTextFormatTest, RangesReadThroughTheLegacyGetters) {
    load(movie(8, field(1) + ", " + place(1, 1, "f")));
    auto* field = dynamic_cast<richtext::RichEdit*>(placed(1)->richEdit());
    ASSERT_NE(field, nullptr);
    field->setHtmlText("abcd\refgh", false);
    inPlayer([&] {
        ScriptObject* bold = format({A::undefined(), A::undefined(), A::undefined(), A::fromBool(true)});
        legacyTextFormatRecord(bold)->applyToRange(*field, 0, 2, true);
        ScriptObject* margins = format();
        set(margins, "leftMargin", num(8));
        legacyTextFormatRecord(margins)->applyToRange(*field, 0, 9, true);

        ScriptObject* read = format();
        legacyTextFormatRecord(read)->readRange(*field, 1, 4);
        EXPECT_EQ(get(read, "bold"), "(null)");
        EXPECT_EQ(get(read, "align"), "left");
        EXPECT_EQ(get(read, "leftMargin"), "8");
        legacyTextFormatRecord(read)->readRange(*field, 2, 8);
        EXPECT_EQ(get(read, "leftMargin"), "8") << "two paragraphs of the same margins";
        EXPECT_EQ(get(read, "bold"), "false");
    });
}

// ---- The loading natives

// What recording natives heard: the method's name and its arguments.
std::vector<std::string> gHeard;

void hearingNative(LegacyPlayer& player, LegacyNativeCall& call) {
    std::string line = call.function ? player.atomToText(call.function->functionName()) : "";
    for (int32_t i = 0; i < call.argumentCount; ++i) line += " " + show(call.argument(i));
    gHeard.push_back(line);
}

// The network for http: URLs: every request recorded; the answer echoes
// the method and the body as URL-encoded variables.
struct EchoProvider : UrlStreamProvider {
    struct Seen {
        std::string method, url, headers, body;
    };
    std::vector<Seen> seen;
    UrlStreamProvider* files = nullptr;
    bool start(UrlStreamLoader& loader) override {
        const std::string url = loader.url().url();
        if (url.rfind("http", 0) != 0) return files->start(loader);
        const UrlStreamRequest& request = loader.request();
        seen.push_back({request.method(), request.requestUrl().url(), request.headerText(),
                        std::string(request.body().begin(), request.body().end())});
        const std::string answer = "method=" + request.method() + "&echo=ok";
        loader.postOpened();
        loader.postData(reinterpret_cast<const uint8_t*>(answer.data()), int32_t(answer.size()));
        loader.postFinished();
        return true;
    }
};

// Policy files that never allow anything, answered at once.
struct RefusingPolicies : PolicyFileProvider {
    int32_t asked = 0;
    void checkPolicy(SecurityCheckRequest* check, const std::string&) override {
        ++asked;
        SecurityCheckRequest::complete(check, 0);
    }
    int verdictNow(SecurityCheckRequest*, const std::string&) override { return 0; }
};

// Policy files that allow everything, answered at once.
struct AllowingPolicies : PolicyFileProvider {
    void checkPolicy(SecurityCheckRequest* check, const std::string&) override {
        SecurityCheckRequest::complete(check, 1);
    }
    int verdictNow(SecurityCheckRequest*, const std::string&) override { return 1; }
};

class CoreLegacyLoadTest : public CoreLegacyTextFormatTest {
protected:
    void SetUp() override {
        CoreLegacyTextFormatTest::SetUp();
        gHeard.clear();
    }
    void TearDown() override {
        if (player()) {
            player()->loading().loads().setProvider(nullptr);
            player()->urlChecks().setPolicyFileProvider(nullptr);
        }
        CoreLegacyTextFormatTest::TearDown();
    }
    // Remote content of a.example: the context natives run in.
    SecurityContext* site() {
        return player()->settings().securityContexts()->contextForUrl(UrlResolution("http://a.example/a.qvf"),
                                                                      8, false, 1, nullptr, 0, nullptr, true);
    }
    ScriptObject* object() {
        RCScriptAtom made(A::newObject(&player()->legacy()));
        ScriptObject* o = made.get().asObject();
        ScriptAtom::retain(made.get());
        kept.push_back(o);
        o->setSecurityContext(site());
        return o;
    }
    // A method of object that records what it hears.
    void listen(ScriptObject* target, const char* name) {
        ScriptObject* f = player()->legacy().createScriptObject(4);
        RCScriptAtom held(A::fromObjectPointer(f));
        f->setNativeFunction(hearingNative);
        f->setFunctionName(player()->legacy().nameToAtom(name));
        target->setVariable(player()->legacy().nameToAtom(name), held.get());
    }
    void pump() {
        for (int i = 0; i < 4; ++i) {
            player()->advanceClock(42);
            platform->frameTimerFired();
        }
    }
    std::string text(ScriptObject* o, const char* name) {
        ScriptVariable* slot = o->findVariableNamed(name);
        return slot ? show(slot->value) : "(none)";
    }
    // A child movie as child.qvf in the test's folder; its file URL.
    std::string writeChild(const std::vector<uint8_t>& child) {
        const fs::path childPath = directory / "child.qvf";
        std::ofstream(childPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(child.data()), std::streamsize(child.size()));
        return "file://" + childPath.string();
    }
    // A clip loader as its constructor makes it (kind 22 and its listeners,
    // the loader first), kept for the test.
    ScriptObject* newClipLoader() {
        ScriptObject* loader = player()->legacy().createScriptObject(4);
        ScriptAtom::retain(A::fromObjectPointer(loader));
        kept.push_back(loader);
        A made = A::undefined();
        makeLegacyNative(player()->legacy(), 112, 0, true, &made);
        player()->legacy().callLegacyFunction(loader, rootTimeline.get(), A::undefined(), 0, true,
                                              made.asObject(), 0, 0);
        RCScriptAtom dropped(player()->legacy().operandStack().pop());
        ScriptAtom::release(&made);
        return loader;
    }

    EchoProvider network;
};

TEST_F(CoreLegacyLoadTest, VariableLoaderRequests) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    network.files = &player()->loading().loads().localProvider();
    player()->loading().loads().setProvider(&network);
    ScriptObject* loader = nullptr;
    ScriptObject* receiver = nullptr;
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        loader = object();
        receiver = object();
        loader->setStringVariable("x", "1");
        loader->setStringVariable("y", "a b");
        // Load: the response's variables fill the object.
        EXPECT_EQ(show(invoke(301, 0, loader, {str("http://a.example/vars")})), "true");
        EXPECT_EQ(text(loader, "loaded"), "false");
        EXPECT_EQ(text(loader, "_bytesLoaded"), "0");
        EXPECT_EQ(show(invoke(301, 0, loader, {str("ASFUNCTION:x")})), "false");
        EXPECT_EQ(show(invoke(301, 2, loader, {str("http://a.example/post"), num(3)})), "false");
        // Send and load by POST with a type and custom headers; the denied
        // one stays behind.
        loader->setStringVariable("contentType", "text/plain");
        RCScriptAtom headers(A::newArray(&player()->legacy()));
        ScriptObject* list = headers.get().asObject();
        const char* pairs[] = {"X-Mine", "v1", "Referer", "http://b.example/"};
        for (int i = 0; i < 4; ++i) list->setElement(i, str(pairs[i]));
        loader->setVariable(player()->legacy().nameToAtom("_customHeaders"), headers.get(), kVarHidden);
        EXPECT_EQ(
            show(invoke(301, 2, loader, {str("http://a.example/post"), A::fromObjectPointer(receiver)})),
            "true");
        listen(receiver, "onLoad");
        // Send and load by GET ("get" in any case): the variables go in the
        // query, nothing in the body.
        ScriptObject* second = object();
        EXPECT_EQ(show(invoke(301, 2, loader,
                              {str("http://a.example/get"), A::fromObjectPointer(second), str("get")})),
                  "true");
    });
    pump();
    ASSERT_EQ(network.seen.size(), 3u);
    EXPECT_EQ(network.seen[0].url, "http://a.example/vars");
    EXPECT_TRUE(network.seen[0].body.empty());
    EXPECT_EQ(network.seen[1].method, "POST");
    EXPECT_EQ(network.seen[1].url, "http://a.example/post");
    EXPECT_EQ(network.seen[1].body, "x=1&y=a%20b&contentType=text%2Fplain");
    EXPECT_NE(network.seen[1].headers.find("text/plain"), std::string::npos) << network.seen[1].headers;
    EXPECT_NE(network.seen[1].headers.find("X-Mine: v1"), std::string::npos) << network.seen[1].headers;
    EXPECT_EQ(network.seen[1].headers.find("Referer"), std::string::npos) << network.seen[1].headers;
    EXPECT_EQ(network.seen[2].method, "GET");
    EXPECT_EQ(network.seen[2].url, "http://a.example/get?x=1&y=a%20b&contentType=text%2Fplain");
    enterPlayer(*player(), [&] {
        EXPECT_EQ(text(loader, "loaded"), "true");
        EXPECT_EQ(text(loader, "echo"), "ok");
        EXPECT_EQ(text(receiver, "method"), "POST");
        EXPECT_EQ(text(receiver, "loaded"), "true");
    });
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onLoad true"}));
    enterPlayer(*player(), [&] {
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

TEST_F(CoreLegacyLoadTest, RefusedChecksAndTheAccessCheck) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    network.files = &player()->loading().loads().localProvider();
    player()->loading().loads().setProvider(&network);
    RefusingPolicies policies;
    player()->urlChecks().setPolicyFileProvider(&policies);
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        ScriptObject* loader = object();
        ScriptObject* receiver = object();
        listen(receiver, "onData");
        RCScriptAtom headers(A::newArray(&player()->legacy()));
        headers.get().asObject()->setElement(0, str("X-Mine"));
        headers.get().asObject()->setElement(1, str("v"));
        loader->setVariable(player()->legacy().nameToAtom("_customHeaders"), headers.get(), kVarHidden);
        // Custom headers to another site need its policy, which refuses.
        EXPECT_EQ(
            show(invoke(301, 2, loader, {str("http://b.example/post"), A::fromObjectPointer(receiver)})),
            "true");
        EXPECT_EQ(policies.asked, 1);
        EXPECT_EQ(gHeard, (std::vector<std::string>{"onData (undefined)"}));

        // The access check: the own site at once, another refused.
        ScriptObject* checker = object();
        listen(checker, "onResolveSuccess");
        listen(checker, "onResolveFailure");
        invoke(15, 0, checker, {str("http://a.example/data.txt")});
        invoke(15, 0, checker, {str("http://b.example/data.txt")});
        invoke(15, 0, checker, {num(5)});
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
    pump();
    EXPECT_TRUE(network.seen.empty()) << "the refused request never went out";
    EXPECT_EQ(gHeard,
              (std::vector<std::string>{"onData (undefined)", "onResolveSuccess http://a.example/data.txt",
                                        "onResolveFailure http://b.example/data.txt"}));
}

TEST_F(CoreLegacyLoadTest, XmlTokensPassTheTokenizersCodes) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    const char* source = "<a x=\"1\" y=\"2\">t</a><b/><c";
    // The tokenizer's own answer for the unclosed tag.
    XmlTokenizer tokenizer;
    std::string copy = source;
    tokenizer.setInput(copy.data(), 8, 0, 1, 0);
    int code = 0, tokens = 0;
    for (XmlToken token; (code = tokenizer.nextToken(&token)) == kXmlOk; token.clear()) ++tokens;
    ASSERT_LT(code, -1);
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        ScriptObject* target = object();
        EXPECT_EQ(
            show(invoke(300, 0, object(), {str(source), A::fromObjectPointer(target), A::fromBool(false)})),
            std::to_string(code));
        ScriptVariable* first = target->findVariableNamed("0");
        ScriptObject* element = first ? first->value.asObject() : nullptr;
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(text(element, "type"), "1");
        EXPECT_EQ(text(element, "value"), "a");
        EXPECT_EQ(text(element, "empty"), "false");
        ScriptObject* attrs = element->findVariableNamed("attrs")->value.asObject();
        EXPECT_EQ(text(attrs, "x") + text(attrs, "y"), "12");
        for (int32_t i = 0; i < tokens; ++i)
            EXPECT_NE(target->findVariableNamed(std::to_string(i).c_str()), nullptr) << i;
        EXPECT_EQ(target->findVariableNamed(std::to_string(tokens).c_str()), nullptr)
            << "nothing after the error";
        // A whole text ends with 0; a target that is no object does nothing.
        EXPECT_EQ(
            show(invoke(300, 0, object(), {str("<r/>"), A::fromObjectPointer(object()), A::fromBool(true)})),
            "0");
        EXPECT_EQ(show(invoke(300, 0, object(), {str("<r/>"), num(1), A::fromBool(true)})), "(undefined)");
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// Awkward inputs through the XML-token native, the 8-bit tokenizer's
// caller (its counterpart through the UTF-16 one is the legacy XML object's
// AwkwardInputsTable): entity names in any case, references at the edges of the code
// space (zero and past U+10FFFF as U+FFFD), unterminated references kept as
// written, CDATA and comments with their closing characters inside, and
// unterminated constructs with their codes after the tokens before them.
TEST_F(CoreLegacyLoadTest, XmlTokensOfAwkwardInputs) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    struct Row {
        const char* in;
        const char* tokens; // "type:value|" each, then the code
    };
    const Row rows[] = {
        {"&AMP;&Lt;&amp;&aPos;&QUOT;", "3:&<&'\"|0"},
        // U+10FFFF arrives as its surrogate pair (shown unit by unit).
        {"&#0;&#x10FFFF;&#x110000;", "3:\xEF\xBF\xBD\xED\xAF\xBF\xED\xBF\xBF\xEF\xBF\xBD|0"},
        {"&#x41;a&#65", "3:Aa&#65|0"},
        {"&amp", "3:&amp|0"},
        {"<![CDATA[&amp;<x>]]]>", "6:&amp;<x>]|0"},
        {"<!-- a -- b -->t", "3:t|0"},
        {"t<![CDATA[x", "3:t|-2"},
        {"t<!-- x", "3:t|-5"},
        {"<?xml version='1.0'", "-3"},
        {"<a b='&amp;", "-8"},
    };
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        for (const Row& row : rows) {
            ScriptObject* target = object();
            const std::string code = show(
                invoke(300, 0, object(), {str(row.in), A::fromObjectPointer(target), A::fromBool(false)}));
            std::string tokens;
            for (int32_t i = 0;; ++i) {
                ScriptVariable* slot = target->findVariableNamed(std::to_string(i).c_str());
                if (!slot) break;
                ScriptObject* token = slot->value.asObject();
                ASSERT_NE(token, nullptr) << row.in;
                tokens += text(token, "type") + ":" + text(token, "value") + "|";
            }
            EXPECT_EQ(tokens + code, row.tokens) << row.in;
        }
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// The clip loader over local files: a level loaded with its progress, the
// root's levels kept from content that may not script it, and unloading.
TEST_F(CoreLegacyLoadTest, ClipLoaderLevels) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    const std::vector<uint8_t> child =
        qvfbuild::buildFromManifest(movie(8, R"({"type": "background", "color": "#000000"})"), directory);
    const std::string url = writeChild(child);
    ScriptObject* loader = nullptr;
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        loader = newClipLoader();
        EXPECT_EQ(loader->kind(), 22);
        ScriptObject* listeners = loader->findVariableNamed("_listeners")->value.asObject();
        ASSERT_NE(listeners, nullptr);
        A first = A::undefined();
        listeners->getElement(0, &first);
        EXPECT_EQ(first.asObject(), loader);
        ScriptAtom::release(&first);
        EXPECT_EQ(loader->findVariableNamed("checkPolicyFile"), nullptr) << "version 9 and up only";

        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), num(1)})), "true");
        EXPECT_EQ(show(invoke(112, 100, loader, {str("asfunction:f"), num(2)})), "false");
        EXPECT_EQ(show(invoke(112, 100, loader, {num(5), num(2)})), "false") << "the URL must be a text";
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), A::fromBool(true)})), "false");
        // Another site may not replace a level, by number or by path.
        SecurityContextScope other(&player()->security(), site());
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), num(0)})), "false");
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), str("_level3")})), "false");
    });
    pump();
    std::string progress;
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        ScriptObject* level = invoke(112, 101, loader, {num(1)}).asObject();
        ASSERT_NE(level, nullptr);
        progress = text(level, "bytesLoaded") + " " + text(level, "bytesTotal");
        ScriptObject* none = invoke(112, 101, loader, {num(7)}).asObject();
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(text(none, "bytesLoaded"), "(none)") << "no target: an empty object";
        EXPECT_EQ(show(invoke(112, 102, loader, {num(1)})), "true");
    });
    EXPECT_EQ(progress, std::to_string(child.size()) + " " + std::to_string(child.size()));
    EXPECT_NE(player()->loading().loads().findLevel(1), nullptr);
    pump();
    EXPECT_EQ(player()->loading().loads().findLevel(1), nullptr) << "unloaded";
    enterPlayer(*player(), [&] {
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// A network that answers every request with one file, from the URL it
// was told the request ended at.
struct RedirectingProvider : UrlStreamProvider {
    std::string finalUrl;
    std::vector<uint8_t> bytes;
    bool start(UrlStreamLoader& loader) override {
        loader.postResponse(200, finalUrl, "Content-Type: application/octet-stream\r\n");
        loader.postOpened();
        loader.postSizeKnown(int32_t(bytes.size()));
        loader.postData(bytes.data(), int32_t(bytes.size()));
        loader.postFinished();
        return true;
    }
};

// Answers with the URL each request asked for, as a network stream's
// response names it, and records the URLs asked.
struct EchoingProvider : RedirectingProvider {
    std::vector<std::string> asked;
    bool start(UrlStreamLoader& loader) override {
        asked.push_back(loader.url().url());
        finalUrl = loader.url().url();
        return RedirectingProvider::start(loader);
    }
};

// Content whose stream was redirected is of the place it came from: its
// URL, and so its sandbox, are the final URL's, and from another domain it
// counts as redirected.
TEST_F(CoreLegacyLoadTest, RedirectedContentTakesItsFinalUrl) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    RedirectingProvider network;
    network.bytes =
        qvfbuild::buildFromManifest(movie(8, R"({"type": "background", "color": "#000000"})"), directory);
    player()->loading().loads().setProvider(&network);
    const struct {
        const char* finalUrl;
        int32_t level;
        bool redirected;
    } cases[] = {{"http://b.example/child.qvf", 1, true},
                 {"http://A.example/moved/child.qvf", 2, false},
                 {"http://a.example/child.qvf", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finalUrl);
        network.finalUrl = c.finalUrl;
        enterPlayer(*player(), [&] {
            std::unique_ptr<RequestRecord> record;
            player()->loading().loadUrl("http://a.example/child.qvf",
                                        A::fromInt(c.level, player()->legacy().collector()), 0, record);
        });
        pump();
        ScriptPlayer* level = player()->loading().loads().findLevel(c.level);
        ASSERT_NE(level, nullptr);
        EXPECT_TRUE(level->headerParsed());
        EXPECT_EQ(level->url().url(), UrlResolution(c.finalUrl).url());
        EXPECT_EQ(level->redirected(), c.redirected);
        ASSERT_NE(level->securityContext(), nullptr);
        EXPECT_EQ(level->securityContext()->urlText(), UrlResolution(c.finalUrl).url());
    }
    player()->loading().loads().setProvider(nullptr);
}

// What a clip loader's listener methods hear: clips by their slash paths
// and the URL of the content they show.
void hearingClipNative(LegacyPlayer& player, LegacyNativeCall& call) {
    std::string line = call.function ? player.atomToText(call.function->functionName()) : "";
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        ScriptObject* object = call.argument(i).unboxed().asObject();
        ScriptThread* clip = object ? object->displayTimeline() : nullptr;
        std::string path;
        if (clip && static_cast<PlayerLegacy&>(player).targetPathOf(path, clip, '/', 0)) {
            const std::string url = clip->owner() ? clip->owner()->url().url() : "";
            line += " <" + path + " " + url.substr(url.rfind('/') + 1) + ">";
        } else {
            line += " " + show(call.argument(i));
        }
    }
    gHeard.push_back(line);
}

// A context answers the version of its own file: a version 6 file loaded
// into a clip of a version 8 root reads 6, the root 8.
TEST_F(CoreLegacyLoadTest, AContextAnswersItsOwnFilesVersion) {
    player()->makeSpriteTimelines();
    load(movie(8, R"({"type": "sprite", "id": 1, "tags": [{"type": "showFrame"}]},
                    {"type": "place", "depth": 1, "id": 1, "name": "holder"})"));
    const std::string url = writeChild(
        qvfbuild::buildFromManifest(movie(6, R"({"type": "background", "color": "#000000"})"), directory));
    SObject* holder = placed(1);
    ASSERT_NE(holder, nullptr);
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        ScriptObject* loader = newClipLoader();
        ScriptObject* clip = player()->legacy().displayView()->nodeObject(holder);
        ASSERT_TRUE(loader && clip);
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), A::fromObjectPointer(clip)})), "true");
    });
    pump();
    SObject* shown = placed(1);
    ASSERT_TRUE(shown && shown != holder);
    auto* timeline = dynamic_cast<ScriptThread*>(shown->timeline);
    ASSERT_TRUE(timeline && timeline->owner());
    EXPECT_EQ(player()->legacy().contentVersionOf(timeline->owner()->securityContext()), 6);
    EXPECT_EQ(player()->legacy().contentVersionOf(player()->rootPlayer()->securityContext()), 8);
    EXPECT_EQ(player()->legacy().contentVersionOf(nullptr), 8);
}

// The clip loader into a clip: the clip takes the loaded content in its
// place, the loader's listener methods hear the load from its start to the
// clip's first frame, progress reads the file's bytes, and a failed load
// leaves the clip.
TEST_F(CoreLegacyLoadTest, ClipLoaderIntoAClip) {
    player()->makeSpriteTimelines();
    load(movie(8, R"({"type": "sprite", "id": 1, "tags": [{"type": "showFrame"}]},
                    {"type": "place", "depth": 1, "id": 1, "name": "holder"})"));
    const std::vector<uint8_t> child =
        qvfbuild::buildFromManifest(movie(8, R"({"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
                    {"type": "place", "depth": 4, "id": 3, "name": "inner"})"),
                                    directory);
    const std::string url = writeChild(child);
    ScriptObject* loader = nullptr;
    SObject* holder = placed(1);
    ASSERT_NE(holder, nullptr);
    auto construct = [&] {
        loader = newClipLoader();
        for (const char* name :
             {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"}) {
            ScriptObject* f = player()->legacy().createScriptObject(4);
            RCScriptAtom held(A::fromObjectPointer(f));
            f->setNativeFunction(hearingClipNative);
            f->setFunctionName(player()->legacy().nameToAtom(name));
            loader->setVariable(player()->legacy().nameToAtom(name), held.get());
        }
    };
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        construct();
        ScriptObject* clip = player()->legacy().displayView()->nodeObject(holder);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), A::fromObjectPointer(clip)})), "true");
    });
    pump();
    SObject* shown = placed(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, holder) << "the clip's place shows the loaded content";
    ASSERT_NE(shown->timeline, nullptr);
    auto* timeline = dynamic_cast<ScriptThread*>(shown->timeline);
    ASSERT_NE(timeline, nullptr);
    // Replaced later, the file goes: only its address is kept.
    const ScriptPlayer* firstFile = timeline->owner();
    EXPECT_EQ(timeline->owner()->url().url(), url);
    EXPECT_EQ(shown->name, player()->legacy().nameToAtom("holder").word());
    const std::string size = std::to_string(child.size());
    ASSERT_GE(gHeard.size(), 4u);
    EXPECT_EQ(gHeard.front(), "onLoadStart </holder child.qvf>");
    EXPECT_EQ(gHeard[gHeard.size() - 3], "onLoadProgress </holder child.qvf> " + size + " " + size);
    EXPECT_EQ(gHeard[gHeard.size() - 2].rfind("onLoadComplete </holder child.qvf> ", 0), 0u)
        << gHeard[gHeard.size() - 2];
    EXPECT_EQ(gHeard.back(), "onLoadInit </holder child.qvf>") << "once, after the completion";
    gHeard.clear();
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        // Progress by the clip and by its path: the loaded file's bytes.
        ScriptObject* clip = player()->legacy().displayView()->nodeObject(shown);
        ScriptObject* byClip = invoke(112, 101, loader, {A::fromObjectPointer(clip)}).asObject();
        ScriptObject* byPath = invoke(112, 101, loader, {str("holder")}).asObject();
        ASSERT_NE(byClip, nullptr);
        ASSERT_NE(byPath, nullptr);
        EXPECT_EQ(text(byClip, "bytesLoaded") + " " + text(byClip, "bytesTotal"), size + " " + size);
        EXPECT_EQ(text(byPath, "bytesLoaded") + " " + text(byPath, "bytesTotal"), size + " " + size);
        // A missing file into a path: the error, and the clip stays.
        const std::string missing = "file://" + (directory / "missing.qvf").string();
        EXPECT_EQ(show(invoke(112, 100, loader, {str(missing.c_str()), str("holder")})), "true");
        // A path the normaliser finds no target in is refused.
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), str("nowhere")})), "false");
    });
    pump();
    EXPECT_EQ(placed(1), shown) << "a failed load leaves the clip";
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onLoadError </holder child.qvf> URLNotFound 0"}));
    gHeard.clear();
    // Into the same clip again: the loaded content's root stands for the
    // clip, whose place takes the new content.
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), str("holder")})), "true");
    });
    pump();
    SObject* again = placed(1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, shown) << "loaded again into the clip";
    auto* againTimeline = dynamic_cast<ScriptThread*>(again->timeline);
    ASSERT_NE(againTimeline, nullptr);
    EXPECT_NE(againTimeline->owner(), firstFile);
    EXPECT_EQ(againTimeline->owner()->url().url(), url);
    ASSERT_EQ(gHeard.size(), 4u) << ::testing::PrintToString(gHeard);
    EXPECT_EQ(gHeard[0], "onLoadStart </holder child.qvf>");
    EXPECT_EQ(gHeard[3], "onLoadInit </holder child.qvf>");
    // A clip gone by the time its load's stream starts: nothing receives
    // the stream, which fails, and the listener hears it.
    gHeard.clear();
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), str("holder")})), "true");
        player()->stageDisplayList()->removeAtDepth(rootTimeline->node(), 1, nullptr);
    });
    pump();
    EXPECT_EQ(placed(1), nullptr);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onLoadError (undefined) URLNotFound 0"}));
    enterPlayer(*player(), [&] {
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// Loading into one clip again and again: each content file goes once newer
// content took its place and nothing shows its root any more.
TEST_F(CoreLegacyLoadTest, ContentReplacedInAClipIsLetGo) {
    player()->makeSpriteTimelines();
    load(movie(8, R"({"type": "sprite", "id": 1, "tags": [{"type": "showFrame"}]},
                    {"type": "place", "depth": 1, "id": 1, "name": "holder"})"));
    const std::vector<uint8_t> child =
        qvfbuild::buildFromManifest(movie(8, R"({"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
                    {"type": "place", "depth": 4, "id": 3, "name": "inner"})"),
                                    directory);
    const std::string url = writeChild(child);
    ScriptObject* loader = nullptr;
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        loader = newClipLoader();
        for (const char* name : {"onLoadInit", "onLoadError"}) {
            ScriptObject* f = player()->legacy().createScriptObject(4);
            RCScriptAtom held(A::fromObjectPointer(f));
            f->setNativeFunction(hearingClipNative);
            f->setFunctionName(player()->legacy().nameToAtom(name));
            loader->setVariable(player()->legacy().nameToAtom(name), held.get());
        }
    });
    const ScriptPlayer* first = nullptr;
    for (int round = 0; round < 6; ++round) {
        enterPlayer(*player(), [&] {
            SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
            EXPECT_EQ(show(invoke(112, 100, loader, {str(url.c_str()), str("holder")})), "true");
        });
        pump();
        // What script held of the replaced clips is collected.
        enterPlayer(*player(), [&] { player()->legacy().collector()->collect(true, true); });
        pump();
        SObject* shown = placed(1);
        ASSERT_NE(shown, nullptr);
        auto* timeline = dynamic_cast<ScriptThread*>(shown->timeline);
        ASSERT_NE(timeline, nullptr);
        EXPECT_EQ(timeline->owner()->url().url(), url);
        if (!first) first = timeline->owner();
    }
    EXPECT_EQ(gHeard, std::vector<std::string>(6, "onLoadInit </holder child.qvf>"));
    EXPECT_FALSE(player()->loading().loads().holdsFile(first));
    EXPECT_EQ(player()->loading().loads().heldScriptLoaded(), 1u) << "the files replaced are gone";
    enterPlayer(*player(), [&] {
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// A network load into a clip that is gone when the stream opens: nothing
// receives it, the load fails and its listener hears it.
TEST_F(CoreLegacyLoadTest, ANetworkLoadIntoAClipGoneWhenItOpensFails) {
    player()->makeSpriteTimelines();
    load(movie(8, R"({"type": "sprite", "id": 1, "tags": [{"type": "showFrame"}]},
                    {"type": "place", "depth": 1, "id": 1, "name": "holder"})"));
    RedirectingProvider network;
    network.finalUrl = "http://a.example/child.qvf";
    network.bytes =
        qvfbuild::buildFromManifest(movie(8, R"({"type": "background", "color": "#000000"})"), directory);
    player()->loading().loads().setProvider(&network);
    ASSERT_NE(placed(1), nullptr);
    enterPlayer(*player(), [&] {
        ScriptObject* heard = player()->legacy().createScriptObject(4);
        ScriptAtom::retain(A::fromObjectPointer(heard));
        kept.push_back(heard);
        for (const char* name : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadError"})
            listen(heard, name);
        auto listener = std::make_unique<UrlStreamLoadListener>();
        listener->listener = heard;
        listener->target = "holder";
        std::unique_ptr<RequestRecord> record;
        RCScriptAtom target(A::fromCString("holder", &player()->legacy(), 8));
        EXPECT_NE(player()->loading().loadUrl(network.finalUrl, target.get(), 0, record, {}, {},
                                              std::move(listener)),
                  nullptr);
        player()->stageDisplayList()->removeAtDepth(rootTimeline->node(), 1, nullptr);
    });
    pump();
    EXPECT_EQ(placed(1), nullptr) << "no clip made in its place";
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onLoadError (undefined) URLNotFound 200"}));
    player()->loading().loads().setProvider(nullptr);
    enterPlayer(*player(), [&] {
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// A legacy request runs from the queue after the content's script has
// returned, and is checked as that content's own: the settings site's
// pages stay closed to local content with networking.
// The legacy security class answers from the player's own model: the
// calling content's sandbox, and a policy file taken for loading (an empty
// URL refused).
TEST_F(CoreLegacyLoadTest, TheSecurityClassAsksThePlayersModel) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), site());
        ScriptObject* security = object();
        EXPECT_EQ(show(invoke(12, 5, security, {})), "remote");
        EXPECT_EQ(show(invoke(12, 2, security, {str("http://b.example/crossdomain.xml")})), "true");
        EXPECT_EQ(show(invoke(12, 2, security, {str("")})), "false");
    });
}

// A settings request of the settings site's own content waits as every
// modal wait of the player does: the frame timer stops for it and starts
// again once the platform has answered (undefined here); other content
// makes no request and so no wait.
TEST_F(CoreLegacyLoadTest, ASettingsRequestIsAModalWaitOfThePlayer) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    // The waits pause the VM core's script clock: the player has one.
    std::optional<qvmplus::TestCore> core;
    inCollector(gc, [&] { core.emplace(gc, 0); });
    player()->setVmCore(&*core);
    player()->scriptClock().beginFrameTimer();
    ASSERT_GT(player()->scriptClock().frameTimersRunning(), 0);
    const int32_t stops = player()->timerStops();
    const int32_t starts = player()->timerStarts();
    enterPlayer(*player(), [&] {
        ScriptObject* security = object();
        {
            SecurityContextScope scope(&player()->security(), site());
            invoke(12, 3, security, {num(1), str("x")});
        }
        EXPECT_EQ(player()->timerStops(), stops) << "no request outside the settings site";
        SecurityContextScope scope(&player()->security(),
                                   player()->settings().securityContexts()->settingsContext());
        EXPECT_EQ(show(invoke(12, 3, security, {num(1), str("x")})), "(undefined)");
    });
    EXPECT_EQ(player()->timerStops(), stops + 1);
    EXPECT_EQ(player()->timerStarts(), starts + 1);
    EXPECT_EQ(player()->scriptClock().modalDepth(), 0);
    EXPECT_GT(player()->scriptClock().frameTimersRunning(), 0);
    player()->setVmCore(nullptr);
    inCollector(gc, [&] { core.reset(); });
}

TEST_F(CoreLegacyLoadTest, AQueuedRequestIsCheckedAsItsRequestersOwn) {
    load(movie(8, R"({"type": "fileAttributes", "flags": 1}, {"type": "background", "color": "#FFFFFF"})"));
    ASSERT_EQ(player()->rootPlayer()->securityContext()->sandboxType(), kSandboxLocalWithNetwork);
    // The response names the URL asked for, as a network stream's does.
    EchoingProvider network;
    network.bytes =
        qvfbuild::buildFromManifest(movie(8, R"({"type": "background", "color": "#000000"})"), directory);
    player()->loading().loads().setProvider(&network);
    AllowingPolicies policies;
    player()->urlChecks().setPolicyFileProvider(&policies);
    player()->globals()->settingsSiteUrl = "http://settings.example/settings";
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        ScriptObject* loader = newClipLoader();
        for (const char* name : {"onLoadStart", "onLoadError"}) listen(loader, name);
        EXPECT_EQ(show(invoke(112, 100, loader, {str("http://settings.example/settings/a.qvf"), num(3)})),
                  "true");
        EXPECT_EQ(show(invoke(112, 100, loader, {str("http://settings.example/other.qvf"), num(4)})), "true");
    });
    pump();
    player()->globals()->settingsSiteUrl.clear();
    // The refused level goes: nothing was read into it.
    EXPECT_EQ(player()->loading().loads().findLevel(3), nullptr);
    ASSERT_NE(player()->loading().loads().findLevel(4), nullptr);
    EXPECT_TRUE(player()->loading().loads().findLevel(4)->headerParsed());
    std::sort(gHeard.begin(), gHeard.end());
    EXPECT_EQ(gHeard,
              (std::vector<std::string>{"onLoadError (undefined) URLNotFound 0", "onLoadStart (undefined)"}));
    enterPlayer(*player(), [&] {
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// A remote movie's relative request is read as the URL it was checked for:
// the text resolved against the movie's own URL.
TEST_F(CoreLegacyLoadTest, AQueuedRelativeRequestReadsTheUrlItWasCheckedFor) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    EchoingProvider network;
    network.bytes =
        qvfbuild::buildFromManifest(movie(8, R"({"type": "background", "color": "#000000"})"), directory);
    player()->loading().loads().setProvider(&network);
    enterPlayer(*player(), [&] {
        // As a remote movie's legacy load into a level queues it.
        auto* request = new URLRequest(player(), "b/c.qvf");
        request->target = "_level5";
        request->securityContext = site();
        EXPECT_EQ(player()->urlRequests().queueUrlRequest(request), 1);
    });
    pump();
    EXPECT_EQ(network.asked, std::vector<std::string>{"http://a.example/b/c.qvf"});
    ASSERT_NE(player()->loading().loads().findLevel(5), nullptr);
    EXPECT_TRUE(player()->loading().loads().findLevel(5)->headerParsed());
}

// The legacy StyleSheet's parsers through its natives.
class CoreLegacyStyleSheetTest : public CoreLegacyLoadTest {
protected:
    // A sheet as text: selector{name=value,...} in the order set.
    std::string dump(A value) {
        ScriptObject* sheet = value.asObject();
        if (!sheet) return show(value);
        std::string out;
        VariableIterator selectors(sheet);
        while (ScriptVariable* s = selectors.next()) {
            out += utf8Of(s->name()) + "{";
            std::string inner;
            VariableIterator declarations(s->value.asObject());
            while (ScriptVariable* d = declarations.next())
                inner += (inner.empty() ? "" : ",") + utf8Of(d->name()) + "=" + show(d->value);
            out += inner + "}";
        }
        return out;
    }
    std::string css(const std::string& text) {
        std::string out;
        enterPlayer(*player(), [&] {
            SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
            out = dump(invoke(113, 101, object(), {str(text.c_str())}));
            for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
            kept.clear();
        });
        return out;
    }
};

TEST_F(CoreLegacyStyleSheetTest, CssRulesOfVersionEight) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    std::string seventeen;
    for (int i = 0; i < 17; ++i) seventeen += (i ? "," : "") + std::string("s") + std::to_string(i);
    std::string sixteen = seventeen.substr(0, seventeen.rfind(','));
    const std::pair<std::string, std::string> cases[] = {
        {"p { color: #FF0000; }", "p{color=#FF0000}"},
        {"h1, h2 { font-size: 12px }", "h1{fontSize=12px}h2{fontSize=12px}"},
        {"a:hover { }", "a:hover{}"},
        {"p { color red }", "(null)"},
        {seventeen + " { a: b }", "(null)"},
        {"p { /* first */ color: blue; text-align : left }", "p{color=blue,textAlign=left}"},
        {"", ""},
        {"p { a: b", "(null)"},
        {"p { a: b }\nq{c:d}", "p{a=b}q{c=d}"},
        {"p { margin-: 1 } ", "p{margin-=1}"},
        {"p q { a: b }", "(null)"},
        {"p, ", "p{}"},
        {"p", "(null)"},
        {"/* only a comment", ""},
        {"p { a: b; } p { c: d }", "p{c=d}"},
    };
    for (const auto& [text, sheet] : cases) EXPECT_EQ(css(text), sheet) << text;
    // Sixteen selectors are the most.
    EXPECT_NE(css(sixteen + " { a: b }"), "(null)");
}

TEST_F(CoreLegacyStyleSheetTest, CommentsOpenBlocksOnlyFromVersionEight) {
    load(movie(7, R"({"type": "background", "color": "#FFFFFF"})"));
    EXPECT_EQ(css("p { /* first */ color: blue }"), "(null)");
    EXPECT_EQ(css("p { color: blue }"), "p{color=blue}");
}

TEST_F(CoreLegacyStyleSheetTest, FontListsAndColours) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    enterPlayer(*player(), [&] {
        SecurityContextScope scope(&player()->security(), player()->rootPlayer()->securityContext());
        ScriptObject* sheet = object();
        const std::pair<const char*, const char*> fonts[] = {
            {"Arial, sans-serif", "Arial,_sans"},
            {"\"Times New\" x, serif", ""},
            {"\"My Font\", MONO,, serif", "My Font,_typewriter,_serif"},
            {"Verdana ,Arial", "Verdana ,Arial"},
            {"\"open", "open"},
        };
        for (const auto& [text, joined] : fonts)
            EXPECT_EQ(show(invoke(113, 102, sheet, {str(text)})), joined) << text;
        const std::pair<const char*, const char*> colours[] = {{"#00ff00", "65280"},   {"#0f0", "(null)"},
                                                               {"00FF00", "(null)"},   {"#00FF0G", "(null)"},
                                                               {"#00FF001", "(null)"}, {"#0000Fa", "250"}};
        for (const auto& [text, value] : colours)
            EXPECT_EQ(show(invoke(113, 103, sheet, {str(text)})), value) << text;
        EXPECT_EQ(invoke(113, 103, sheet, {str("#ABCDEF")}).unboxed().toNumberFast(), double(0xABCDEF));
        EXPECT_EQ(show(invoke(113, 101, sheet, {})), "(null)");
        EXPECT_EQ(show(invoke(113, 102, sheet, {})), "(null)");
        for (ScriptObject* o : kept) ScriptAtom::release(ScriptAtom::fromObjectPointer(o));
        kept.clear();
    });
}

// The legacy TextField over placed edit-text fields.
class CoreLegacyTextFieldTest : public CoreLegacyTextFormatTest {
protected:
    // The field at depth as a legacy TextField of the global class.
    ScriptObject* fieldObject(int32_t depth) {
        SObject* node = placed(depth);
        if (!node) return nullptr;
        RCScriptAtom made(A::newObject(&player()->legacy()));
        ScriptObject* o = made.get().asObject();
        player()->legacy().setClassPrototype(o, "TextField", false);
        makeLegacyTextFieldObject(o, node, player()->legacy());
        ScriptAtom::retain(made.get());
        kept.push_back(o);
        return o;
    }
    A fieldCall(ScriptObject* self, uint32_t index, std::vector<A> args) {
        return invoke(104, index, self, std::move(args));
    }
};

TEST_F(CoreLegacyTextFieldTest, PropertiesOfAPlacedField) {
    load(movie(8, field(1, R"(, "multiline": true, "wordWrap": true)") + ", " +
                      field(2, R"(, "variable": "v")") + ", " + place(1, 1, "f") + ", " +
                      place(2, 2, "bound")));
    auto* engine = dynamic_cast<richtext::RichEdit*>(placed(1)->richEdit());
    ASSERT_NE(engine, nullptr);
    engine->setHtmlText("1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12\r13\r14\r15\r16\r17\r18\r19\r20", false);
    inPlayer([&] {
        ScriptObject* f = fieldObject(1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind(), 2);
        const std::string maxscroll = get(f, "maxscroll");
        ASSERT_NE(maxscroll, "1") << "the text must scroll";
        set(f, "scroll", num(0));
        EXPECT_EQ(get(f, "scroll"), "1");
        EXPECT_EQ(engine->scrollV, 0);
        set(f, "scroll", num(500));
        EXPECT_EQ(get(f, "scroll"), maxscroll) << "the last scrollable line";

        struct Case {
            const char* name;
            std::function<A()> value;
            const char* reads;
        } cases[] = {
            {"borderColor", [&] { return num(0x12345678); }, "3.43001e+06"},
            {"tabIndex", [&] { return num(3); }, "3"},
            {"tabIndex", [&] { return A::null(); }, "(undefined)"},
            {"autoSize", [&] { return A::fromBool(true); }, "left"},
            {"autoSize", [&] { return str("CENTER"); }, "center"},
            {"autoSize", [&] { return str("sideways"); }, "none"},
            {"maxChars", [&] { return num(0); }, "(null)"},
            {"maxChars", [&] { return num(7); }, "7"},
            {"type", [&] { return str("DYNAMIC"); }, "dynamic"},
            {"type", [&] { return str("other"); }, "dynamic"},
            {"type", [&] { return str("input"); }, "input"},
            {"border", [&] { return num(1); }, "true"},
            {"selectable", [&] { return A::fromBool(false); }, "false"},
            {"restrict", [&] { return str("a-z"); }, "a-z"},
            {"restrict", [&] { return A::undefined(); }, "(null)"},
        };
        for (const Case& c : cases) {
            set(f, c.name, c.value());
            EXPECT_EQ(get(f, c.name), c.reads) << c.name;
        }
        EXPECT_EQ(engine->borderColor.argb & 0xFFFFFF, 0x345678u);
        EXPECT_EQ(get(f, "mouseWheelEnabled"), "(undefined)");

        // getTextFormat(3): the fourth character alone.
        set(f, "text", str("abcdef"));
        ScriptObject* bold = format({A::undefined(), A::undefined(), A::undefined(), A::fromBool(true)});
        fieldCall(f, 102, {num(3), num(4), A::fromObjectPointer(bold)});
        EXPECT_EQ(get(fieldCall(f, 101, {num(3)}).asObject(), "bold"), "true");
        EXPECT_EQ(get(fieldCall(f, 101, {num(2), num(4)}).asObject(), "bold"), "(null)");
        EXPECT_EQ(get(fieldCall(f, 101, {}).asObject(), "bold"), "(null)");
        EXPECT_EQ(get(fieldCall(f, 104, {}).asObject(), "display"), "block");
        // replaceText with its end before its start changes nothing.
        fieldCall(f, 107, {num(5), num(2), str("x")});
        EXPECT_EQ(get(f, "text"), "abcdef");
        fieldCall(f, 107, {num(1), num(3), str("XY")});
        EXPECT_EQ(get(f, "text"), "aXYdef");
        EXPECT_EQ(get(f, "length"), "6");

        // A bound field: text written to it reaches its variable; no
        // variable unbinds it.
        ScriptObject* b = fieldObject(2);
        EXPECT_EQ(get(b, "variable"), "v");
        set(b, "text", str("typed"));
        std::string value;
        EXPECT_TRUE(player()->legacy().getVariableTextNamed(rootTimeline.get(), "v", value));
        EXPECT_EQ(value, "typed");
        set(b, "variable", A::undefined());
        EXPECT_EQ(get(b, "variable"), "(null)");
    });
}

// Two fields bound to the root's variable "v": the first one's text made
// the variable, which now holds a value bound to the fields' path; a value
// set as a variables load sets it shows in both after a frame; text typed
// into one goes into the variable and reaches the other; a deleted
// variable empties both at once, and they stay empty.
TEST_F(CoreLegacyTextFieldTest, FieldsBoundToAVariableFollowItsSetsTypingAndDelete) {
    load(movie(8, field(1, R"(, "variable": "v")") + ", " + field(2, R"(, "variable": "v")") + ", " +
                      place(1, 1, "a") + ", " + place(2, 2, "b")));
    auto* a = dynamic_cast<richtext::RichEdit*>(placed(1)->richEdit());
    auto* b = dynamic_cast<richtext::RichEdit*>(placed(2)->richEdit());
    ASSERT_TRUE(a && b);
    auto frame = [&] {
        player()->advanceClock(42);
        platform->frameTimerFired();
    };
    auto variable = [&] {
        std::string value;
        return player()->legacy().getVariableTextNamed(rootTimeline.get(), "v", value) ? value : "(none)";
    };
    frame();
    ScriptObject* root = nullptr;
    ScriptAtom path = A::undefined();
    inPlayer([&] {
        EXPECT_TRUE(player()->legacy().hasBoundTextFields());
        root = player()->legacy().displayView()->objectOf(rootTimeline.get());
        ASSERT_NE(root, nullptr);
        ScriptVariable* slot = root->findVariableNamed("v");
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->value.tag(), A::kBoxTag);
        path =
            player()->legacy().boundFieldHost()->boundTextFieldPath(root, player()->legacy().nameToAtom("v"));
        EXPECT_EQ(player()->legacy().atomToText(path), "_level0/:v");
        EXPECT_TRUE(player()->legacy().boundFieldHost()->hasBinding(path));
        EXPECT_EQ(player()
                      ->legacy()
                      .boundFieldHost()
                      ->boundTextFieldPath(root, player()->legacy().nameToAtom("w"))
                      .tag(),
                  A::undefined().tag());
        player()->legacy().setVariableTextNamed(rootTimeline.get(), "v", "there");
    });
    frame();
    EXPECT_EQ(a->wideText(), u"there");
    EXPECT_EQ(b->wideText(), u"there");
    inPlayer([&] {
        a->setSelection(5, 5);
        a->insertComposition(u"!", true);
    });
    EXPECT_EQ(variable(), "there!");
    frame();
    EXPECT_EQ(b->wideText(), u"there!");
    EXPECT_EQ(a->wideText(), u"there!");
    inPlayer([&] {
        EXPECT_TRUE(root->deleteVariable(player()->legacy().nameToAtom("v")));
        EXPECT_FALSE(player()->legacy().boundFieldHost()->hasBinding(path));
    });
    EXPECT_EQ(a->wideText(), u"");
    EXPECT_EQ(b->wideText(), u"");
    EXPECT_EQ(variable(), "(none)");
    frame();
    EXPECT_EQ(a->wideText(), u"");
    EXPECT_EQ(b->wideText(), u"");
}

TEST_F(CoreLegacyTextFieldTest, DepthRemovalAndRenderSettingsByVersion) {
    for (int32_t version : {8, 9}) {
        SCOPED_TRACE(version);
        load(movie(version, field(1) + ", " + place(16389, 1, "deep")));
        inPlayer([&] {
            ScriptObject* f = fieldObject(16389);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(show(fieldCall(f, 106, {})), "5");
            fieldCall(f, 305, {num(500)});
            EXPECT_EQ(show(fieldCall(f, 304, {})), version >= 9 ? "200" : "500");
            fieldCall(f, 307, {num(-1000)});
            EXPECT_EQ(show(fieldCall(f, 306, {})), version >= 9 ? "-400" : "-1000");
            // The grid fit and anti-alias types by their exact names.
            EXPECT_EQ(show(fieldCall(f, 300, {})), "pixel");
            fieldCall(f, 301, {str("subpixel")});
            fieldCall(f, 301, {str("PIXEL")});
            EXPECT_EQ(show(fieldCall(f, 300, {})), "subpixel");
            // A field without settings data is normal.
            EXPECT_EQ(show(fieldCall(f, 302, {})), "normal");
            fieldCall(f, 303, {str("advanced")});
            EXPECT_EQ(show(fieldCall(f, 302, {})), "advanced");
            fieldCall(f, 303, {str("Normal")});
            EXPECT_EQ(show(fieldCall(f, 302, {})), "advanced");
            TextRenderSettings::of(placed(16389))->gridFitType = 5;
            EXPECT_FALSE(player()->quitting().contentError());
            EXPECT_EQ(show(fieldCall(f, 300, {})), "(undefined)");
            EXPECT_TRUE(player()->quitting().contentError()) << "a stored value no name has";
            player()->legacy().setContentError(false);
            fieldCall(f, 103, {});
        });
        EXPECT_EQ(placed(16389), nullptr) << "removed";
        headless.reset();
        enterPlayer(*player(), [&] {
            if (SObject* node = rootTimeline->node())
                stage()->removeAtDepth(stage()->root(), node->depth, nullptr);
            rootTimeline.reset();
        });
        platform = std::make_unique<HeadlessPlatform>(new HeadlessPlayer(globals.get(), gc));
    }
}

// A field's filters as legacy filter objects: set from an array, read back
// as new objects with the same values, drawn in the frame, and cleared by
// an empty array.
TEST_F(CoreLegacyTextFieldTest, FiltersOfAField) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"}, )" + field(1, R"(, "border": true)") + ", " +
                      place(1, 1, "f")));
    auto frame = [&] {
        headless->drawFrame();
        std::vector<uint32_t> out;
        CpuDisplayContext* context = headless->context();
        if (!context) return out;
        for (int32_t y = 0; y < 48; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(context->frontSurface()->storageRow(y));
            out.insert(out.end(), row, row + 64);
        }
        return out;
    };
    const std::vector<uint32_t> plain = frame();
    ASSERT_FALSE(plain.empty());
    auto filterCount = [&] {
        const SObjectAuxiliaryData* aux = placed(1)->auxRead();
        return aux && aux->surfaceState ? aux->surfaceState->filterList.count : 0;
    };
    inPlayer([&] {
        ScriptObject* f = fieldObject(1);
        ASSERT_NE(f, nullptr);
        ScriptObject* none = fieldCall(f, 308, {}).asObject();
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->arrayLength(), 0) << "no filters: an empty array";

        ScriptObject* glowClass = global->findVariableNamed("vantel")
                                      ->value.asObject()
                                      ->findVariableNamed("filters")
                                      ->value.asObject()
                                      ->findVariableNamed("GlowFilter")
                                      ->value.asObject();
        QuillonStack& stack = player()->legacy().operandStack();
        const A args[] = {num(0xFF0000), num(1), num(8), num(8), num(4)};
        for (int i = 4; i >= 0; --i) stack.push(args[i]);
        player()->legacy().callLegacyFunction(glowClass, nullptr, A::undefined(), 5, true, nullptr, 0, 0);
        RCScriptAtom glow(stack.pop());
        ASSERT_NE(glow.get().asObject(), nullptr);
        RCScriptAtom list(A::newArray(&player()->legacy()));
        list.get().asObject()->setElement(0, glow.get());
        fieldCall(f, 309, {list.get()});
        EXPECT_EQ(filterCount(), 1);

        ScriptObject* read = fieldCall(f, 308, {}).asObject();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->arrayLength(), 1);
        A first = A::undefined();
        read->getElement(0, &first);
        ScriptObject* copy = first.asObject();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, glow.get().asObject()) << "a new object";
        EXPECT_EQ(get(copy, "color"), show(num(0xFF0000)));
        EXPECT_EQ(get(copy, "blurX") + " " + get(copy, "strength"), "8 4");
        ScriptAtom::release(&first);
        fieldCall(f, 309, {num(3)});
        EXPECT_EQ(filterCount(), 1) << "a value that is no array is ignored";
    });
    const std::vector<uint32_t> glowing = frame();
    EXPECT_NE(glowing, plain) << "the glow is drawn";
    inPlayer([&] {
        RCScriptAtom empty(A::newArray(&player()->legacy()));
        fieldCall(fieldObject(1), 309, {empty.get()});
    });
    EXPECT_EQ(filterCount(), 0);
    EXPECT_EQ(frame(), plain) << "the glow beyond the field is drawn over";
}

// A placed field has its TextField object; a clip makes a new field with
// method 200, which reads its depth and goes with method 103.
TEST_F(CoreLegacyTextFieldTest, PlacedAndMadeFields) {
    load(movie(8, field(1) + ", " + place(1, 1, "f")));
    inPlayer([&] {
        LegacyDisplayView* view = player()->legacy().displayView();
        ScriptObject* placedObject = view->nodeObject(placed(1));
        ASSERT_NE(placedObject, nullptr);
        EXPECT_EQ(view->nodeObject(placed(1)), placedObject) << "one object a field";
        EXPECT_EQ(placedObject->kind(), 2);
        EXPECT_EQ(get(placedObject, "text"), "hello");

        ScriptObject* root = view->objectOf(rootTimeline.get());
        ASSERT_NE(root, nullptr);
        A made = A::undefined();
        makeLegacyNative(player()->legacy(), 104, 200, false, &made);
        const A args[] = {str("made"), num(5), num(10), num(20), num(100), num(30)};
        for (int i = 5; i >= 0; --i) player()->legacy().operandStack().push(args[i]);
        player()->legacy().callLegacyFunction(root, rootTimeline.get(), A::undefined(), 6, false,
                                              made.asObject(), 0, 0);
        RCScriptAtom result(player()->legacy().operandStack().pop());
        ScriptAtom::release(&made);
        ScriptObject* field = result.get().asObject();
        ASSERT_NE(field, nullptr) << "version 8 answers the new field";
        SObject* node = placed(0x4000 + 5);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(view->nodeObject(node), field);
        EXPECT_EQ(show(fieldCall(field, 106, {})), "5");
        EXPECT_EQ(get(field, "type"), "dynamic");
        auto* engine = dynamic_cast<richtext::RichEdit*>(node->richEdit());
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->bounds, (SRECT{0, 2000, 0, 600}));
        EXPECT_EQ(node->matrix.tx, 200);
        EXPECT_EQ(node->matrix.ty, 400);
        set(field, "text", str("new"));
        EXPECT_EQ(get(field, "text"), "new");
        fieldCall(field, 103, {});
        EXPECT_EQ(placed(0x4000 + 5), nullptr);
        // A placed field's depth is below the script's: it stays.
        fieldCall(placedObject, 103, {});
        EXPECT_NE(placed(1), nullptr);
    });
}

// A legacy style sheet on a field: the text formats its "_styles" keeps
// style the field's HTML, formats set while it is attached change nothing,
// a refresh applies the sheet's changed styles again, and a sheet without
// "_styles", an entry that is no text format or an object of another kind
// style nothing.
TEST_F(CoreLegacyTextFieldTest, StyleSheetsOnFields) {
    load(movie(8, field(1, R"(, "html": true, "multiline": true)") + ", " + place(1, 1, "f")));
    SObject* node = placed(1);
    auto* engine = dynamic_cast<richtext::RichEdit*>(node->richEdit());
    ASSERT_NE(engine, nullptr);
    auto colourAt = [&](int32_t i) {
        richtext::EChar c;
        EXPECT_TRUE(engine->charAt(i, c));
        const richtext::ECharFormat* f = engine->charFormatAt(c.charFormat);
        return f ? f->color.argb & 0xFFFFFF : 0xDEADu;
    };
    inPlayer([&] {
        ScriptObject* f = fieldObject(1);
        RCScriptAtom sheetAtom(A::newObject(&player()->legacy()));
        ScriptObject* sheet = sheetAtom.get().asObject();
        // The natives of class 113 on the sheet.
        auto invoke = [&](uint32_t, uint32_t index, ScriptObject* self, std::vector<A> args) {
            A made = A::undefined();
            makeLegacyNative(player()->legacy(), 113, index, index == 0, &made);
            QuillonStack& stack = player()->legacy().operandStack();
            for (size_t i = args.size(); i > 0; --i) stack.push(args[i - 1]);
            player()->legacy().callLegacyFunction(self, rootTimeline.get(), A::undefined(),
                                                  int32_t(args.size()), index == 0, made.asObject(), 0, 0);
            const A result = stack.pop();
            ScriptAtom::release(&made);
            if (ScriptObject* o = result.asObject()) ScriptAtom::retain(result), kept.push_back(o);
            return result;
        };
        invoke(113, 0, sheet, {});
        EXPECT_EQ(sheet->kind(), 23);
        // What the style sheet class keeps: each selector's style as a text
        // format in "_styles".
        ScriptObject* red = format({A::undefined(), A::undefined(), num(0xFF0000)});
        RCScriptAtom stylesAtom(A::newObject(&player()->legacy()));
        ScriptObject* styles = stylesAtom.get().asObject();
        ASSERT_NE(styles, nullptr);
        styles->setVariableByName("p", A::fromObjectPointer(red), 0);
        set(f, "styleSheet", A::fromObjectPointer(sheet));
        EXPECT_EQ(get(f, "styleSheet"), "<object>");
        // A sheet without "_styles" styles nothing.
        set(f, "htmlText", str("<p>styled</p>"));
        const uint32_t plain = colourAt(0);
        EXPECT_NE(plain, 0xFF0000u);
        sheet->setVariableByName("_styles", stylesAtom.get(), 0);
        invoke(113, 100, sheet, {});
        EXPECT_EQ(colourAt(0), 0xFF0000u);

        // Formats are the sheet's alone while it is attached.
        ScriptObject* blue = format({A::undefined(), A::undefined(), num(0x0000FF)});
        fieldCall(f, 102, {A::fromObjectPointer(blue)});
        fieldCall(f, 107, {num(0), num(1), str("S")});
        EXPECT_EQ(colourAt(0), 0xFF0000u);
        EXPECT_EQ(get(f, "text"), "styled\r") << "replaceText changed nothing";

        // The style changes; a refresh shows it.
        set(red, "color", num(0x00FF00));
        EXPECT_EQ(colourAt(0), 0xFF0000u);
        node->flags &= ~kNodeChanged;
        invoke(113, 100, sheet, {});
        EXPECT_EQ(colourAt(0), 0x00FF00u);
        EXPECT_NE(node->flags & kNodeChanged, 0u) << "invalidated";

        // Nothing either from a "_styles" entry that is no text format (a
        // declarations object as parseCSS gives it), nor from an object of
        // another kind that holds a "_styles".
        const A parsed = invoke(113, 101, sheet, {str("p { color: #FF0000 }")});
        ScriptObject* declarations = parsed.asObject();
        ASSERT_NE(declarations, nullptr);
        ScriptVariable* p = declarations->findVariableNamed("p");
        ASSERT_NE(p, nullptr);
        styles->setVariableByName("p", p->value, 0);
        invoke(113, 100, sheet, {});
        EXPECT_EQ(colourAt(0), plain);
        styles->setVariableByName("p", A::fromObjectPointer(red), 0);
        RCScriptAtom otherAtom(A::newObject(&player()->legacy()));
        ScriptObject* other = otherAtom.get().asObject();
        other->setVariableByName("_styles", stylesAtom.get(), 0);
        set(f, "styleSheet", A::fromObjectPointer(other));
        EXPECT_EQ(colourAt(0), plain);

        // Detached, formats apply again.
        set(f, "styleSheet", A::null());
        EXPECT_EQ(get(f, "styleSheet"), "(undefined)");
        fieldCall(f, 102, {A::fromObjectPointer(blue)});
        EXPECT_EQ(colourAt(0), 0x0000FFu);
    });
}

// The device font names, and none where the administrator disables their
// listing for the content.
TEST_F(CoreLegacyTextFieldTest, DeviceFontNames) {
    load(movie(8, field(1) + ", " + place(1, 1, "f")));
    std::vector<int32_t> lengths;
    for (bool disabled : {false, true}) {
        globals->settings.disableDeviceFontEnumeration = disabled ? 1 : 0;
        inPlayer([&] {
            ScriptObject* root = player()->legacy().displayView()->objectOf(rootTimeline.get());
            const A result = fieldCall(root, 201, {});
            ScriptObject* list = result.asObject();
            ASSERT_NE(list, nullptr);
            ScriptVariable* length = list->findVariableNamed("length");
            lengths.push_back(length ? int32_t(length->value.toNumberFast()) : -1);
        });
    }
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_GT(lengths[0], 0) << "fontconfig lists the machine's families";
    EXPECT_EQ(lengths[1], 0);
}

} // namespace
} // namespace player::testing
