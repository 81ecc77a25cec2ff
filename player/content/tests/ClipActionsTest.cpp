// The clip event actions of placed legacy clips, from qvfbuild placements:
// the flag widths, the key-code filter, malformed records, one-time events
// and the blocks a clip keeps when it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TimelineWorldTest.h"
#include "tools/qvfbuild/Manifest.h"

using namespace timelinetest;
using player::ClipActions;
using player::ContentHost;
using player::ScriptThread;
using player::SObject;
namespace clipevent = player::clipevent;

namespace {

class ClipActionsTest : public TimelineWorldTest {
protected:
    // A movie placing sprite 3 at depth 2 with the given clip-action
    // records (a JSON array, or a hex string as it stands); the clip's
    // timeline after the first frame.
    ScriptThread* placeClip(const std::string& records, int version) {
        const std::string manifest =
            "{\"version\": " + std::to_string(version) +
            R"(, "tags": [{"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
              {"type": "place", "depth": 2, "id": 3, "clipActions": )" +
            records + R"(}, {"type": "showFrame"}, {"type": "showFrame"}]})";
        world = &load(qvfbuild::buildFromManifest(manifest, "."));
        world->root->seekFrame(0, false);
        SObject* clip = world->childAt(2);
        return clip ? dynamic_cast<ScriptThread*>(clip->timeline) : nullptr;
    }
    // The first action byte of every block queued since mark (handler
    // calls, which have no code, left out), with its queue.
    std::vector<std::pair<int, int>> blocksSince(size_t mark) const {
        std::vector<std::pair<int, int>> out;
        const auto& calls = world->content.calls;
        for (size_t i = mark; i < calls.size(); ++i)
            if (calls[i].code) out.emplace_back(calls[i].code[0], int(calls[i].queue));
        return out;
    }
    size_t mark() const { return world->content.calls.size(); }

    TimelineWorld* world = nullptr;
};

using Blocks = std::vector<std::pair<int, int>>;
constexpr int kMain = ContentHost::kMainActions, kInit = ContentHost::kInitActions;

// Below version 6 the event fields are 16-bit: a Load record runs on the
// clip's load and on nothing else; from 6 they are 32-bit.
TEST_F(ClipActionsTest, FlagWidthFollowsTheVersion) {
    for (int version : {5, 6, 10}) {
        SCOPED_TRACE(version);
        ScriptThread* clip =
            placeClip(R"([{"events": 1, "actions": "A1"}, {"events": 16, "actions": "B2"}])", version);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->hasClipActions());
        EXPECT_EQ(clip->clipActions.head()->allEventFlags, 0x11u);
        EXPECT_EQ(blocksSince(0), (Blocks{{0xA1, kMain}}));
        const size_t before = mark();
        clip->fireEvent(clipevent::kEnterFrame, 0, false);
        clip->fireEvent(clipevent::kMouseDown, 0, false);
        EXPECT_EQ(blocksSince(before), (Blocks{{0xB2, kMain}}));
        EXPECT_EQ(world->content.contentErrors, 0);
    }
}

// A key-press record runs for its own key only; one that also names key
// down runs for every key down whatever its key code.
TEST_F(ClipActionsTest, KeyPressRecordsFilterOnTheKeyCode) {
    ScriptThread* clip = placeClip(R"([{"events": 131072, "keyCode": 13, "actions": "01"},
                                       {"events": 131136, "keyCode": 65, "actions": "02"}])",
                                   10);
    ASSERT_NE(clip, nullptr);
    struct Row {
        uint32_t event;
        int32_t key;
        Blocks blocks;
    };
    const Row rows[] = {
        {clipevent::kKeyPress, 13, {{0x01, kMain}}},
        {clipevent::kKeyPress, 65, {{0x02, kMain}}},
        {clipevent::kKeyPress, 32, {}},
        {clipevent::kKeyDown, 13, {{0x02, kMain}}},
        {clipevent::kKeyDown, 0, {{0x02, kMain}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.event) + " " + std::to_string(row.key));
        const size_t before = mark();
        clip->fireEvent(row.event, row.key, false);
        EXPECT_EQ(blocksSince(before), row.blocks);
    }
    EXPECT_TRUE(clip->clipActions.dispatch(clipevent::kKeyPress, 13, ClipActions::kNormalList, nullptr));
    EXPECT_FALSE(clip->clipActions.dispatch(clipevent::kKeyPress, 14, ClipActions::kNormalList, nullptr));
}

// Malformed lists never raise: an oversized record (its size's top bit set,
// or running past the data) flags the content error and nothing after it
// runs; a list cut short simply ends.
TEST_F(ClipActionsTest, MalformedRecordsEndTheList) {
    struct Row {
        const char* records;
        Blocks blocks;
        int errors;
    };
    const Row rows[] = {
        {R"([{"events": 1, "actions": "01"}, {"events": 1, "size": 2147483649, "actions": "02"},
             {"events": 1, "actions": "03"}])",
         {{0x01, kMain}},
         1},
        {R"([{"events": 1, "actions": "01"}, {"events": 1, "size": 200, "actions": "02"}])",
         {{0x01, kMain}},
         1},
        // Header and all events, then a record whose size is cut short.
        {R"("0000010000000100000002")", {}, 0},
        // A key-press record too short to hold its key code.
        {R"([{"events": 131073, "size": 0}])", {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.records);
        ScriptThread* clip = placeClip(row.records, 10);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(blocksSince(0), row.blocks);
        EXPECT_EQ(world->content.contentErrors, row.errors);
    }
}

