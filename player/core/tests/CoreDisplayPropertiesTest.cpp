// Legacy display properties set by number on stage nodes, the target paths
// of timelines and the automatic instance names.
#include <cmath>
#include <deque>

#include "player/content/ScriptPlayer.h"
#include "player/core/ActionContext.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace player::testing {
namespace {

// A clip's timeline: its node is the one the path starts from.
struct PathTimeline : DisplayTimeline {
    bool isContentFile() const override { return false; }
    bool hasPlayer() const override { return true; }
    int32_t contentVersion() const override { return 6; }
    bool runsQvmScripts() const override { return false; }
    SObject* rootNode() const override { return node; }
    void setRootNode(SObject* n) override { node = n; }
    DisplayTimeline* actionTarget() const override { return nullptr; }
    DisplayList* bindDisplayList(DisplayList*) override { return nullptr; }
    SecurityContext* rootSecurityContext() const override { return context; }
    SObject* node = nullptr;
    SecurityContext* context = nullptr;
};

class CoreDisplayPropertiesTest : public CorePlayerTest {
protected:
    DisplayList* stage() { return player()->stageDisplayList(); }
    SObject* place(SObject* parent, int32_t depth, const char* name = nullptr) {
        CharacterRecord& c = characters.emplace_back();
        c.kind = kSpriteChar;
        PlacementRecord record;
        record.depth = depth;
        record.character = &c;
        if (name) record.name = player()->displayHost().nameToAtom(std::string(name));
        return stage()->placeObject(parent ? parent : stage()->root(), record);
    }
    SecurityContext* context(const char* url, int32_t version) {
        return player()->settings().securityContexts()->contextForUrl(UrlResolution(url), version, false, 1,
                                                                      nullptr, 0, nullptr, true);
    }
    // Runs body as legacy code of the version runs.
    template <class Body>
    void inLegacyFrame(int32_t version, Body&& body) {
        auto* frame = new ActionContext(player(), 0);
        frame->contentVersion = uint8_t(version);
        player()->legacy().pushActionContext(frame);
        frame->executing = 1;
        body();
        player()->legacy().popActionContext();
    }
    int16_t alphaOf(SObject* node) {
        const SObjectAuxiliaryData* aux = node->auxRead();
        return aux ? aux->colorTransform.aMul : 256;
    }
    std::deque<CharacterRecord> characters;
};

TEST_F(CoreDisplayPropertiesTest, PositionsAndAlphaConvertWithTheCheckedRule) {
    inCollector(gc, [&] {
        SObject* node = place(nullptr, 1);
        ASSERT_NE(node, nullptr);
        struct Case {
            int32_t index;
            double value;
            int32_t stored;
        };
        const Case cases[] = {
            {0, 10.5, 210},
            {0, 10.99, 219},
            {0, -0.04, 0},
            {0, std::nan(""), 0},
            {1, -3.25, -65},
            // Beyond the 32-bit range the legacy integer rule wraps.
            {0, 2147483648.0 / 20 * 3, int32_t(0x80000000u)},
            {1, INFINITY, 0},
            {6, 100, 256},
            {6, 200, 512},
            {6, 50, 128},
            {6, std::nan(""), 0},
            {6, -10, -25},
            // The multiplier keeps the low 16 bits of the integer.
            {6, 40000, int16_t(102400 & 0xFFFF)},
        };
        for (const Case& c : cases) {
            player()->legacy().setDisplayProperty(node, c.index, c.value);
            const int32_t stored = c.index == 0   ? node->matrix.tx
                                   : c.index == 1 ? node->matrix.ty
                                                  : alphaOf(node);
            EXPECT_EQ(stored, c.stored) << "index " << c.index << " value " << c.value;
        }
        EXPECT_TRUE(node->flags & kScriptTouched);
        // Read-only and unknown indexes, and a null node, change nothing.
        const MATRIX before = node->matrix;
        for (int32_t index : {4, 5, 11, 12, 13, 14, 15, 19, 20, 21, -1})
            player()->legacy().setDisplayProperty(node, index, 7);
        player()->legacy().setDisplayProperty(nullptr, 0, 7);
        EXPECT_EQ(node->matrix.tx, before.tx);
        EXPECT_EQ(node->matrix.ty, before.ty);
    });
}

TEST_F(CoreDisplayPropertiesTest, LegacyScaleAndRotationKeepTheOtherTerms) {
    inCollector(gc, [&] {
        SObject* node = place(nullptr, 1);
        // 30 degrees in 16.16: Math.round(65536 * Math.cos(Math.PI / 6)) and
        // Math.round(65536 * Math.sin(Math.PI / 6)), computed with Node.
        node->matrix = MATRIX::fixed(56756, 32768, -32768, 56756, 40, 60);
        inLegacyFrame(6, [&] { player()->legacy().setDisplayProperty(node, 2, 50); });
        // Math.round(32768 * Math.cos(Math.PI / 6)) = 28378 and
        // Math.round(32768 * Math.sin(Math.PI / 6)) = 16384 (Node); the fixed
        // arc tangent may move the last bit.
        ASSERT_FALSE(node->matrix.floatForm());
        EXPECT_NEAR(node->matrix._fixed.a, 28378, 1);
        EXPECT_NEAR(node->matrix._fixed.b, 16384, 1);
        EXPECT_EQ(node->matrix._fixed.c, -32768);
        EXPECT_EQ(node->matrix._fixed.d, 56756);
        EXPECT_EQ(node->matrix.tx, 40);
        EXPECT_TRUE(node->flags & kScriptTouched);

        // Version 8 code edits in float: Math.fround(0.5 * Math.cos(Math.PI / 6))
        // = 0.4330126941204071 and Math.fround(0.5 * Math.sin(Math.PI / 6)) =
        // 0.25 (Node).
        node->matrix = MATRIX::fixed(56756, 32768, -32768, 56756);
        inLegacyFrame(8, [&] { player()->legacy().setDisplayProperty(node, 3, 50); });
        ASSERT_TRUE(node->matrix.floatForm());
        EXPECT_NEAR(node->matrix._fp.c, -0.25f, 1e-4);
        EXPECT_NEAR(node->matrix._fp.d, 0.4330126941204071f, 1e-4);
        EXPECT_NEAR(node->matrix._fp.a, 56756 / 65536.0f, 1e-6);

        // A collapsed axis is not rescaled.
        node->matrix = MATRIX::fixed(10, 0, 0, 65536);
        inLegacyFrame(6, [&] { player()->legacy().setDisplayProperty(node, 2, 200); });
        EXPECT_EQ(node->matrix._fixed.a, 10);

        // Rotation to 90 degrees keeps both scales: scale 2 on x, 1 on y.
        node->matrix = MATRIX::fixed(131072, 0, 0, 65536);
        inLegacyFrame(6, [&] { player()->legacy().setDisplayProperty(node, 10, 90); });
        EXPECT_EQ(node->matrix._fixed.a, 0);
        EXPECT_EQ(node->matrix._fixed.b, 131072);
        EXPECT_EQ(node->matrix._fixed.c, -65536);
        EXPECT_EQ(node->matrix._fixed.d, 0);

        // Outside legacy code the node's own setter rebuilds the matrix.
        node->matrix = MATRIX::identity();
        node->updateCachedTransformProperties();
        player()->legacy().setDisplayProperty(node, 2, 50);
        EXPECT_EQ(node->matrix._fixed.a, 32768);
        EXPECT_DOUBLE_EQ(node->xScale, 50);
        // Far past the 16.16 range the checked rule wraps: 2^32 × 100 / 65536
        // percent is 2^32 in fixed point, which wraps to 0.
        player()->legacy().setDisplayProperty(node, 2, 4294967296.0 * 100 / 65536);
        EXPECT_EQ(node->matrix._fixed.a, 0);
    });
}

TEST_F(CoreDisplayPropertiesTest, VisibilitySizeAndQuality) {
    inCollector(gc, [&] {
        SObject* node = place(nullptr, 1);
        node->flags |= kNodeVisible;
        player()->legacy().setDisplayProperty(node, 7, 0);
        EXPECT_FALSE(node->flags & kNodeVisible);
        EXPECT_TRUE(node->flags & 0x40000);
        player()->legacy().setDisplayProperty(node, 7, 1);
        EXPECT_TRUE(node->flags & kNodeVisible);

        const MATRIX before = node->matrix;
        player()->legacy().setDisplayProperty(node, 8, -5);
        player()->legacy().setDisplayProperty(node, 9, std::nan(""));
        EXPECT_EQ(node->matrix._fixed.a, before._fixed.a);
        EXPECT_EQ(node->matrix._fixed.d, before._fixed.d);
        // A clip showing a 10 by 5 pixel shape made 20 wide and 2.5 high:
        // its scales follow, each on its own axis.
        CharacterRecord& shape = characters.emplace_back();
        shape.kind = kShapeChar;
        shape.edgeBounds = SRECT{0, 190, 0, 90};
        shape.shapeBounds = SRECT{0, 200, 0, 100};
        PlacementRecord inside;
        inside.depth = 1;
        inside.character = &shape;
        ASSERT_NE(nullptr, stage()->placeObject(node, inside));
        const SRECT unscaled = node->boundsInSpace(false, false, false);
        ASSERT_FALSE(unscaled.isEmpty());
        const double width = (unscaled.xmax - unscaled.xmin) / 20.0;
        const double height = (unscaled.ymax - unscaled.ymin) / 20.0;
        player()->legacy().setDisplayProperty(node, 8, width * 2);
        player()->legacy().setDisplayProperty(node, 9, height / 2);
        EXPECT_NEAR(node->matrix._fixed.a / 65536.0, 2.0, 0.01);
        EXPECT_NEAR(node->matrix._fixed.d / 65536.0, 0.5, 0.01);
        const SRECT scaled = node->boundsInSpace(false, false, false);
        EXPECT_NEAR((scaled.xmax - scaled.xmin) / 20.0, width * 2, 0.5);

        EXPECT_TRUE(player()->quality().highQuality());
        stage()->needsCalc = 0;
        player()->legacy().setDisplayProperty(node, 16, 2);
        EXPECT_EQ(stage()->needsCalc, 1);
        EXPECT_TRUE(player()->quality().bestQuality());
        EXPECT_EQ(stage()->highQuality, 1);
        // The same quality again fits nothing.
        stage()->needsCalc = 0;
        player()->legacy().setDisplayProperty(node, 16, 2);
        EXPECT_EQ(stage()->needsCalc, 0);
        player()->legacy().setDisplayProperty(node, 16, 0);
        EXPECT_FALSE(player()->quality().highQuality());
        EXPECT_FALSE(player()->quality().bestQuality());
        EXPECT_EQ(stage()->highQuality, 0);

        player()->legacy().setDisplayProperty(node, 17, 0);
        EXPECT_EQ(stage()->showFocusRect, 0);
    });
}

TEST_F(CoreDisplayPropertiesTest, EveryIndexReadsAsANumber) {
    inCollector(gc, [&] {
        SObject* node = place(nullptr, 1);
        node->flags |= kNodeVisible;
        // Scaled by 2 and 1/2, at (10.5, -3) pixels.
        node->setMatrix(MATRIX::fixed(131072, 0, 0, 32768, 210, -60));
        node->updateCachedTransformProperties();
        player()->legacy().setDisplayProperty(node, 6, 50);
        player()->mouseInput().state().last = SPOINT{30, 7}; // stage pixels
        node->rotation = 540;
        struct Case {
            int32_t index;
            double expected;
        } cases[] = {
            {0, 10.5}, {1, -3}, {2, 200},  {3, 50}, {4, 1},     {5, 1},   {6, 50}, {7, 1},
            {8, 0},    {9, 0},  {10, 180}, {11, 1}, {12, 1},    {13, 1},  {14, 1}, {15, 1},
            {16, 1},   {17, 1}, {18, 1},   {19, 1}, {20, 9.75}, {21, 20}, // (30 - 10.5) / 2, (7 + 3) * 2
            {22, 0},   {23, 0}, {24, 0},   {25, 0}, {26, 1},    {-1, 1},
        };
        for (const Case& c : cases)
            EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, c.index), c.expected)
                << "index " << c.index;
        EXPECT_EQ(player()->legacy().displayProperty(nullptr, 0), 0);
        node->rotation = 600;
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, 10), -120);
        node->rotation = -200;
        EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, 10), 160);
        player()->legacy().setDisplayProperty(node, 7, 0);
        EXPECT_EQ(player()->legacy().displayProperty(node, 7), 0);

        // Legacy code computes the scale from the matrix in the form it
        // edits in: version 7 turns a float matrix into 16.16, version 8 a
        // 16.16 one into floats. 30 degrees at scale 1: a = 56756, b = 32768.
        node->matrix = MATRIX::fixed(56756, 32768, -32768, 56756);
        node->matrix.toFloatInPlace();
        inLegacyFrame(7, [&] {
            // The length in single precision: trunc(65536.14) = 65536.
            EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, 2), 100);
            EXPECT_NEAR(player()->legacy().displayProperty(node, 10), 30, 0.01);
        });
        EXPECT_FALSE(node->matrix.floatForm());
        inLegacyFrame(8, [&] { EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, 3), 100); });
        EXPECT_TRUE(node->matrix.floatForm());
        // A scale past the 16.16 percent range saturates.
        node->matrix = MATRIX::fixed(0x7FFFFFFF, 0, 0, 65536);
        inLegacyFrame(
            7, [&] { EXPECT_DOUBLE_EQ(player()->legacy().displayProperty(node, 2), 32767.999267578125); });
    });
}

