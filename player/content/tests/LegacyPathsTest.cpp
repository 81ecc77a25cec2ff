// Target paths of the legacy layer over a real display list: a content
// file of nested named sprites written by qvfbuild, played by its root
// timeline, seen through the timelines' legacy view.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "TimelineWorld.h"
#include "player/content/TimelineLegacyView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/tests/LegacyPathRows.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "player/security/SandboxDomain.h"
#include "player/security/SecurityContext.h"
#include "tools/qvfbuild/Manifest.h"

namespace player {
namespace {

using timelinetest::TimelineWorld;

const std::string kLong(127, 'x');
const std::string kLonger(73, 'y');

// _level0: a (b, sib), other, "a.b", x127 (y73); the root has the label
// "label" on frame 2 of 3.
std::vector<uint8_t> nestedSprites() {
    const std::string frame = R"({"type": "showFrame"})";
    const std::string manifest =
        R"({"version": 8, "tags": [
          {"type": "sprite", "id": 2, "tags": [{"type": "showFrame"}]},
          {"type": "sprite", "id": 3, "tags": [
            {"type": "place", "depth": 1, "id": 2, "name": "b"},
            {"type": "place", "depth": 2, "id": 2, "name": "sib"},
            {"type": "showFrame"}]},
          {"type": "sprite", "id": 4, "tags": [
            {"type": "place", "depth": 1, "id": 2, "name": ")" +
        kLonger + R"("}, {"type": "showFrame"}]},
          {"type": "place", "depth": 1, "id": 3, "name": "a"},
          {"type": "place", "depth": 2, "id": 2, "name": "other"},
          {"type": "place", "depth": 3, "id": 2, "name": "a.b"},
          {"type": "place", "depth": 4, "id": 4, "name": ")" +
        kLong + R"("},
          )" +
        frame + R"(, {"type": "frameLabel", "name": "label"}, )" + frame + ", " + frame + "]}";
    return qvfbuild::buildFromManifest(manifest, ".");
}

class LegacyPathsTest : public LegacyPlayerTest {
protected:
    void SetUp() override {
        LegacyPlayerTest::SetUp();
        player->version = 8;
        world = std::make_unique<TimelineWorld>(gc, nestedSprites(), [this](const std::string& text) {
            return uintptr_t(player->nameToAtom(text.c_str()).word());
        });
        // The root places its clips, then they place theirs.
        world->advance();
        world->advance();
        world->root->seekFrame(0, false);
        view.emplace(&*player, world->root.get());
        player->viewOverride = &*view;
    }
    void TearDown() override {
        player->viewOverride = nullptr;
        view.reset();
        world->release();
        collect();
        world.reset();
        LegacyPlayerTest::TearDown();
    }
    // The timeline of the clip at the given depths from the root.
    ScriptThread* clip(std::initializer_list<int32_t> depths) {
        SObject* node = world->rootNode();
        for (int32_t depth : depths) node = node ? world->childAt(depth, node) : nullptr;
        return node ? view->timelineOf(node) : nullptr;
    }
    ScriptObject* object(ScriptThread* timeline) { return timeline ? view->objectOf(timeline) : nullptr; }