// Load, Unload, Data, Initialize and Construct go at most once between two
// EnterFrames; the mouse events go every time. Initialize blocks go on the
// initialize list, and a placed clip's construct and initialize blocks come
// before its load block.
TEST_F(ClipActionsTest, OneTimeEventsGoOncePerFrame) {
    ScriptThread* clip = placeClip(R"([{"events": 1, "actions": "01"}, {"events": 4, "actions": "04"},
                                       {"events": 256, "actions": "08"}, {"events": 512, "actions": "09"},
                                       {"events": 262144, "actions": "12"}, {"events": 16, "actions": "10"}])",
                                   10);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(blocksSince(0), (Blocks{{0x12, kMain}, {0x09, kInit}, {0x01, kMain}}));
    for (uint32_t event : {clipevent::kLoad, clipevent::kUnload, clipevent::kData, clipevent::kInitialize,
                           clipevent::kConstruct}) {
        SCOPED_TRACE(event);
        size_t before = mark();
        clip->fireEvent(event, 0, false);
        clip->fireEvent(event, 0, false);
        // Only the placement's load is still this frame's.
        EXPECT_EQ(blocksSince(before).size(), event == clipevent::kLoad ? 0u : 1u);
        clip->fireEvent(clipevent::kEnterFrame, 0, false);
        before = mark();
        clip->fireEvent(event, 0, false);
        clip->fireEvent(event, 0, false);
        EXPECT_EQ(blocksSince(before).size(), 1u);
    }
    const size_t before = mark();
    for (int i = 0; i < 3; ++i) clip->fireEvent(clipevent::kMouseDown, 0, false);
    EXPECT_EQ(blocksSince(before).size(), 3u);
}

// The blocks of a clip's load and unload records are its own (the action
// lists keep them when they drop the clip's others); the union of the
// events makes a clip with Press to KeyPress act as a button.
TEST_F(ClipActionsTest, LoadAndUnloadBlocksAndTheEventUnion) {
    ScriptThread* clip = placeClip(
        R"([{"events": 1, "actions": "01"}, {"events": 4, "actions": "04"}, {"events": 1024, "actions": "05"}])",
        10);
    ASSERT_NE(clip, nullptr);
    const player::ClipActionSource* source = clip->clipActions.head();
    ASSERT_NE(source, nullptr);
    // Records: events (4), size (4), the action byte.
    const uint8_t* load = source->start + 8;
    const uint8_t* unload = load + 9;
    const uint8_t* press = unload + 9;
    ASSERT_EQ(*load, 0x01);
    ASSERT_EQ(*unload, 0x04);
    ASSERT_EQ(*press, 0x05);
    EXPECT_TRUE(clip->ownsClipAction(load, -1));
    EXPECT_TRUE(clip->ownsClipAction(unload, -1));
    EXPECT_FALSE(clip->ownsClipAction(press, -1));
    EXPECT_FALSE(clip->ownsClipAction(load + 1, -1));
    EXPECT_TRUE(clip->ownsClipAction(nullptr, 0));
    EXPECT_TRUE(clip->ownsClipAction(nullptr, 2));
    EXPECT_FALSE(clip->ownsClipAction(load, 4));
    EXPECT_EQ(ClipActions::unionOfEventFlags(source), 0x405u);
    EXPECT_TRUE(clip->legacyEventMask() & clipevent::kButtonLike);
    EXPECT_TRUE(world->childAt(2)->actsAsButton());

    // Removing the clip fires its unload block.
    const size_t before = mark();
    world->list->removeAtDepth(world->rootNode(), 2, nullptr);
    EXPECT_EQ(blocksSince(before), (Blocks{{0x04, kMain}}));
}

TEST(ClipEventFlags, IndexesAndSentMasks) {
    EXPECT_EQ(player::eventFlagIndex(0x1), 0);
    EXPECT_EQ(player::eventFlagIndex(0x20000), 17);
    EXPECT_EQ(player::eventFlagIndex(0x200000), 21);
    EXPECT_EQ(player::eventFlagIndex(0x400000), -1);
    EXPECT_EQ(player::eventFlagIndex(3), -1);
    EXPECT_EQ(player::eventFlagIndex(0), -1);
    EXPECT_TRUE(player::isEventAlreadySent(0x1, clipevent::kLoad));
    EXPECT_FALSE(player::isEventAlreadySent(0x1, clipevent::kMouseDown));
    EXPECT_FALSE(player::isEventAlreadySent(0x10, clipevent::kMouseDown));
    EXPECT_FALSE(player::isEventAlreadySent(0x2, clipevent::kLoad));
    EXPECT_TRUE(player::isEventAlreadySent(0, 0x400000));
    uint32_t mask = 0;
    player::markEventSent(mask, clipevent::kData);
    EXPECT_TRUE(player::isEventAlreadySent(mask, clipevent::kData));
}

} // namespace
