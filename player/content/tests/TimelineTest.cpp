#include <gtest/gtest.h>

#include <string>

#include "TimelineWorldTest.h"
#include "player/display/RenderStateRecord.h"
#include "tools/qvfbuild/Manifest.h"

using namespace timelinetest;
using player::CharacterRecord;
using player::ScriptThread;
using player::SObject;

namespace {

std::vector<uint8_t> movie(const std::string& tags, int version = 10) {
    return qvfbuild::buildFromManifest(
        "{\"version\": " + std::to_string(version) + ", \"tags\": [" + tags + "]}", ".");
}

const std::string kShape1 = R"({"type": "shape", "id": 1, "bounds": [0, 100, 0, 100]},)";
const std::string kShape2 = R"({"type": "shape", "id": 2, "bounds": [0, 200, 0, 200]},)";
const std::string kFrame = R"({"type": "showFrame"})";

struct FakeField : player::RichEdit {
    void checkScrollChange(uint32_t, uint8_t*) override {}
    void updateGlyphCache() override {}
    void freeLineCaches() override {}
    void setOwner(SObject*) override {}
    std::string text() const override { return shown; }
    void saveState(int32_t state[4], uint8_t& flag) const override {
        for (int i = 0; i < 4; ++i) state[i] = selection[i];
        flag = 1;
    }
    void restoreState(const std::string& text, const int32_t state[4], uint8_t) override {
        restoredText = text;
        restoredStart = state[0];
        ++restores;
    }
    std::string shown = "typed";
    int32_t selection[4] = {2, 4, 0, 0};
    std::string restoredText;
    int32_t restoredStart = -1;
    int restores = 0;
};

class TimelineTest : public TimelineWorldTest {
protected:
    TimelineWorld& load(const std::vector<uint8_t>& file) {
        world = &TimelineWorldTest::load(file);
        return *world;
    }
    ScriptThread& root() { return *world->root; }
    std::vector<QueuedCall>& calls() { return world->content.calls; }

    // The text-field engine the edit-text nodes get; it outlives them.
    FakeField field;
    TimelineWorld* world = nullptr;
};

// The names placement gives nodes are atoms the collector never takes for
// pointers: a collection while the nodes live marks them, names and all.
TEST_F(TimelineTest, GeneratedNamesOfLiveNodesSurviveACollection) {
    load(movie(R"({"type": "sprite", "id": 1, "tags": [{"type": "showFrame"}]},
                  {"type": "sprite", "id": 2, "tags": [{"type": "showFrame"}]},
                  {"type": "place", "depth": 1, "id": 1}, {"type": "place", "depth": 2, "id": 2},)" +
               kFrame));
    root().seekFrame(0, false);
    ASSERT_NE(world->childAt(1), nullptr);
    ASSERT_NE(world->childAt(2), nullptr);
    gc->collect(false, true);
    EXPECT_EQ(world->display.nameOf(world->childAt(1)->name), "instance1");
    EXPECT_EQ(world->display.nameOf(world->childAt(2)->name), "instance2");
}

// Each sprite's timeline knows where the factory keeps it: removals in any
// order leave the rest found where they lie, and a timeline the factory did
// not make is not one it releases.
TEST_F(TimelineTest, TheFactoryFindsEachTimelineItKeepsWhateverGoesFirst) {
    std::string tags = R"({"type": "sprite", "id": 1, "tags": [{"type": "showFrame"}]},)";
    for (int depth = 1; depth <= 6; ++depth)
        tags += R"({"type": "place", "depth": )" + std::to_string(depth) + R"(, "id": 1},)";
    load(movie(tags + kFrame));
    root().seekFrame(0, false);
    const auto& made = world->display.factory.timelines();
    ASSERT_EQ(made.size(), 6u);
    for (const int depth : {3, 6, 1, 4}) {
        SObject* node = world->childAt(depth);
        ASSERT_NE(node, nullptr) << depth;
        const player::DisplayTimeline* line = node->timeline;
        world->list->removeAtDepth(world->rootNode(), depth, nullptr);
        EXPECT_EQ(world->stillMade(line), nullptr) << depth;
        for (SObject* c = world->rootNode()->firstChild; c; c = c->nextSibling)
            EXPECT_EQ(world->stillMade(c->timeline), c->timeline) << "after " << depth << " at " << c->depth;
    }
    EXPECT_EQ(made.size(), 2u);
    // The root timeline is the world's own.
    EXPECT_FALSE(world->display.factory.release(world->root.get()));
    EXPECT_FALSE(world->display.factory.release(nullptr));
    EXPECT_EQ(made.size(), 2u);
}

