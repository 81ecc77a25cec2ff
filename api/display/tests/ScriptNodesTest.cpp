// The nodes behind display objects script constructs, over a player whose
// placed sprites get timelines: the file's shared empty sprite, a symbol's
// first frame for sprites and movie clips, and the private copy of a
// movie-root character.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/display/MovieClipObject.h"
#include "api/display/SpriteObject.h"
#include "api/system/tests/SystemTestSupport.h"
#include "player/content/ScriptThread.h"
#include "player/core/headless/HeadlessPlayer.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player::testing {
namespace {

using qvmplus::Atom;

// Clears the links to timeline of node and its descendants.
void unlinkTimeline(SObject* node, const ScriptThread* timeline) {
    if (!node) return;
    if (node->timeline == timeline) node->setTimeline(nullptr);
    for (SObject* child = node->firstChild; child; child = child->nextSibling)
        unlinkTimeline(child, timeline);
}

// A headless player that gives placed sprites their timelines; they go
// with it, their nodes forgetting them first.
class TimelinePlayer : public HeadlessPlayer {
public:
    TimelinePlayer(CTGlobals* globals, HXgc::GC* gc)
        : HeadlessPlayer(globals, gc), sprites_(&contentHost()) {}
    ~TimelinePlayer() override { releaseTimelines(); }
    void shutdown() override {
        releaseTimelines();
        HeadlessPlayer::shutdown();
    }
    TimelineFactory* timelineFactory() const override { return &sprites_; }
    void deleteTimeline(DisplayTimeline* timeline) override {
        HeadlessPlayer::deleteTimeline(timeline);
        sprites_.release(timeline);
    }

private:
    void releaseTimelines() {
        while (!sprites_.timelines().empty()) {
            ScriptThread* thread = sprites_.timelines().back().get();
            unlinkTimeline(thread->node(), thread);
            sprites_.release(thread);
        }
    }
    mutable ScriptThreadFactory sprites_;

public:
    void showErrorReport(const char* report) override {
        reports.emplace_back(report);
        HeadlessPlayer::showErrorReport(report);
    }
    std::vector<std::string> reports;
};

// Three frames of nothing: three show-frame tags and the end tag.
const uint8_t kThreeFrames[] = {0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00};

class ScriptNodesTest : public SystemApiTest {
protected:
    void SetUp() override {
        SystemApiTest::SetUp();
        platform = std::make_unique<HeadlessPlatform>(new TimelinePlayer(globals.get(), gc));
        makeCore();
    }
    // An object of the player class made under file's code context.
    template <class T>
    T* make(ScriptPlayer* f, const char* className) {
        PlayerToplevel* toplevel = toplevelFor(f);
        RunningContent running(core, toplevel->codeContext());
        qvmplus::ClassClosure* cls = core->playerClass(toplevel, className);
        Atom argv[1] = {cls->atom()};
        return dynamic_cast<T*>(core->atomToScriptObject(cls->construct(0, argv)));
    }
    SObject* nodeFor(ScriptPlayer* f, qvmplus::ScriptObject* object, CharacterRecord* character) {
        RunningContent running(core, toplevelFor(f)->codeContext());
        return core->createNodeForDisplayObject(object, character, nullptr, nullptr);
    }
    static ScriptThread* ownTimeline(SObject* node) {
        auto* line = dynamic_cast<ScriptThread*>(node->timeline);
        return line && line->rootNode() == node ? line : nullptr;
    }
};

TEST_F(ScriptNodesTest, ScriptMadeSpritesOfAFileShareItsEmptySprite) {
    inCore([&] {
        ScriptPlayer* one = file("http://one.example/a.qvf");
        ScriptPlayer* two = file("http://two.example/b.qvf");
        auto* first = make<qvmplus::SpriteObject>(one, "vantel.display:Sprite");
        auto* second = make<qvmplus::SpriteObject>(one, "vantel.display:Sprite");
        auto* other = make<qvmplus::SpriteObject>(two, "vantel.display:Sprite");
        ASSERT_TRUE(first && second && other);

        CharacterRecord* shared = one->findCharacter(PlayerQvmCore::kScriptSpriteCharacter);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->kind, kSpriteChar);
        EXPECT_EQ(shared->frameCount, 1);
        EXPECT_EQ(first->node()->character, shared);
        EXPECT_EQ(second->node()->character, shared);
        EXPECT_NE(first->node(), second->node());
        // Shared, so no node owns (and frees) it.
        EXPECT_FALSE(first->node()->flags & kPrivateCharacter);
        // Another file makes its own.
        CharacterRecord* theirs = two->findCharacter(PlayerQvmCore::kScriptSpriteCharacter);
        ASSERT_NE(theirs, nullptr);
        EXPECT_NE(theirs, shared);
        EXPECT_EQ(other->node()->character, theirs);

        ScriptThread* line = ownTimeline(first->node());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->currentFrame, 0);
        EXPECT_FALSE(line->flags & ScriptThread::kPlaying);
        EXPECT_FALSE(player()->quitting().contentError());
    });
}