TEST_F(CoreDisplayPropertiesTest, TheSoundBufferTimeNeedsAccessToTheRootContent) {
    inCollector(gc, [&] {
        SObject* node = place(nullptr, 1);
        ScriptPlayer* root = player()->rootPlayer();
        ASSERT_NE(root, nullptr);
        SecurityContext* rootContext = context("http://a.example.com/root.qvf", 10);
        SecurityContext* other = context("http://b.example.net/other.qvf", 10);
        root->setSecurityContext(rootContext);
        EXPECT_EQ(player()->legacy().soundBufferTime(), 5);
        player()->security().setCurrentContext(other);
        player()->legacy().setDisplayProperty(node, 18, 12);
        EXPECT_EQ(player()->legacy().soundBufferTime(), 5);
        player()->security().setCurrentContext(nullptr);
        player()->legacy().setDisplayProperty(node, 18, 12);
        EXPECT_EQ(player()->legacy().soundBufferTime(), 5);
        player()->security().setCurrentContext(rootContext);
        player()->legacy().setDisplayProperty(node, 18, 12.9);
        EXPECT_EQ(player()->legacy().soundBufferTime(), 12);
        player()->security().setCurrentContext(nullptr);
        root->setSecurityContext(nullptr);
    });
}

TEST_F(CoreDisplayPropertiesTest, TargetPathsWalkToTheLevel) {
    inCollector(gc, [&] {
        SObject* level0 = place(nullptr, 0);
        SObject* b = place(level0, 1, "b");
        SObject* a = place(b, 1, "a");
        SObject* unnamedParent = place(level0, 2);
        SObject* level3 = place(nullptr, 3);
        SObject* c = place(level3, 1, "c");
        ASSERT_TRUE(a && c && unnamedParent);
        // The unnamed clip got a generated name at placement.
        PathTimeline clip;
        std::string path;
        struct Case {
            SObject* node;
            char separator;
            const char* path;
        };
        const Case cases[] = {
            {a, '.', "_level0.b.a"}, {a, '/', "/b/a"},         {c, '.', "_level3.c"},
            {c, '/', "_level3/c"},   {level0, '.', "_level0"}, {level0, '/', "/"},
        };
        for (const Case& k : cases) {
            clip.node = k.node;
            EXPECT_TRUE(player()->legacy().targetPathOf(path, &clip, k.separator, 0));
            EXPECT_EQ(path, k.path);
        }
        // A name that is no string shows as "?".
        clip.node = a;
        b->name = kUndefinedAtom;
        player()->legacy().targetPathOf(path, &clip, '.', 1);
        EXPECT_EQ(path, "_level0.?.a");
        // Timelines off the list name their level.
        PathTimeline loose;
        loose.setDepth(4);
        EXPECT_TRUE(player()->legacy().targetPathOf(path, &loose, '.', 0));
        EXPECT_EQ(path, "_level4");
        loose.setDepth(15999);
        player()->legacy().targetPathOf(path, &loose, '.', 0);
        EXPECT_EQ(path, "_global");
        loose.setDepth(0);
        player()->legacy().targetPathOf(path, &loose, '/', 0);
        EXPECT_EQ(path, "/");
        EXPECT_FALSE(player()->legacy().targetPathOf(path, nullptr, '.', 0));
        EXPECT_EQ(path, "");
    });
}