// The host's atoms for the list's generated names carry the number: the
// same text gives the same atom however it comes, and a name that only
// looks like one ("instance05") is a name of its own.
TEST_F(TimelineTest, GeneratedNameAtomsAreTheNamesTheyRead) {
    load(movie(kFrame));
    TimelineDisplayHost& names = world->display;
    const uintptr_t seventh = names.instanceNameAtom(7);
    EXPECT_EQ(names.nameToAtom("instance7"), seventh);
    EXPECT_EQ(names.nameOf(seventh), "instance7");
    EXPECT_EQ(names.atomText(names.instanceNameAtom(2147483647)), "instance2147483647");
    for (const char* text : {"instance05", "instance", "instance0", "instance7x", "Instance7", "box"}) {
        const uintptr_t atom = names.nameToAtom(text);
        EXPECT_NE(atom, seventh) << text;
        EXPECT_EQ(atom & 7, 0u) << text;
        EXPECT_EQ(names.nameOf(atom), text);
        EXPECT_EQ(names.nameToAtom(text), atom) << text;
    }
    EXPECT_EQ(names.nameOf(0), "-");
}

// A fresh timeline shows frame 0; at its last frame a looping timeline
// rewinds to 0, one that is told not to loop and a one-frame timeline stop.
TEST_F(TimelineTest, FrameZeroLoopAndStop) {
    load(movie(kShape1 + R"({"type": "place", "depth": 1, "id": 1},)" + kFrame + "," + kFrame));
    EXPECT_EQ(root().seekFrame(0, false), 0);
    EXPECT_EQ(root().currentFrame, 0);
    ASSERT_NE(world->childAt(1), nullptr);
    SObject* shown = world->childAt(1);
    world->advance();
    EXPECT_EQ(root().currentFrame, 1);
    world->advance();
    EXPECT_EQ(root().currentFrame, 0);
    EXPECT_TRUE(root().flags & ScriptThread::kPlaying);
    // The rewind kept the unchanged node.
    EXPECT_EQ(world->childAt(1), shown);

    root().flags &= uint16_t(~ScriptThread::kLoop);
    world->advance();
    world->advance();
    EXPECT_EQ(root().currentFrame, 1);
    EXPECT_FALSE(root().flags & ScriptThread::kPlaying);
}

TEST_F(TimelineTest, SingleFrameTimelineStops) {
    load(movie(kShape1 + kFrame));
    world->advance();
    EXPECT_EQ(root().currentFrame, 0);
    world->advance();
    EXPECT_EQ(root().currentFrame, 0);
    EXPECT_FALSE(root().flags & ScriptThread::kPlaying);
}

// Going back replays frames 0 to f - 1 without their actions, then frame f
// with them; a negative frame goes to frame 0.
TEST_F(TimelineTest, GotoBackReplaysWithoutActions) {
    load(movie(R"({"type": "doAction", "bytes": [0]},)" + kFrame + "," +
               R"({"type": "doAction", "bytes": [1, 0]},)" + kFrame + "," +
               R"({"type": "doAction", "bytes": [2, 2, 0]},)" + kFrame));
    // A plain seek forwards runs every frame on the way.
    root().seekFrame(2, false);
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[2].length, 3);
    calls().clear();
    root().gotoFrame(1);
    EXPECT_EQ(root().currentFrame, 1);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].length, 2);
    EXPECT_EQ(calls()[0].event, -1);
    EXPECT_FALSE(root().flags & ScriptThread::kPlaying);
    calls().clear();
    root().gotoFrame(-4);
    EXPECT_EQ(root().currentFrame, 0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].length, 1);
}

// One frame's action blocks, read from the first tag without playing:
// frame 0's before the first ShowFrame, frame 1's both, none past the last
// frame or before the first; a damaged tag header flags the content error
// and ends the frame (what was queued stays) or the search.
TEST_F(TimelineTest, OneFramesActionBlocksAreQueuedFromTheFirstTag) {
    load(movie(R"({"type": "doAction", "bytes": [0]},)" + kFrame + "," +
               R"({"type": "doAction", "bytes": [1, 0]}, {"type": "doAction", "bytes": [2, 2, 0]},)" +
               kFrame + "," +
               R"({"type": "doAction", "bytes": [3, 3, 3, 0]}, {"type": "raw", "code": 12, "bytes": [4],
                          "length": 2147483649},)" +
               kFrame));
    struct Row {
        int32_t frame;
        int answer;
        std::vector<int32_t> lengths;
        int errors;
    } const rows[] = {
        {0, 1, {1}, 0}, {1, 1, {2, 3}, 0}, {2, 1, {4}, 1}, {3, 0, {}, 1}, {-1, 0, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        calls().clear();
        world->content.contentErrors = 0;
        EXPECT_EQ(root().queueFrameActions(row.frame), row.answer);
        std::vector<int32_t> lengths;
        for (const QueuedCall& call : calls()) {
            EXPECT_EQ(call.queue, player::ContentHost::kMainActions);
            EXPECT_EQ(call.timeline, &root());
            lengths.push_back(call.length);
        }
        EXPECT_EQ(lengths, row.lengths);
        EXPECT_EQ(world->content.contentErrors, row.errors);
    }
    // Nothing played.
    EXPECT_EQ(root().currentFrame, -1);
}