TEST_F(ScriptNodesTest, OnAMultiFrameSymbolASpriteStaysOnItsFirstFrameWhileAMovieClipPlays) {
    inCore([&] {
        ScriptPlayer* f = file("http://one.example/symbols.qvf");
        f->setContentVersion(10);
        CharacterRecord* symbol = f->newCharacter(40);
        ASSERT_NE(symbol, nullptr);
        symbol->kind = kSpriteChar;
        symbol->data = kThreeFrames;
        symbol->tagStreamLength = int32_t(sizeof kThreeFrames);
        symbol->frameCount = 3;

        auto* sprite = make<qvmplus::SpriteObject>(f, "vantel.display:Sprite");
        ASSERT_NE(sprite, nullptr);
        SObject* still = nodeFor(f, sprite, symbol);
        // A clip of a class linked to the symbol is made on the symbol.
        ASSERT_TRUE(core->bindSymbolClass(f, symbol, "vantel.display.MovieClip"));
        auto* clip = make<qvmplus::MovieClipObject>(f, "vantel.display:MovieClip");
        ASSERT_NE(clip, nullptr);
        SObject* playing = clip->node();
        ASSERT_TRUE(still && playing);
        EXPECT_EQ(playing->character, symbol);
        EXPECT_EQ(still->character, symbol);
        EXPECT_EQ(still->getScriptObject(), sprite);
        ScriptThread* stillLine = ownTimeline(still);
        ScriptThread* playingLine = ownTimeline(playing);
        ASSERT_TRUE(stillLine && playingLine);
        for (ScriptThread* line : {stillLine, playingLine}) {
            EXPECT_EQ(line->currentFrame, 0);
            EXPECT_EQ(line->frameCount, 3);
            // The next advance is skipped: the object is seen on frame 0 first.
            EXPECT_TRUE(line->flags & ScriptThread::kSkipNextAdvance);
        }
        EXPECT_FALSE(stillLine->flags & ScriptThread::kPlaying);
        EXPECT_TRUE(playingLine->flags & ScriptThread::kPlaying);
        for (int i = 0; i < 3; i++) {
            stillLine->advanceFrame(1);
            playingLine->advanceFrame(1);
        }
        EXPECT_EQ(stillLine->currentFrame, 0);
        EXPECT_EQ(playingLine->currentFrame, 2);
        EXPECT_FALSE(player()->quitting().contentError());
    });
}

TEST_F(ScriptNodesTest, AMovieRootCharacterIsShownThroughAPrivateCopyTheNodeOwns) {
    inCore([&] {
        ScriptPlayer* f = file("http://one.example/root.qvf");
        CharacterRecord* root = f->newCharacter(41);
        ASSERT_NE(root, nullptr);
        root->kind = kMovieRootChar;
        root->frameCount = 4;
        root->flags |= CharacterRecord::kBoundToClass;
        root->shapeBounds = SRECT{0, 200, 0, 100};

        auto* sprite = make<qvmplus::SpriteObject>(f, "vantel.display:Sprite");
        ASSERT_NE(sprite, nullptr);
        SObject* node = nodeFor(f, sprite, root);
        ASSERT_NE(node, nullptr);
        CharacterRecord* copy = node->character;
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, root);
        EXPECT_EQ(copy->id, 41);
        EXPECT_EQ(copy->kind, kMovieRootChar);
        EXPECT_EQ(copy->owner, f);
        EXPECT_EQ(copy->frameCount, 4);
        EXPECT_TRUE(copy->shapeBounds == root->shapeBounds);
        EXPECT_TRUE(copy->flags & CharacterRecord::kPrivateRecord);
        EXPECT_FALSE(copy->flags & CharacterRecord::kBoundToClass);
        EXPECT_TRUE(node->flags & kPrivateCharacter);
        EXPECT_EQ(f->findCharacter(41), root);
        // The copy changes alone.
        copy->frameCount = 9;
        copy->shapeBounds.setEmpty();
        EXPECT_EQ(root->frameCount, 4);
        EXPECT_FALSE(root->shapeBounds.isEmpty());
        EXPECT_TRUE(root->flags & CharacterRecord::kBoundToClass);
        // The sprite timelines make none for a movie root: the content is
        // marked broken, the node still returned.
        EXPECT_EQ(ownTimeline(node), nullptr);
        EXPECT_TRUE(player()->quitting().contentError());
        // The fixture drops its files before the player's last collection
        // frees the node; the copy must not reach the file then.
        copy->content = nullptr;
    });
}

