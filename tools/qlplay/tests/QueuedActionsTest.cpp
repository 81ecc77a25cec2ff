// The queued-actions pass over nodes placed on a played file's root: the
// script objects of queued nodes are built in display-tree order whatever
// order they were queued in, each once, a failing construction is reported
// and the pass goes on, and the objects join the frame broadcasts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "qlplay_queued_block.h"
#include "runner/ContentRunner.h"
#include "tools/qlplay/host/ContentFileWriter.h"
#include "tools/qlplay/tests/CapturedText.h"

namespace player {
namespace {

using qlplay_tests::takeText;

class QueuedActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (std::filesystem::temp_directory_path() / ("queued-" + std::to_string(::getpid()) + ".qvf"))
                   .string();
        std::string error;
        ASSERT_TRUE(
            ContentFileWriter::write(qvmplus::aot::qlplay_queued_block::blockReference, {}, path, error))
            << error;
        traces = std::tmpfile();
        errors = std::tmpfile();
        session = std::make_unique<ContentSession>(qvmplus::aot::qlplay_queued_block::blockInfo,
                                                   ContentRunOptions{}, traces, errors);
        ASSERT_TRUE(session->open(path, errors));
        ASSERT_TRUE(session->playFrame());
        ASSERT_EQ(takeText(traces), "Main\n");
    }
    void TearDown() override {
        session.reset();
        std::fclose(traces);
        std::fclose(errors);
        std::filesystem::remove(path);
    }

    // A sprite character of its own linked to the class; null when the
    // link failed.
    CharacterRecord* linkedCharacter(uint16_t id, const char* className) {
        CharacterRecord* character = nullptr;
        enterPlayer(*session->player(), [&] {
            character = session->file()->newCharacter(id);
            character->kind = kSpriteChar;
            if (!session->core()->bindSymbolClass(session->file(), character, className)) character = nullptr;
        });
        return character;
    }
    SObject* place(SObject* parent, CharacterRecord* character, int32_t depth, const char* name = nullptr) {
        SObject* node = nullptr;
        enterPlayer(*session->player(), [&] {
            PlacementRecord record;
            record.flags = PlacementRecord::kHasCharacter;
            record.depth = depth;
            record.character = character;
            record.thread = session->rootTimeline();
            if (name) record.name = session->player()->displayHost().nameToAtom(std::string(name));
            node = session->player()->stageDisplayList()->placeObject(parent, record);
        });
        return node;
    }
    void queue(SObject* node) {
        enterPlayer(*session->player(), [&] { session->core()->queueNodeForConstruction(node); });
    }
    bool runPass() {
        bool ran = false;
        enterPlayer(*session->player(), [&] { ran = session->core()->executeQueuedActions(); });
        return ran;
    }
    SObject* root() { return session->rootTimeline()->node(); }

    std::string path;
    FILE* traces = nullptr;
    FILE* errors = nullptr;
    std::unique_ptr<ContentSession> session;
};

TEST_F(QueuedActionsTest, NodesAreBuiltParentsFirstAndSiblingsInOrder) {
    CharacterRecord* parent = linkedCharacter(10, "Parent");
    CharacterRecord* child = linkedCharacter(11, "Child");
    CharacterRecord* sibling = linkedCharacter(12, "Sibling");
    ASSERT_TRUE(parent && child && sibling);
    SObject* p = place(root(), parent, 1);
    SObject* s = place(root(), sibling, 2);
    ASSERT_TRUE(p && s);
    SObject* c = place(p, child, 1);
    ASSERT_NE(c, nullptr);
    // Queued child first, the parent twice: built in tree order, once each;
    // the parent's Sprite constructor builds its child before the rest of
    // the parent's constructor traces.
    for (SObject* node : {c, s, p, p}) queue(node);
    EXPECT_EQ(session->core()->pendingConstructionCount(), 3u);
    EXPECT_TRUE(runPass());
    EXPECT_EQ(takeText(traces), "Child\nParent\nSibling\n");
    for (SObject* node : {p, c, s}) {
        EXPECT_NE(node->getScriptObject(), nullptr);
        EXPECT_EQ(node->flags & kConstructQueued, 0u);
    }
    // Built nodes are not built again.
    queue(p);
    EXPECT_TRUE(runPass());
    EXPECT_EQ(takeText(traces), "");
}

TEST_F(QueuedActionsTest, AFailingConstructionIsReportedAndThePassGoesOn) {
    CharacterRecord* failing = linkedCharacter(20, "Failing");
    CharacterRecord* sibling = linkedCharacter(21, "Sibling");
    ASSERT_TRUE(failing && sibling);
    SObject* f = place(root(), failing, 1);
    SObject* s = place(root(), sibling, 2);
    queue(s);
    queue(f);
    EXPECT_TRUE(runPass());
    EXPECT_EQ(takeText(traces), "Sibling\n");
    EXPECT_NE(takeText(errors).find("Error: no object for this node"), std::string::npos);
    EXPECT_EQ(f->getScriptObject(), nullptr);
    EXPECT_NE(s->getScriptObject(), nullptr);
    EXPECT_FALSE(session->player()->quitting().contentError());
}

// A named child is a property of its parent's object under its name once
// it is built; an unnamed one (its name made up) is not.
TEST_F(QueuedActionsTest, NamedChildrenBecomePropertiesOfTheirParent) {
    CharacterRecord* holder = linkedCharacter(30, "Holder");
    CharacterRecord* child = linkedCharacter(31, "Child");
    ASSERT_TRUE(holder && child);
    SObject* h = place(root(), holder, 1);
    SObject* named = place(h, child, 1, "kid");
    SObject* unnamed = place(h, child, 2);
    ASSERT_TRUE(h && named && unnamed);
    for (SObject* node : {unnamed, named, h}) queue(node);
    EXPECT_TRUE(runPass());
    EXPECT_EQ(takeText(traces), "Child\nChild\nHolder\nHolder's properties: kid (a Child)\n");
    EXPECT_EQ(takeText(errors), "");
}

} // namespace
} // namespace player