// A tag that has not fully arrived leaves a stopped timeline waiting on it
// (flag 0x2000, the wanted frame kept) until the rest is pushed.
TEST_F(TimelineTest, PartialDataWaits) {
    std::vector<uint8_t> file =
        movie(kShape1 + kFrame + "," + R"({"type": "place", "depth": 1, "id": 1},)" + kFrame);
    std::vector<uint8_t> head(file.begin(), file.end() - 8);
    load(head);
    root().stopPlaying();
    EXPECT_EQ(root().seekFrame(1, false), ScriptThread::kWait);
    EXPECT_TRUE(root().flags & ScriptThread::kWaiting);
    EXPECT_EQ(root().pendingFrame, 1);
    EXPECT_EQ(root().currentFrame, 0);
    world->player.pushData(file.data() + head.size(), int32_t(file.size() - head.size()), 0);
    EXPECT_EQ(root().seekFrame(1, false), 0);
    EXPECT_EQ(root().currentFrame, 1);
    EXPECT_NE(world->childAt(1), nullptr);
}

// A playing root stops at the last frame whose end has arrived, even when
// tags of the next frame are there already.
TEST_F(TimelineTest, RootNeverPassesFramesLoaded) {
    std::vector<uint8_t> file =
        movie(kShape1 + kFrame + "," + kFrame + "," + R"({"type": "place", "depth": 1, "id": 1},)" + kFrame);
    // Without frame 2's show-frame and the end tag.
    std::vector<uint8_t> head(file.begin(), file.end() - 4);
    load(head);
    ASSERT_EQ(world->player.framesLoaded(), 1);
    for (int i = 0; i < 4; ++i) world->advance();
    EXPECT_EQ(root().currentFrame, 1);
    EXPECT_EQ(world->childAt(1), nullptr);
    world->player.pushData(file.data() + head.size(), 4, 0);
    world->advance();
    EXPECT_EQ(root().currentFrame, 2);
    EXPECT_NE(world->childAt(1), nullptr);
}

// A marked timeline skips one pass of the frame loop, then advances.
TEST_F(TimelineTest, SkippedAdvanceResumesNextPass) {
    load(movie(kFrame + "," + kFrame + "," + kFrame));
    root().seekFrame(0, false);
    ScriptThread::markSkipNextAdvance(root().node());
    world->advance();
    EXPECT_EQ(root().currentFrame, 0);
    world->advance();
    EXPECT_EQ(root().currentFrame, 1);
}

// Labels: from a frame on, exact or not; the label of a frame.
TEST_F(TimelineTest, Labels) {
    load(movie(R"({"type": "frameLabel", "name": "Go"},)" + kFrame + "," + kFrame + "," + kFrame + "," +
               kFrame + "," + R"({"type": "frameLabel", "name": "go"},)" + kFrame));
    EXPECT_EQ(root().findLabel("go", 0, 0), 0);
    EXPECT_EQ(root().findLabel("go", 0, 1), 4);
    EXPECT_EQ(root().findLabel("GO", 3, 0), 4);
    EXPECT_EQ(root().findLabel("go", 5, 0), -1);
    EXPECT_EQ(root().findLabel("none", 0, 0), -1);
    EXPECT_STREQ(root().labelOfFrame(4), "go");
    EXPECT_EQ(root().labelOfFrame(2), nullptr);
    root().seekFrame(4, false);
    EXPECT_STREQ(root().currentLabel, "go");
}

// A clip event fires once a frame; enter-frame starts a new frame's record.
TEST_F(TimelineTest, ClipEventOncePerFrame) {
    load(movie(kFrame + "," + kFrame));
    root().seekFrame(0, false);
    EXPECT_EQ(root().fireEvent(ScriptThread::kEventLoad, 0, false), 1);
    EXPECT_EQ(root().fireEvent(ScriptThread::kEventLoad, 0, false), 0);
    root().fireEvent(ScriptThread::kEventEnterFrame, 0, false);
    EXPECT_EQ(root().fireEvent(ScriptThread::kEventLoad, 0, false), 1);
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].event, 0);
    EXPECT_EQ(calls()[0].code, nullptr);
}

// Codes without work here (67, anything above 94, a form-1 import in a
// version-8 file, the file attributes) are passed over and the frame still
// runs.
TEST_F(TimelineTest, UnhandledCodesAreSkipped) {
    for (int code : {57, 67, 95, 200, 1000}) {
        SCOPED_TRACE(code);
        load(movie(kShape1 + R"({"type": "raw", "code": )" + std::to_string(code) +
                       R"(, "bytes": [1, 2, 3]},)" + R"({"type": "place", "depth": 1, "id": 1},)" + kFrame,
                   8));
        EXPECT_EQ(root().seekFrame(0, false), 0);
        EXPECT_NE(world->childAt(1), nullptr);
    }
}