TEST_F(ScriptNodesTest, PlacementMetadataReadsAsOneObjectThatScriptSeesAsMetaData) {
    auto* runner = static_cast<TimelinePlayer*>(player());
    inCore([&] {
        ScriptPlayer* f = file("http://one.example/meta.qvf");
        auto* sprite = make<qvmplus::SpriteObject>(f, "vantel.display:Sprite");
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->get_metaData(), qvmplus::nullObjectAtom);

        // {a: 1} in QMF3: an anonymous dynamic object with one member.
        const uint8_t object[] = {0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01};
        auto* decoded = static_cast<qvmplus::ScriptObject*>(
            player()->contentHost().decodePlacementMetadata(f, object, 8));
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(core->atomToInt32(decoded->toplevel()->getPublicProperty(decoded->atom(), str("a"))), 1);
        // What a placement stores on its node is the object's metaData.
        ASSERT_TRUE(sprite->node()->setMetadata(decoded));
        EXPECT_EQ(sprite->get_metaData(), decoded->atom());

        // A value that is no object, and bytes that do not read, give none;
        // the failed read is reported as uncaught.
        const uint8_t number[] = {0x04, 0x05};
        const uint8_t cut[] = {0x0A, 0x0B, 0x01, 0x03};
        EXPECT_EQ(player()->contentHost().decodePlacementMetadata(f, number, 2), nullptr);
        EXPECT_TRUE(runner->reports.empty());
        EXPECT_EQ(player()->contentHost().decodePlacementMetadata(f, cut, 4), nullptr);
        ASSERT_EQ(runner->reports.size(), 1u);
        EXPECT_NE(runner->reports[0].find("Error"), std::string::npos) << runner->reports[0];

        // Script sets and clears it; a primitive is refused, the old one kept.
        RunningContent running(core, toplevelFor(f)->codeContext());
        EXPECT_EQ(errorOf([&] { sprite->set_metaData(core->intToAtom(3)); }), 2004);
        EXPECT_EQ(sprite->get_metaData(), decoded->atom());
        sprite->set_metaData(qvmplus::nullObjectAtom);
        EXPECT_EQ(sprite->get_metaData(), qvmplus::nullObjectAtom);
    });
}

TEST_F(ScriptNodesTest, AVideoRecordsCopyHasBlocksOfItsOwn) {
    CharacterRecord video;
    video.kind = kVideoChar;
    video.videoFrames = 2;
    video.videoBlocks[0] = new uint8_t[2 * sizeof(const uint8_t*)]();
    video.videoBlocks[1] = new uint8_t[2 * sizeof(int32_t)]();
    video.videoFrameLengths()[1] = 77;
    video.meshes[0] = &video;
    CharacterRecord copy;
    ASSERT_TRUE(copy.copyFrom(video));
    EXPECT_NE(copy.videoBlocks[0], video.videoBlocks[0]);
    EXPECT_NE(copy.videoBlocks[1], video.videoBlocks[1]);
    EXPECT_EQ(copy.videoFrameLengths()[1], 77);
    EXPECT_EQ(copy.meshes[0], nullptr);
    copy.releaseContent();
    video.meshes[0] = nullptr;
    video.releaseContent();
}

} // namespace
} // namespace player::testing