TEST_F(CoreDisplayPropertiesTest, RootNodesFollowTheContextAndNamesCount) {
    inCollector(gc, [&] {
        SObject* level0 = place(nullptr, 0);
        SObject* level2 = place(nullptr, 2);
        PathTimeline zero, two;
        SecurityContext* contextTwo = context("http://c.example.org/two.qvf", 10);
        two.context = contextTwo;
        level0->timeline = &zero;
        level2->timeline = &two;
        EXPECT_EQ(player()->legacy().rootNodeFor(0, contextTwo), level2);
        EXPECT_EQ(player()->legacy().rootNodeFor(0, context("http://d.example.org/x.qvf", 10)), nullptr);
        EXPECT_EQ(player()->legacy().rootNodeFor(1, context("http://d.example.org/x.qvf", 10)), level0);
        SObject* root = nullptr;
        SObject* parent = nullptr;
        player()->legacy().rootAndParentFor(stage(), root, parent, contextTwo, 0);
        EXPECT_EQ(root, level2);
        EXPECT_EQ(parent, stage()->root());
        player()->legacy().rootAndParentFor(stage(), root, parent, context("http://d.example.org/x.qvf", 10),
                                            0);
        EXPECT_EQ(root, stage()->root());
        EXPECT_EQ(parent, stage()->root());
        level0->timeline = nullptr;
        level2->timeline = nullptr;

        // Placement names unnamed nodes; the player's own call counts on.
        SObject* first = place(level0, 5);
        SObject* second = place(level0, 6);
        EXPECT_EQ(player()->legacy().atomToText(ScriptAtom::fromWord(first->name)), "instance3");
        EXPECT_EQ(player()->legacy().atomToText(ScriptAtom::fromWord(second->name)), "instance4");
        player()->legacy().assignInstanceName(level2);
        EXPECT_EQ(player()->legacy().atomToText(ScriptAtom::fromWord(level2->name)), "instance5");
        EXPECT_TRUE(level2->flags & kGeneratedName);
    });
}

} // namespace
} // namespace player::testing