// After the end tag every call returns 2 until a rewind.
TEST_F(TimelineTest, EndTagEndsEveryCall) {
    load(movie(kFrame + "," + kFrame));
    EXPECT_EQ(root().seekFrame(2, false), ScriptThread::kEnd);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(root().doTag(), ScriptThread::kEnd);
    root().gotoFrame(0);
    EXPECT_EQ(root().doTag(), 0);
    EXPECT_EQ(root().currentFrame, 1);
}

// A place tag that reads past its end is a content error: -5 then and at
// every later seek.
TEST_F(TimelineTest, PlaceReadingPastTagEndStops) {
    // Flags 0x06 (character, matrix) with the matrix missing: the next tag
    // is read as one.
    load(
        movie(kShape1 + R"({"type": "raw", "code": 26, "bytes": [6, 1, 0, 1, 0]},)" + kFrame + "," + kFrame));
    EXPECT_EQ(root().seekFrame(0, false), ScriptThread::kContentError);
    EXPECT_GT(world->content.contentErrors, 0);
    EXPECT_EQ(root().seekFrame(1, false), ScriptThread::kContentError);
    world->advance();
    EXPECT_FALSE(root().flags & ScriptThread::kPlaying);
}

// The background tag's three bytes are read only when the tag has them.
TEST_F(TimelineTest, BackgroundColourIsChecked) {
    load(movie(R"({"type": "background", "color": "#336699"},)" + kFrame));
    EXPECT_EQ(root().seekFrame(0, false), 0);
    EXPECT_EQ(uint32_t(world->list->backgroundColor), 0xFF336699u);
    load(movie(R"({"type": "raw", "code": 9, "bytes": [51, 102]},)" + kFrame));
    EXPECT_EQ(root().seekFrame(0, false), ScriptThread::kContentError);
    EXPECT_EQ(world->list->backgroundColor, -1);
}

TEST_F(TimelineTest, TagStreamLengthStaysInsideTheData) {
    load(movie(kFrame));
    root().seekFrame(0, false);
    // Clip-action data: a 16-bit zero (an end header) before the records.
    const uint8_t data[] = {0, 0, 9, 9, 9};
    EXPECT_EQ(root().tagStreamLength(data, 5), 2);
    const uint8_t noEnd[] = {0x41, 0x00, 7, 0x3F, 0x00};
    EXPECT_EQ(root().tagStreamLength(noEnd, 5), 0);
    // Unbounded data outside the file's buffer is not scanned at all.
    const int errors = world->content.contentErrors;
    EXPECT_EQ(root().tagStreamLength(noEnd, -1), 0);
    EXPECT_EQ(world->content.contentErrors, errors + 1);
}

// ---- The dictionary

TEST_F(TimelineTest, DictionaryIdsAndPlaceholders) {
    load(movie(kShape1 + R"({"type": "shape", "id": 5, "bounds": [0, 10, 0, 10]},
                            {"type": "shape", "id": 5, "bounds": [0, 99, 0, 99]},
                            {"type": "shape", "id": 133, "bounds": [0, 20, 0, 20]},)" +
               kFrame));
    root().seekFrame(0, false);
    player::ScriptPlayer& file = world->player;
    ASSERT_NE(file.findCharacter(5), nullptr);
    EXPECT_EQ(file.findCharacter(5)->shapeBounds.xmax, 10);
    ASSERT_NE(file.findCharacter(133), nullptr);
    EXPECT_EQ(file.findCharacter(133)->shapeBounds.xmax, 20);
    EXPECT_EQ(file.newCharacter(5), nullptr);

    CharacterRecord* toShape = file.newCharacter(300);
    toShape->kind = player::kPlaceholderChar;
    toShape->data = file.findCharacter(1);
    EXPECT_EQ(file.findCharacter(300), file.findCharacter(1));
    CharacterRecord* toNothing = file.newCharacter(301);
    toNothing->kind = player::kPlaceholderChar;
    EXPECT_EQ(file.findCharacter(301), nullptr);
    EXPECT_EQ(file.findCharacter(302), nullptr);
}

// A freed character leaves the dictionary but stays valid for the node that
// shows it; a new definition of its id is then accepted.
TEST_F(TimelineTest, FreedCharacterStaysForItsNode) {
    load(movie(R"({"type": "shape", "id": 7, "bounds": [0, 10, 0, 10]},
                  {"type": "place", "depth": 1, "id": 7},)" +
               kFrame + R"(, {"type": "freeCharacter", "id": 7},)" + kFrame +
               R"(, {"type": "shape", "id": 7, "bounds": [0, 70, 0, 70]},)" + kFrame));
    root().seekFrame(1, false);
    EXPECT_EQ(world->player.findCharacter(7), nullptr);
    SObject* node = world->childAt(1);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->character, world->player.retiredCharacters());
    EXPECT_EQ(node->character->id, CharacterRecord::kRetiredId);
    EXPECT_EQ(node->character->shapeBounds.xmax, 10);
    root().seekFrame(2, false);
    ASSERT_NE(world->player.findCharacter(7), nullptr);
    EXPECT_EQ(world->player.findCharacter(7)->shapeBounds.xmax, 70);
}