    std::unique_ptr<TimelineWorld> world;
    std::optional<TimelineLegacyView> view;
};

TEST_F(LegacyPathsTest, PathsOverTheNamedSpritesOfAFile) {
    ScriptThread* root = world->root.get();
    ScriptThread* a = clip({1});
    ScriptThread* b = clip({1, 1});
    ScriptThread* sib = clip({1, 2});
    ScriptThread* other = clip({2});
    ScriptThread* longSecond = clip({4, 1});
    ASSERT_TRUE(a && b && sib && other && longSecond) << timelinetest::dumpWorld(*world);
    object(a)->setVariable(name("ref"), ScriptAtom::fromObject(object(other), &*player));

    const std::map<std::string, ScriptThread*> clips = {
        {"root", root}, {"a", a}, {"b", b}, {"sib", sib}, {"other", other}, {"longSecond", longSecond}};
    for (const LegacyPathRow& row : legacyPathRows()) {
        ScriptObject* found =
            player->findTargetObject(object(clips.at(row.from)), row.path.c_str(), 0, player->context);
        EXPECT_EQ(found, *row.expected ? object(clips.at(row.expected)) : nullptr) << row.label;
    }
    EXPECT_EQ(player->findTargetObject(object(b), "_root", 0, player->context), object(root));
    // Names fold for version 6 roots only.
    player->version = 6;
    EXPECT_EQ(player->findTargetObject(object(root), "A/SIB", 0, player->context), object(sib));
    player->version = 7;
    EXPECT_EQ(player->findTargetObject(object(root), "A/SIB", 0, player->context), nullptr);
    player->version = 8;

    EXPECT_EQ(player->normalizeTargetPath(root, "a.b"), "_level0/a:b");
    EXPECT_EQ(player->normalizeTargetPath(b, "../sib"), "_level0/a:sib");
    std::string path;
    ASSERT_TRUE(view->targetPath(b, path));
    EXPECT_EQ(path, "_level0.a.b");
    ASSERT_TRUE(view->targetPathOf(sib, '/', false, path));
    EXPECT_EQ(path, "/a/sib");

    int32_t frame = -7;
    EXPECT_EQ(player->parseFrameTarget("3", nullptr, &frame), root);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(player->parseFrameTarget("/:label", nullptr, &frame), root);
    EXPECT_EQ(frame, 1);
    frame = -7;
    EXPECT_EQ(player->parseFrameTarget("0", nullptr, &frame), nullptr);
    EXPECT_EQ(player->parseFrameTarget("/a:none", nullptr, &frame), nullptr);
    EXPECT_EQ(frame, -7);
}

// A timeline's object is made once, held across collections and dropped
// when the timeline is forgotten.
TEST_F(LegacyPathsTest, ObjectsOfTimelinesAreMadeOnceAndHeld) {
    ScriptThread* a = clip({1});
    ASSERT_NE(a, nullptr);
    ScriptObject* first = object(a);
    ASSERT_NE(first, nullptr);
    first->setVariable(name("kept"), ScriptAtom::fromInt(5, gc));
    collect();
    EXPECT_EQ(object(a), first);
    EXPECT_EQ(first->displayTimeline(), a);
    EXPECT_EQ(a->legacyObject, first);
    EXPECT_EQ(player->atomToInt32(first->findVariableNamed("kept")->value), 5);
    view->forget(a);
    EXPECT_EQ(a->legacyObject, nullptr);
    EXPECT_NE(object(a), nullptr);
}

int gConstructed = 0;
const ScriptObject* gConstructedThis = nullptr;
void countingConstructor(LegacyPlayer&, LegacyNativeCall& call) {
    ++gConstructed;
    gConstructedThis = call.thisAtom.asObject();
}

class PlacedClassTest : public LegacyPlayerTest {};

// A clip placed from an exported symbol takes the class registered for the
// export name at its first frame: the class's prototype and one run of its
// constructor; a clip of another symbol does not.
TEST_F(PlacedClassTest, AClipOfAnExportedSymbolTakesItsRegisteredClass) {
    SandboxDomain domain(nullptr, UrlResolution("http://a.example/"), 0, true);
    SecurityContext context(nullptr, UrlResolution("http://a.example/a.qvf"));
    context.version = 8;
    context.currentDomain = &domain;
    player->context = &context;
    player->version = 8;
    ScriptObject* klass = held();
    ScriptObject* prototype = held();
    klass->setNativeFunction(countingConstructor);
    klass->setVariable(player->prototypeAtom(), ScriptAtom::fromObjectPointer(prototype));
    ASSERT_TRUE(player->registerClass("Ball", klass));

    // Export 3 as "Ball"; place 3 at depth 1 and 4 at depth 2.
    const std::vector<uint8_t> file = qvfbuild::buildFromManifest(
        R"({"version": 8, "tags": [
          {"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
          {"type": "sprite", "id": 4, "tags": [{"type": "showFrame"}]},
          {"type": "raw", "code": 56, "hex": "0100030042616c6c00"},
          {"type": "place", "depth": 1, "id": 3}, {"type": "place", "depth": 2, "id": 4},
          {"type": "showFrame"}]})",
        ".");
    auto world = std::make_unique<TimelineWorld>(gc, file, [this](const std::string& text) {
        return uintptr_t(player->nameToAtom(text.c_str()).word());
    });
    world->player.setSecurityContext(&context);
    std::optional<TimelineLegacyView> view;
    view.emplace(&*player, world->root.get());
    player->viewOverride = &*view;
    world->content.placedClip = [&](ScriptThread* timeline) { player->initPlacedObject(timeline); };
    gConstructed = 0;
    world->root->seekFrame(0, false);

    ScriptThread* ball = view->timelineOf(world->childAt(1));
    ScriptThread* other = view->timelineOf(world->childAt(2));
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(view->linkageName(ball), "Ball");
    EXPECT_EQ(view->linkageName(other), "");
    EXPECT_EQ(gConstructed, 1);
    EXPECT_EQ(gConstructedThis, view->objectOf(ball));
    EXPECT_EQ(view->objectOf(ball)->getProtoObject(), prototype);
    EXPECT_NE(view->objectOf(other)->getProtoObject(), prototype);

    player->viewOverride = nullptr;
    view.reset();
    world->release();
    collect();
    world.reset();
}

} // namespace
} // namespace player
