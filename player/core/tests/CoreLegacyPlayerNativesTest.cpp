// The legacy natives over the player itself, called as legacy code calls
// them on content built with qvfbuild and played headless: the stage (scale
// mode, alignment, display state, full-screen geometry), the input method,
// the mouse, the last key, the selection and the keyboard focus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/View.h"
#include "player/core/headless/HeadlessView.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/core/tests/LegacyClassesFixture.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/foundation/ConfigReader.h"
#include "player/foundation/VantelKey.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/QuillonStack.h"
#include "player/text/richedit/RichEdit.h"
#include "tools/qvfbuild/Manifest.h"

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
        directory =
            fs::temp_directory_path() / ("legacy-player-natives-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
    }
    void TearDown() override {
        headless.reset();
        if (rootTimeline) {
            player()->enterPlayer([&] {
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
        inCollector(gc, [&] { player()->loadMovie("file://" + path.string()); });
        ASSERT_TRUE(platform->timerFired(100000));
        ASSERT_TRUE(player()->rootPlayer()->headerParsed());
        player()->enterPlayer([&] {
            rootTimeline = std::make_unique<ScriptThread>(player());
            rootTimeline->attachToPlayer(player()->rootPlayer(), stage());
            rootTimeline->advanceFrame(1);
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
        player()->enterPlayer([&] {
            SecurityContextScope scope(player(), player()->rootPlayer()->securityContext());
            A made = A::undefined();
            makeLegacyNative(*player(), classId, method, false, &made);
            ASSERT_TRUE(made.asObject());
            const std::vector<A> values = args ? args() : std::vector<A>{};
            QuillonStack& stack = player()->operandStack();
            for (size_t i = values.size(); i > 0; --i) stack.push(values[i - 1]);
            player()->callLegacyFunction(nullptr, rootTimeline.get(), A::undefined(), int32_t(values.size()),
                                         false, made.asObject(), 0, 0);
            RCScriptAtom result(stack.pop());
            out = show(result.get());
            if (look) look(result.get());
            ScriptAtom::release(&made);
        });
        return out;
    }
    A str(const char* text) { return A::fromCString(text, player(), 8); }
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
    player()->enterPlayer([&] {
        SecurityContext* other = player()->securityContexts()->contextForUrl(
            UrlResolution("http://other.example/b.qvf"), 8, false, 1, nullptr, 0, nullptr, true);
        SecurityContextScope scope(player(), other);
        A made = A::undefined();
        makeLegacyNative(*player(), kStage, 2, false, &made);
        player()->operandStack().push(A::fromCString("noScale", player(), 8));
        player()->callLegacyFunction(nullptr, rootTimeline.get(), A::undefined(), 1, false, made.asObject(),
                                     0, 0);
        RCScriptAtom dropped(player()->operandStack().pop());
        ScriptAtom::release(&made);
    });
    EXPECT_EQ(call(kStage, 1), "showAll");
}

TEST_F(CoreLegacyPlayerNativesTest, DisplayStateFollowsThePermissions) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    const auto fullScreen = [&] { return std::vector<A>{str("FULLSCREEN")}; };
    EXPECT_EQ(call(kStage, 11), "normal");
    player()->setHostPermissions(-1, 0, false, false);
    call(kStage, 12, fullScreen);
    EXPECT_EQ(call(kStage, 11), "normal") << "both permission flags clear";
    player()->setHostPermissions(-1, 0, false, true);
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
        RCScriptAtom rect(A::newObject(player()));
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
            RCScriptAtom made(A::newObject(player()));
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
    EXPECT_EQ(player()->fullScreenSourceRect(), SRECT::empty());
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

TEST_F(CoreLegacyPlayerNativesTest, MouseAndKeys) {
    load(movie(8, R"({"type": "background", "color": "#FFFFFF"})"));
    EXPECT_EQ(call(kMouse, 1), "1");
    EXPECT_EQ(call(kMouse, 1), "0") << "hidden already";
    EXPECT_EQ(call(kMouse, 0), "0");
    EXPECT_TRUE(!player()->mouseHidden());
    // A cursor lock keeps the cursor: hide reports the state and changes
    // nothing.
    player()->mouseCaptured = true;
    EXPECT_EQ(call(kMouse, 1), "1");
    EXPECT_FALSE(player()->mouseHidden());
    EXPECT_TRUE(player()->cursorChangePending());
    player()->mouseCaptured = false;

    struct Case {
        int key;
        bool special;
        const char* code;
    } cases[] = {{18, true, "9"},  {6, true, "127"}, {19, true, "27"},
                 {13, true, "13"}, {99, true, "0"},  {'a', false, "97"}};
    for (const Case& c : cases) {
        player()->lastKey() = VantelKey(c.key, c.special, false, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(call(kKey, 0), c.code) << c.key;
    }
    player()->lastKey() = VantelKey(18, true, false, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(call(kKey, 1), "9") << "the tab key's code";
    for (double code : {0.0, 9.0, 65.0, 20.0})
        EXPECT_EQ(call(kKey, 2, [&] { return std::vector<A>{num(code)}; }), "false") << code;
    EXPECT_EQ(call(kKey, 3, [&] { return std::vector<A>{num(20)}; }), "false");
    EXPECT_EQ(call(kKey, 4), "true");
    // Another site's key reads as nothing.
    player()->enterPlayer([&] {
        player()->lastKey().securityContext = player()->securityContexts()->contextForUrl(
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
    EXPECT_EQ(player()->focusedTextField(), named);
    EXPECT_EQ(call(kSelection, 3), "_level0.named");
    call(kSelection, 5, [&] { return std::vector<A>{num(4), num(1)}; });
    EXPECT_EQ(call(kSelection, 0), "1");
    EXPECT_EQ(call(kSelection, 1), "4");
    EXPECT_EQ(call(kSelection, 2), "1") << "the caret is the second position";

    // A sprite that is not focus-enabled is refused and the focus stays.
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("clip")}; }), "false");
    EXPECT_EQ(player()->focusedTextField(), named);

    // The field bound to v, by its variable; it reads by the name placing
    // gave it.
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("v")}; }), "true");
    EXPECT_EQ(player()->focusedTextField(), bound);
    EXPECT_EQ(call(kSelection, 3), "_level0.instance1");

    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{A::undefined()}; }), "true");
    EXPECT_EQ(player()->focusedTextField(), nullptr);
    EXPECT_EQ(call(kSelection, 3), "(null)");
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("nothing.here")}; }), "false");
}

// Before version 6 a focused field reads as the path of its variable, and a
// clip gives its focus to the first button inside it (none: refused).
TEST_F(CoreLegacyPlayerNativesTest, OldContentFocusesByVariable) {
    load(movie(5, R"({"type": "sprite", "id": 3, "frameCount": 1, "tags": [{"type": "showFrame"}]}, )" +
                      field(2, R"(, "variable": "v")") + ", " + place(2, 2, nullptr) + ", " +
                      place(3, 3, "clip")));
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("v")}; }), "true");
    EXPECT_EQ(player()->focusedTextField(), placed(2));
    EXPECT_EQ(call(kSelection, 3), "_level0.v");
    EXPECT_EQ(call(kSelection, 4, [&] { return std::vector<A>{str("clip")}; }), "false");
    EXPECT_EQ(player()->focusedTextField(), placed(2));
}

} // namespace
} // namespace player::testing