TEST_F(TimelineTest, DefinitionTags) {
    load(movie(kShape1 + R"(
        {"type": "jpegTables", "bytes": [255, 216, 255, 217]},
        {"type": "jpegTables", "bytes": [255, 216, 255, 217]},
        {"type": "videoStream", "id": 20, "frames": 0, "width": 4, "height": 3},
        {"type": "videoStream", "id": 21, "frames": 5, "width": 320, "height": 240, "flags": 7},
        {"type": "raw", "code": 17, "bytes": [1, 0, 0, 0]},
        {"type": "raw", "code": 34, "bytes": [30, 0, 4, 0, 0, 0]},
        {"type": "raw", "code": 17, "bytes": [30, 0, 1, 0]},
        {"type": "raw", "code": 17, "bytes": [30, 0, 2, 0]},
        {"type": "raw", "code": 78, "bytes": [1, 0, 9, 9]},
        {"type": "binaryData", "id": 40, "bytes": [1, 2, 3]},
        {"type": "raw", "code": 39, "bytes": [41, 0, 3, 0, 64, 0, 0, 0]},)" +
               kFrame));
    root().seekFrame(0, false);
    player::ScriptPlayer& file = world->player;
    EXPECT_EQ(world->content.jpegTables, 1);

    CharacterRecord* empty = file.findCharacter(20);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->videoBlocks[0], nullptr);
    EXPECT_EQ(empty->shapeBounds, (player::SRECT{0, 80, 0, 60}));
    CharacterRecord* video = file.findCharacter(21);
    ASSERT_NE(video, nullptr);
    EXPECT_NE(video->videoBlocks[0], nullptr);
    EXPECT_EQ(video->videoFlags, 6);
    EXPECT_EQ(video->videoCodec, 2);
    EXPECT_EQ(video->lastVideoFrame, -1);

    // Button sounds for a shape are ignored; a button keeps its first.
    EXPECT_EQ(file.findCharacter(1)->buttonSounds, nullptr);
    CharacterRecord* button = file.findCharacter(30);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->kind, player::kButtonChar);
    EXPECT_EQ(button->menuFlags, 4);
    ASSERT_NE(button->buttonSounds, nullptr);
    EXPECT_EQ(button->buttonSounds[0], 1);
    EXPECT_EQ(button->buttonSoundsLength, 2);

    EXPECT_EQ(file.findCharacter(1)->scale9Length, 2);
    CharacterRecord* binary = file.findCharacter(40);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->dataLength, 3);
    EXPECT_EQ(static_cast<const uint8_t*>(binary->data)[2], 3);
    CharacterRecord* sprite = file.findCharacter(41);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->frameCount, 3);
    EXPECT_EQ(sprite->tagStreamLength, 4);
}

// A sprite whose frame count is cut off is a content error, not a read
// past the tag.
TEST_F(TimelineTest, ShortSpriteIsContentError) {
    load(movie(R"({"type": "raw", "code": 39, "bytes": [41, 0, 3]},)" + kFrame));
    EXPECT_EQ(root().seekFrame(0, false), ScriptThread::kContentError);
}

// ---- Placement

struct PlaceCase {
    const char* name;
    std::string frame1;
    // What is at depth 1 after frame 1: the character id (0 for nothing)
    // and the x translation.
    uint16_t id;
    int32_t tx;
    int result;
};

TEST_F(TimelineTest, PlaceForms) {
    const std::string frame0 = kShape1 + kShape2 +
                               R"({"type": "place", "depth": 1, "id": 1, "matrix": {"tx": 20}},
        {"type": "raw", "code": 20, "longHeader": true, "hex": "0300030100010078da636000000002000102"},)" +
                               kFrame + ",";
    const PlaceCase cases[] = {
        {"move only", R"({"type": "place", "depth": 1, "move": true, "matrix": {"tx": 60}},)", 1, 60, 0},
        {"move with id replaces", R"({"type": "place", "depth": 1, "move": true, "id": 2},)", 2, 20, 0},
        {"form 1", R"({"type": "remove", "depth": 1}, {"type": "place", "form": 1, "depth": 1, "id": 2,
            "matrix": {"tx": 80}},)",
         2, 80, 0},
        {"remove with id", R"({"type": "remove", "id": 1, "depth": 1},)", 0, 0, 0},
        {"remove by depth", R"({"type": "remove", "depth": 1},)", 0, 0, 0},
        {"unknown id", R"({"type": "remove", "depth": 1}, {"type": "place", "depth": 1, "id": 9},)", 0, 0, 0},
        {"image flag on a shape", R"({"type": "remove", "depth": 1},
            {"type": "place", "form": 3, "depth": 1, "id": 2, "image": true},)",
         0, 0, 0},
        {"image flag on a bitmap", R"({"type": "remove", "depth": 1},
            {"type": "place", "form": 3, "depth": 1, "id": 3, "image": true},)",
         CharacterRecord::kBitmapWrapperId, 0, 0},
        {"class name without QL3", R"({"type": "remove", "depth": 1},
            {"type": "place", "form": 3, "depth": 1, "id": 2, "className": "Foo"},)",
         2, 0, 0},
        {"background past the tag", R"({"type": "remove", "depth": 1},
            {"type": "raw", "code": 70, "bytes": [2, 64, 1, 0, 2, 0, 1, 2]},)",
         0, 0, ScriptThread::kContentError},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(movie(frame0 + c.frame1 + kFrame));
        EXPECT_EQ(root().seekFrame(1, false), c.result);
        SObject* node = world->childAt(1);
        if (!c.id) {
            EXPECT_EQ(node, nullptr);
        } else {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->character->id, c.id);
            EXPECT_EQ(node->matrix.tx, c.tx);
        }
    }
}

