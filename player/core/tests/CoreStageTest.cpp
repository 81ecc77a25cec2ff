// The stage display list the player makes and owns: its root record, its
// action queues shared with the player, the content files' view of it and
// the action step that empties the queues and frees clips kept for unload
// handlers.
#include <deque>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/tests/CoreTestSupport.h"
#include "player/display/ActionList.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"

namespace player::testing {
namespace {

struct StageTimeline : DisplayTimeline {
    bool isContentFile() const override { return false; }
    bool hasPlayer() const override { return true; }
    int32_t contentVersion() const override { return 10; }
    bool runsQvmScripts() const override { return false; }
    SObject* rootNode() const override { return root; }
    void setRootNode(SObject* node) override { root = node; }
    DisplayTimeline* actionTarget() const override { return nullptr; }
    DisplayList* bindDisplayList(DisplayList* list) override {
        DisplayList* previous = bound;
        bound = list;
        return previous;
    }
    bool holdsForUnload() const override { return holds; }
    SObject* root = nullptr;
    DisplayList* bound = nullptr;
    bool holds = false;
};

class CoreStageTest : public CorePlayerTest {
protected:
    DisplayList* stage() { return player()->stageDisplayList(); }
    SObject* place(int32_t depth, int32_t kind) {
        CharacterRecord& c = characters.emplace_back();
        c.kind = kind;
        PlacementRecord record;
        record.depth = depth;
        record.character = &c;
        return stage()->placeObject(stage()->root(), record);
    }
    SecurityContext* context() {
        return player()->settings().securityContexts()->contextForUrl(
            UrlResolution("http://a.example.com/m.qvf"), 10, false, 1, nullptr, 0, nullptr, true);
    }
    static int32_t children(SObject* parent) {
        int32_t n = 0;
        for (SObject* c = parent->firstChild; c; c = c->nextSibling) ++n;
        return n;
    }
    std::deque<CharacterRecord> characters;
};

TEST_F(CoreStageTest, ThePlayerMakesTheStageWithItsQueues) {
    inCollector(gc, [&] {
        DisplayList* list = stage();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(player()->stageDisplayList(), list);
        // The hosts' names for it.
        EXPECT_EQ(player()->displayHost().mainDisplayList(), list);
        EXPECT_EQ(player()->contentHost().mainDisplayList(), list);
        EXPECT_TRUE(player()->displayLists().contains(list));
        ASSERT_NE(list->rootCharacter, nullptr);
        EXPECT_EQ(list->rootCharacter->id, 0xFFF5);
        EXPECT_EQ(list->rootCharacter->kind, kTimelineRootChar);
        EXPECT_EQ(list->root()->character, list->rootCharacter);
        ActionQueues* queues = player()->actionQueues();
        ASSERT_NE(queues, nullptr);
        EXPECT_EQ(list->actionList, queues->actionList);
        EXPECT_EQ(list->deferredActionList, queues->deferredActionList);
        EXPECT_NE(queues->initActionList, nullptr);
        EXPECT_NE(queues->constructActionList, nullptr);
        // The list survives a collection: the player holds it.
        gc->collect(false, true);
        EXPECT_EQ(stage()->root()->character->id, 0xFFF5);
    });
}

TEST_F(CoreStageTest, PlacementsNameTheirNodesThroughThePlayer) {
    inCollector(gc, [&] {
        // An unnamed button gets the player's next instance name as a
        // legacy name atom.
        SObject* node = place(4, kButtonChar);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->flags & kGeneratedName);
        const uintptr_t expected =
            player()
                ->legacy()
                .nameToAtom(
                    ("instance" + std::to_string(player()->displayHost().nextInstanceNumber() - 1)).c_str())
                .word();
        EXPECT_EQ(node->name, expected);
        EXPECT_NE(node->name, ScriptAtom::undefined().word());
    });
}

TEST_F(CoreStageTest, TheRootMovieRemovesItsNodeFromTheStage) {
    inCollector(gc, [&] {
        ContentDisplayList* view = player()->rootPlayer()->displayList();
        ASSERT_NE(view, nullptr);
        place(3, kShapeChar);
        place(7, kShapeChar);
        view->removeAtDepth(3);
        ASSERT_EQ(children(stage()->root()), 1);
        EXPECT_EQ(stage()->root()->firstChild->depth, 7);
        view->removeAtDepth(5); // nothing there
        EXPECT_EQ(children(stage()->root()), 1);
    });
}

TEST_F(CoreStageTest, TheActionStepEmptiesTheQueuesAndFreesClipsWaitingForUnload) {
    StageTimeline line;
    line.holds = true;
    inCollector(gc, [&] {
        SObject* clip = place(4, kSpriteChar);
        ASSERT_NE(clip, nullptr);
        clip->timeline = &line;
        line.root = clip;
        ActionQueues* queues = player()->actionQueues();
        static const uint8_t code[] = {0};
        ASSERT_NE(queues->deferredActionList->queueAction(&player()->displayHost(), code, 0, nullptr, -1,
                                                          context()),
                  nullptr);
        ASSERT_NE(
            queues->initActionList->queueAction(&player()->displayHost(), code, 0, nullptr, -1, context()),
            nullptr);

        player()->rootPlayer()->displayList()->removeAtDepth(4);
        ASSERT_EQ(stage()->clipsWaitingForUnload().size(), 1u); // kept for its unload handlers

        player()->legacy().runPendingActions();
        EXPECT_TRUE(queues->actionList->empty());
        EXPECT_TRUE(queues->deferredActionList->empty());
        EXPECT_TRUE(queues->initActionList->empty());
        EXPECT_TRUE(stage()->clipsWaitingForUnload().empty());
        EXPECT_EQ(children(stage()->root()), 0);
    });
}

TEST_F(CoreStageTest, ALeavingTimelineIsForgottenByTheQueuesAndTheRegistry) {
    StageTimeline gone, kept;
    inCollector(gc, [&] {
        player()->timelineRegistry().add(&gone);
        player()->timelineRegistry().add(&kept);
        ActionQueues* queues = player()->actionQueues();
        static const uint8_t code[] = {0};
        QueuedAction* a =
            queues->actionList->queueAction(&player()->displayHost(), code, 0, &gone, -1, context());
        QueuedAction* b =
            queues->constructActionList->queueAction(&player()->displayHost(), code, 0, &gone, -1, context());
        QueuedAction* c =
            queues->actionList->queueAction(&player()->displayHost(), code, 0, &kept, -1, context());
        ASSERT_TRUE(a && b && c);

        player()->displayHost().purgeFromActionQueues(&gone);
        EXPECT_EQ(a->target, nullptr);
        EXPECT_EQ(a->code, nullptr);
        EXPECT_EQ(b->target, nullptr);
        EXPECT_EQ(c->target, &kept);
        EXPECT_EQ(player()->timelineRegistry().liveCount(), 1);

        player()->deleteTimeline(&kept);
        EXPECT_EQ(c->target, nullptr);
        EXPECT_EQ(player()->timelineRegistry().liveCount(), 0);
    });
}

TEST_F(CoreStageTest, AGoneMovieRootsContentFileStopsAndStaysWithItsOwner) {
    inCollector(gc, [&] {
        ScriptThread movie(&player()->contentHost());
        StageTimeline other;
        player()->frameTick().state().frameTimelines.add(&movie);
        ActionQueues* queues = player()->actionQueues();
        static const uint8_t code[] = {0};
        QueuedAction* a =
            queues->actionList->queueAction(&player()->displayHost(), code, 0, &movie, -1, context());
        QueuedAction* b =
            queues->actionList->queueAction(&player()->displayHost(), code, 0, &other, -1, context());
        ASSERT_TRUE(a && b);
        player()->displayHost().releaseMovieTimeline(&movie);
        EXPECT_EQ(a->target, nullptr);
        EXPECT_EQ(b->target, &other);
        // It no longer advances; its owner frees it (here, the test).
        EXPECT_FALSE(player()->frameTick().state().frameTimelines.remove(&movie));
        player()->displayHost().purgeFromActionQueues(&other);
    });
}

// A movie loaded into a clip target takes the target's place: a new node
// of the loaded-clip kind at its depth, with its matrix, colour, name,
// blend mode and bounds, shown by the root timeline of a new content file;
// the target goes. A target without a node gives nothing.
TEST_F(CoreStageTest, ADuplicatedTargetGivesItsPlaceToANewContentFile) {
    inCollector(gc, [&] {
        CorePlayer& p = *player();
        CharacterRecord& shape = characters.emplace_back();
        shape.kind = kShapeChar;
        shape.shapeBounds = SRECT{0, 400, 0, 300};
        PlacementRecord record;
        record.flags = PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix;
        record.depth = 12;
        record.character = &shape;
        record.matrix = MATRIX::identity(false);
        record.matrix.tx = 200;
        record.matrix.ty = 60;
        SObject* node = stage()->placeObject(stage()->root(), record);
        ASSERT_NE(node, nullptr);
        node->name = p.legacy().nameToAtom("box").word();
        ColorTransform tint;
        tint.aMul = 128;
        node->setColorTransform(tint);
        node->setBlendMode(3);
        ScriptThread target(&p.contentHost());
        target.setOwnerPlayer(p.rootPlayer());
        target.setNode(node);
        EXPECT_EQ(p.loading().duplicateTarget(nullptr), nullptr);
        ScriptThread loose(&p.contentHost());
        EXPECT_EQ(p.loading().duplicateTarget(&loose), nullptr);

        ScriptPlayer* file = p.loading().duplicateTarget(&target);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(children(stage()->root()), 1);
        SObject* made = stage()->root()->firstChild;
        EXPECT_NE(made, node);
        EXPECT_EQ(made->depth, 12);
        ASSERT_NE(made->character, nullptr);
        EXPECT_EQ(made->character->kind, kMovieRootChar);
        EXPECT_EQ(made->character->shapeBounds.xmax, 400);
        EXPECT_EQ(made->character->shapeBounds.ymax, 300);
        EXPECT_EQ(made->matrix.tx, 200);
        EXPECT_EQ(made->matrix.ty, 60);
        EXPECT_EQ(made->name, p.legacy().nameToAtom("box").word());
        ASSERT_NE(made->auxRead(), nullptr);
        EXPECT_EQ(made->auxRead()->colorTransform.aMul, 128);
        EXPECT_EQ(made->auxRead()->blendMode, 3);
        ScriptThread* shown = file->rootTimeline();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->node(), made);
        EXPECT_EQ(made->timeline, shown);
        EXPECT_TRUE(shown->isRootOfOwner());
        EXPECT_EQ(file->depth(), 12);
    });
}

} // namespace
} // namespace player::testing