// A visible byte missing at the tag end reads 0 and overflows (the content
// error); form 4 without trailing bytes has no metadata.
TEST_F(TimelineTest, VisibleByteMissingAndFormFour) {
    load(movie(kShape1 + R"({"type": "raw", "code": 70, "bytes": [2, 32, 1, 0, 1, 0]},)" + kFrame, 11));
    EXPECT_EQ(root().seekFrame(0, false), ScriptThread::kContentError);
    ASSERT_NE(world->childAt(1), nullptr);
    ASSERT_EQ(world->display.properties.size(), 1u);
    EXPECT_EQ(world->display.properties[0], (std::pair<int32_t, double>{7, 0.0}));

    const std::string ql3 = R"({"type": "fileAttributes", "ql3": true},)";
    load(movie(ql3 + kShape1 + R"({"type": "place", "form": 4, "depth": 1, "id": 1, "visible": 1},)" + kFrame,
               11));
    EXPECT_EQ(root().seekFrame(0, false), 0);
    EXPECT_NE(world->childAt(1), nullptr);
    EXPECT_EQ(world->content.metadataBytes, std::vector<int32_t>{});
    load(movie(ql3 + kShape1 + R"({"type": "place", "form": 4, "depth": 1, "id": 1, "metadata": "0a0b0c"},)" +
                   kFrame,
               11));
    EXPECT_EQ(root().seekFrame(0, false), 0);
    EXPECT_EQ(world->content.metadataBytes, std::vector<int32_t>{3});
}

// An initialisation action for one sprite in two frames is queued once; a
// video frame number wraps at the stream's frame count; a tab index reaches
// the child at its depth.
TEST_F(TimelineTest, ControlTags) {
    load(movie(R"({"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
                  {"type": "videoStream", "id": 21, "frames": 5, "width": 32, "height": 24},
                  {"type": "place", "depth": 2, "id": 3},
                  {"type": "initAction", "id": 3, "bytes": [7, 0]},
                  {"type": "videoFrame", "id": 21, "frame": 7, "bytes": [1, 2, 3, 4]},
                  {"type": "tabIndex", "depth": 2, "index": 9},)" +
               kFrame + R"(, {"type": "initAction", "id": 3, "bytes": [8, 0]},)" + kFrame));
    root().seekFrame(1, false);
    int inits = 0;
    for (const QueuedCall& call : calls())
        if (call.queue == player::ContentHost::kInitActions) {
            ++inits;
            EXPECT_EQ(call.code[0], 7);
            EXPECT_EQ(call.length, 2);
        }
    EXPECT_EQ(inits, 1);
    CharacterRecord* video = world->player.findCharacter(21);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->videoFrameData()[2], nullptr);
    EXPECT_EQ(video->videoFrameData()[2][0], 1);
    EXPECT_EQ(video->videoFrameLengths()[2], 4);
    EXPECT_EQ(video->videoFrameData()[0], nullptr);
    SObject* sprite = world->childAt(2);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->auxRead()->tabIndex, 9);
}

// A QL3 root queues its node for construction and frame scripts at each
// frame's end, but not while seeking.
TEST_F(TimelineTest, QvmFrameScriptsAtFrameEnd) {
    load(movie(R"({"type": "fileAttributes", "ql3": true},)" + kFrame + "," + kFrame + "," + kFrame));
    world->content.frameScripts = true;
    root().seekFrame(2, true);
    EXPECT_EQ(world->content.constructed.size(), 1u);
    EXPECT_EQ(world->content.frameScriptNodes.size(), 1u);
    EXPECT_EQ(world->display.nameOf(root().node()->name), "root1");
}

// A QL3 file finds a class name's character in its domain; a name that
// finds nothing places nothing.
TEST_F(TimelineTest, ClassNamePlacementWithQl3) {
    const std::string tags = R"({"type": "fileAttributes", "ql3": true},)" + kShape1 + kShape2 +
                             R"({"type": "place", "form": 3, "depth": 1, "className": "Star"},
                                {"type": "place", "form": 3, "depth": 2, "className": "Nobody"},)" +
                             kFrame;
    load(movie(tags));
    world->content.classes = {{"Star", 2}};
    EXPECT_EQ(root().seekFrame(0, false), 0);
    ASSERT_NE(world->childAt(1), nullptr);
    EXPECT_EQ(world->childAt(1)->character->id, 2);
    EXPECT_EQ(world->childAt(2), nullptr);
}

// Legacy duplication copies the clip's character, matrix and colour
// transform to a new depth as a script placement; an unload with replace
// leaves an empty private sprite at the clip's depth.
TEST_F(TimelineTest, DuplicateAndUnloadClip) {
    load(movie(R"({"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
                  {"type": "place", "depth": 2, "id": 3, "matrix": {"tx": 10},
                   "colorTransform": {"rMul": 64}},)" +
               kFrame));
    root().seekFrame(0, false);
    SObject* clip = world->childAt(2);
    ASSERT_NE(clip, nullptr);
    auto* clipLine = dynamic_cast<ScriptThread*>(clip->timeline);
    ASSERT_NE(clipLine, nullptr);
    const uintptr_t name = world->display.nameToAtom("copy");
    SObject* copy = root().duplicateClip(clipLine, name, 10, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(world->childAt(10), copy);
    EXPECT_EQ(copy->character, clip->character);
    EXPECT_EQ(copy->matrix.tx, 10);
    EXPECT_EQ(copy->auxRead()->colorTransform.rMul, 64);
    EXPECT_EQ(copy->name, name);
    EXPECT_TRUE(copy->flags & player::kPlacedByScript);
    EXPECT_EQ(root().duplicateClip(clipLine, name, 0x7EFFFFFD, nullptr), nullptr);

    root().unloadClip(clipLine, true, false);
    SObject* empty = world->childAt(2);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, clip);
    EXPECT_EQ(empty->character->id, CharacterRecord::kUnloadedClipId);
    EXPECT_EQ(empty->matrix.tx, 10);
    auto* copyLine = dynamic_cast<ScriptThread*>(copy->timeline);
    ASSERT_NE(copyLine, nullptr);
    root().unloadClip(copyLine, false, false);
    EXPECT_EQ(world->childAt(10), nullptr);
}

// The videos shown by the timeline's node's children hear of stops and
// plays; a stream without frames is left out.
TEST_F(TimelineTest, VideoChildrenAreTold) {
    load(movie(R"({"type": "videoStream", "id": 21, "frames": 5, "width": 32, "height": 24},
                  {"type": "videoStream", "id": 22, "frames": 0, "width": 32, "height": 24},
                  {"type": "place", "depth": 3, "id": 21},
                  {"type": "place", "depth": 4, "id": 22},)" +
               kFrame + "," + kFrame));
    root().seekFrame(0, false);
    SObject* video = world->childAt(3);
    SObject* empty = world->childAt(4);
    ASSERT_TRUE(video && empty);
    player::VideoSlot stream;
    video->setVideoStream(&stream);
    empty->setVideoStream(&stream);
    root().stopPlaying();
    root().play(false);
    using Told = std::vector<std::pair<SObject*, int>>;
    EXPECT_EQ(world->content.videos, (Told{{video, 0}, {video, 1}}));
    world->content.videos.clear();
    // The end tag tells them to stop.
    root().seekFrame(2, false);
    EXPECT_EQ(world->content.videos, (Told{{video, 0}}));
}

// ---- Rewind

// Going back keeps an unchanged shape, a sprite at its ratio, children that
// script and legacy code added, and the focused field's text; a shape whose
// matrix changed is a new node, and an old child at a timeline depth that
// the frame does not place goes.
TEST_F(TimelineTest, RewindKeepsWhatStillFits) {
    load(movie(kShape1 + R"({"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
        {"type": "raw", "code": 37, "bytes": [5, 0, 0, 0, 0, 0, 0]},
        {"type": "place", "depth": 1, "id": 1},
        {"type": "place", "depth": 2, "id": 3, "matrix": {"tx": 10}},
        {"type": "place", "depth": 3, "id": 1, "matrix": {"tx": 30}},
        {"type": "place", "depth": 6, "id": 5},)" +
               kFrame + "," + R"({"type": "place", "depth": 2, "move": true, "matrix": {"tx": 15}},
        {"type": "place", "depth": 3, "move": true, "matrix": {"tx": 35}},)" +
               kFrame));
    world->display.nextEngine = &field;
    root().seekFrame(1, false);
    SObject* unchanged = world->childAt(1);
    SObject* sprite = world->childAt(2);
    SObject* moved = world->childAt(3);
    SObject* text = world->childAt(6);
    ASSERT_TRUE(unchanged && sprite && moved && text);
    EXPECT_EQ(sprite->matrix.tx, 15);

    // What script and legacy code added.
    SObject* scriptChild = SObject::construct(gc, &world->display);
    scriptChild->depth = player::DisplayList::kScriptDepth;
    root().node()->insertChild(scriptChild);
    SObject* legacyClip = SObject::construct(gc, &world->display);
    legacyClip->depth = 16384;
    root().node()->insertChild(legacyClip);
    SObject* waitingClip = SObject::construct(gc, &world->display);
    waitingClip->depth = -5; // an unloading clip at its inverted depth
    root().node()->insertChild(waitingClip);
    SObject* strayClip = SObject::construct(gc, &world->display);
    strayClip->depth = 100;
    root().node()->insertChild(strayClip);
    world->display.focused = text;

    root().gotoFrame(0);
    EXPECT_EQ(root().currentFrame, 0);
    EXPECT_EQ(world->childAt(1), unchanged);
    EXPECT_EQ(world->childAt(2), sprite);
    EXPECT_EQ(sprite->matrix.tx, 10);
    ASSERT_NE(world->childAt(3), nullptr);
    EXPECT_NE(world->childAt(3), moved);
    EXPECT_EQ(world->childAt(3)->matrix.tx, 30);
    EXPECT_EQ(world->childAt(player::DisplayList::kScriptDepth), scriptChild);
    EXPECT_EQ(world->childAt(16384), legacyClip);
    EXPECT_EQ(world->childAt(-5), waitingClip);
    EXPECT_EQ(world->childAt(100), nullptr);
    EXPECT_EQ(world->childAt(6), text);
    EXPECT_EQ(field.restores, 1);
    EXPECT_EQ(field.restoredText, "typed");
    EXPECT_EQ(field.restoredStart, 2);

    // Depth order holds after the merge.
    int32_t last = INT32_MIN;
    for (SObject* c = root().node()->firstChild; c; c = c->nextSibling) {
        EXPECT_GT(c->depth, last);
        last = c->depth;
    }
    world->display.focused = nullptr;
}

// A script-touched sprite keeps the matrix script gave it through a rewind.
TEST_F(TimelineTest, RewindKeepsScriptTouchedMatrix) {
    load(movie(R"({"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
                  {"type": "place", "depth": 2, "id": 3, "matrix": {"tx": 10}},)" +
               kFrame + "," + kFrame));
    root().seekFrame(1, false);
    SObject* sprite = world->childAt(2);
    ASSERT_NE(sprite, nullptr);
    sprite->flags |= player::kScriptTouched;
    sprite->matrix.tx = 500;
    root().gotoFrame(0);
    EXPECT_EQ(world->childAt(2), sprite);
    EXPECT_EQ(sprite->matrix.tx, 500);
}

// A kept node takes the surface state the replay gave its place.
TEST_F(TimelineTest, RewindCopiesSurfaceState) {
    load(movie(R"({"type": "sprite", "id": 3, "tags": [{"type": "showFrame"}]},
                  {"type": "place", "form": 3, "depth": 2, "id": 3, "cacheAsBitmap": 1},)" +
               kFrame + "," +
               R"({"type": "place", "form": 3, "depth": 2, "move": true, "cacheAsBitmap": 0},)" + kFrame));
    root().seekFrame(1, false);
    SObject* sprite = world->childAt(2);
    ASSERT_TRUE(sprite && sprite->auxRead() && sprite->auxRead()->surfaceState);
    EXPECT_FALSE(sprite->auxRead()->surfaceState->features & player::RenderStateRecord::kCacheAsBitmap);
    root().gotoFrame(0);
    ASSERT_EQ(world->childAt(2), sprite);
    EXPECT_TRUE(sprite->auxRead()->surfaceState->features & player::RenderStateRecord::kCacheAsBitmap);
}

// A sprite runs its own frames on its own timeline.
TEST_F(TimelineTest, SpriteTimelineAdvances) {
    load(movie(kShape1 + R"({"type": "sprite", "id": 3, "tags": [
                  {"type": "place", "depth": 1, "id": 1}, {"type": "showFrame"},
                  {"type": "place", "depth": 1, "move": true, "matrix": {"tx": 40}}, {"type": "showFrame"}]},
                  {"type": "place", "depth": 2, "id": 3},)" +
               kFrame + "," + kFrame));
    root().seekFrame(0, false);
    SObject* sprite = world->childAt(2);
    ASSERT_NE(sprite, nullptr);
    auto* line = dynamic_cast<ScriptThread*>(sprite->timeline);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->currentFrame, 0);
    ASSERT_NE(world->childAt(1, sprite), nullptr);
    world->advance();
    EXPECT_EQ(line->currentFrame, 1);
    EXPECT_EQ(world->childAt(1, sprite)->matrix.tx, 40);
}

} // namespace
