#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "player/display/ActionList.h"
#include "player/display/DisplayList.h"
#include "player/display/FilterList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/tests/DisplayTestSupport.h"

namespace player {
namespace {

class PlacementTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        host->factory = &factory;
        list = newList();
        stage = list->root();
    }
    // A character of kind from a file of version (QL3 when asked).
    CharacterRecord* character(int32_t kind, int32_t version, bool ql3 = false) {
        FakeContent& content = contents.emplace_back();
        content.version = version;
        content.ql3 = ql3;
        CharacterRecord& record = characters.emplace_back();
        record.kind = kind;
        record.content = &content;
        return &record;
    }
    SObject* place(int32_t depth, CharacterRecord* c, SObject* parent = nullptr) {
        PlacementRecord record;
        record.depth = depth;
        record.character = c;
        return list->placeObject(parent ? parent : stage, record);
    }
    // A QL3 shape placed with object as its script object.
    SObject* placeScripted(int32_t depth, void* object) {
        PlacementRecord record;
        record.depth = depth;
        record.character = character(kShapeChar, 10, true);
        record.scriptObject = object;
        return list->placeObject(stage, record);
    }
    std::vector<int32_t> depthsOf(SObject* parent) const {
        std::vector<int32_t> depths;
        for (SObject* c = parent->firstChild; c; c = c->nextSibling) depths.push_back(c->depth);
        return depths;
    }
    std::string nameOf(const SObject* node) const {
        if (node->name == kUndefinedAtom) return "";
        return host->names[node->name >> 3];
    }

    FakeTimelineFactory factory;
    std::deque<FakeContent> contents;
    std::deque<CharacterRecord> characters;
    DisplayList* list = nullptr;
    SObject* stage = nullptr;
};

TEST_F(PlacementTest, OccupiedDepthRefusedFromVersionSixElsePlacedInFront) {
    SObject* modern = place(5, character(kShapeChar, 6));
    ASSERT_NE(modern, nullptr);
    EXPECT_EQ(place(5, character(kShapeChar, 6)), nullptr);
    EXPECT_EQ(depthsOf(stage), std::vector<int32_t>{5});

    SObject* old = place(7, character(kShapeChar, 5));
    SObject* front = place(7, character(kShapeChar, 6));
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(modern->nextSibling, front);
    EXPECT_EQ(front->nextSibling, old);
    EXPECT_TRUE(stage->flags & kChildArrayStale);
}

TEST_F(PlacementTest, OutOfOrderListAndMissingCharacterAreRefused) {
    SObject* a = place(3, character(kShapeChar, 5));
    SObject* b = place(4, character(kShapeChar, 5));
    b->depth = 2; // the list is now out of depth order
    EXPECT_EQ(place(9, character(kShapeChar, 5)), nullptr);
    EXPECT_EQ(a->nextSibling, b);
    EXPECT_FALSE(host->error);

    EXPECT_EQ(place(1, nullptr), nullptr);
    EXPECT_TRUE(host->error);
}

TEST_F(PlacementTest, PlacementBeforeRememberedFirstChildKeepsEveryChild) {
    SObject* first = place(1, character(kShapeChar, 8));
    SObject* cached = place(3, character(kShapeChar, 8));
    place(4, character(kShapeChar, 8));
    stage->setFirstChildCache(cached);
    SObject* added = place(2, character(kShapeChar, 8));
    EXPECT_EQ(first->nextSibling, added);
    EXPECT_EQ(added->nextSibling, cached);
    EXPECT_EQ(depthsOf(stage), (std::vector<int32_t>{1, 2, 3, 4}));
    stage->setFirstChildCache(first);
    place(0, character(kShapeChar, 8));
    EXPECT_EQ(depthsOf(stage), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(PlacementTest, NodeFieldsFromTheRecord) {
    // A private character belongs to its node, which deletes it.
    auto* c = new CharacterRecord();
    c->flags = 0x1;
    PlacementRecord record;
    record.depth = 4;
    record.character = c;
    record.ratio = 9;
    record.flags = PlacementRecord::kHasClipDepth | PlacementRecord::kMadeByScript;
    record.clipDepth = 12;
    record.scriptTouched = 1;
    record.matrix = MATRIX::fixed(0x20000, 0, 0, 0x10000, 40, 60);
    record.colorTransform.aMul = 128;
    SObject* n = list->placeObject(stage, record);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parent, stage);
    EXPECT_EQ(n->kind, kShapeChar);
    EXPECT_EQ(n->matrix.tx, 40);
    EXPECT_EQ(n->auxRead()->ratio, 9);
    EXPECT_EQ(n->auxRead()->clipDepth, 12);
    EXPECT_EQ(n->auxRead()->colorTransform.aMul, 128);
    EXPECT_EQ(n->flags & (kPlacedByScript | kScriptTouched | kNodeVisible | kPrivateCharacter),
              kPlacedByScript | kScriptTouched | kNodeVisible | kPrivateCharacter);
    EXPECT_FALSE(n->flags & kNoParent);
    EXPECT_EQ(n->renderState, list->stageRecord);
    EXPECT_EQ(n->displayList(), list);
    EXPECT_EQ(n->xScale, 100.0);
    EXPECT_EQ(n->focusRect(), -1);
    EXPECT_TRUE(list->needsCalc);
    // A legacy shape constructs nothing.
    EXPECT_TRUE(host->constructed.empty());
    // The private character goes with the node.
    n->destroy();
}

TEST_F(PlacementTest, ANodeTakesItsCharactersScaleNineGrid) {
    // The grid tag's rectangle (5-bit size 12: 100, 900, 200, 700), then
    // one cut short.
    const uint8_t grid[] = {0x60, 0x32, 0x1C, 0x20, 0x64, 0x15, 0xE0};
    CharacterRecord* c = character(kSpriteChar, 10);
    c->scale9Data = grid;
    c->scale9Length = int32_t(sizeof grid);
    SObject* n = place(1, c);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->auxRead(), nullptr);
    EXPECT_EQ(n->auxRead()->scale9Grid, (SRECT{100, 900, 200, 700}));
    CharacterRecord* cut = character(kSpriteChar, 10);
    cut->scale9Data = grid;
    cut->scale9Length = 3;
    SObject* plain = place(2, cut);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->hasScale9Grid());
    EXPECT_FALSE(place(3, character(kSpriteChar, 10))->hasScale9Grid());
}

TEST_F(PlacementTest, InstanceNamesByKindAndVersion) {
    struct Case {
        const char* what;
        int32_t kind, version;
        bool ql3;
        bool named;
    };
    const Case cases[] = {
        {"sprite of version 6", kSpriteChar, 6, false, true},
        {"legacy shape", kShapeChar, 8, false, false},
        {"QL3 shape", kShapeChar, 10, true, true},
        {"button", kButtonChar, 4, false, true},
        {"edit text of version 5", kEditTextChar, 5, false, false},
        {"edit text of version 6", kEditTextChar, 6, false, true},
    };
    int32_t depth = 1;
    int32_t counter = 0;
    for (const Case& c : cases) {
        SObject* n = place(depth++, character(c.kind, c.version, c.ql3));
        ASSERT_NE(n, nullptr) << c.what;
        if (c.named) {
            EXPECT_EQ(nameOf(n), "instance" + std::to_string(++counter)) << c.what;
            EXPECT_TRUE(n->flags & kGeneratedName) << c.what;
        } else {
            EXPECT_EQ(n->name, kUndefinedAtom) << c.what;
        }
    }
    // A given name is kept and no instance number is used.
    PlacementRecord named;
    named.depth = 40;
    named.character = character(kSpriteChar, 6);
    named.name = 0x56;
    SObject* n = list->placeObject(stage, named);
    EXPECT_EQ(n->name, 0x56u);
    EXPECT_FALSE(n->flags & kGeneratedName);
    EXPECT_EQ(host->nextInstanceNumber(), counter + 1);
}

TEST_F(PlacementTest, TimelinesOfPlacedClips) {
    SObject* sprite = place(3, character(kSpriteChar, 9));
    ASSERT_EQ(factory.made.size(), 1u);
    FakeTimeline& line = *factory.made[0];
    EXPECT_EQ(sprite->timeline, &line);
    EXPECT_EQ(line.root, sprite);
    EXPECT_EQ(line.depth(), 3);
    EXPECT_EQ(line.bound, list);
    EXPECT_EQ(line.seeks, 1);
    EXPECT_EQ(host->constructed, std::vector<SObject*>{sprite});

    // Its shapes share it; a legacy button of version 5 makes none.
    SObject* shape = place(1, character(kShapeChar, 9), sprite);
    EXPECT_EQ(shape->timeline, &line);
    place(2, character(kButtonChar, 5), sprite);
    EXPECT_EQ(factory.made.size(), 1u);

    // A sprite whose character caches a surface gets its own record.
    CharacterRecord* cached = character(kSpriteChar, 9);
    cached->flags = 0x2;
    SObject* withSurface = place(4, cached);
    ASSERT_NE(withSurface->auxRead()->surfaceState, nullptr);
    EXPECT_TRUE(host->surfacesPresent);

    // A movie root whose first frame fails is not returned.
    SObject* good = place(5, character(kMovieRootChar, 9));
    EXPECT_NE(good, nullptr);
    EXPECT_TRUE(good->flags & kMovieRoot);
    struct FailingFactory : FakeTimelineFactory {
        DisplayTimeline* createTimeline(SObject* node, const PlacementRecord& record,
                                        DisplayTimeline* link) override {
            auto* line = static_cast<FakeTimeline*>(FakeTimelineFactory::createTimeline(node, record, link));
            line->seekSucceeds = false;
            return line;
        }
    } failing;
    host->factory = &failing;
    EXPECT_EQ(place(6, character(kMovieRootChar, 9)), nullptr);
    // The failing factory's timelines go first: their nodes go now.
    stage->destroyChildren();
    host->factory = &factory;
}

TEST_F(PlacementTest, SearchLinkSkipsFilesLoadedIntoLoaders) {
    // stage > outer (its file the root movie) > inner (its file loaded into
    // a loader) > the new sprite, whose file was loaded into a loader too.
    FakeTimeline rootFile, loadedFile, outerLine, innerLine;
    loadedFile.intoLoader = true;
    outerLine.owner = &rootFile;
    innerLine.owner = &loadedFile;
    SObject* outer = place(1, character(kShapeChar, 9));
    SObject* inner = place(1, character(kShapeChar, 9), outer);
    outer->setTimeline(&outerLine);
    inner->setTimeline(&innerLine);
    struct Case {
        const char* what;
        int32_t version;
        bool intoLoader;
        DisplayTimeline* expected;
    };
    const Case cases[] = {
        {"loaded file of version 9", 9, true, &rootFile},
        {"file not loaded into a loader", 9, false, nullptr},
        {"loaded file of version 5", 5, true, nullptr},
    };
    int32_t depth = 1;
    for (const Case& c : cases) {
        CharacterRecord* sprite = character(kSpriteChar, c.version);
        contents.back().intoLoader = c.intoLoader;
        factory.searchLinks.clear();
        place(depth++, sprite, inner);
        ASSERT_EQ(factory.searchLinks.size(), 1u) << c.what;
        EXPECT_EQ(factory.searchLinks[0], c.expected) << c.what;
    }
    // A timeline without an owning file on the way gives none.
    outerLine.owner = nullptr;
    loadedFile.intoLoader = true;
    factory.searchLinks.clear();
    CharacterRecord* sprite = character(kSpriteChar, 9);
    contents.back().intoLoader = true;
    place(depth, sprite, inner);
    EXPECT_EQ(factory.searchLinks.at(0), nullptr);
    stage->destroyChildren();
}

TEST_F(PlacementTest, SurfaceFeaturesAndVisibilityByRootVersion) {
    for (int32_t rootVersion : {10, 11}) {
        host->rootVersion = rootVersion;
        PlacementRecord record;
        record.depth = rootVersion;
        record.character = character(kShapeChar, 10);
        record.flags = PlacementRecord::kHasCacheAsBitmap | PlacementRecord::kHasBackground |
                       PlacementRecord::kHasVisible;
        record.cacheAsBitmap = 1;
        record.backgroundColor = 0x80123456;
        record.visible = 0;
        host->properties.clear();
        SObject* n = list->placeObject(stage, record);
        const RenderStateRecord* own = n->auxRead()->surfaceState;
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(n->usesOwnSurface());
        if (rootVersion == 11) {
            EXPECT_EQ(own->features, 0x6u);
            EXPECT_EQ(own->backgroundColor, 0xFF123456u);
            ASSERT_EQ(host->properties.size(), 1u);
            EXPECT_EQ(host->properties[0].index, 7);
            EXPECT_EQ(host->properties[0].value, 0.0);
            EXPECT_TRUE(n->flags & kVisibilityPlaced);
        } else {
            EXPECT_EQ(own->features, 0x2u);
            EXPECT_TRUE(host->properties.empty());
        }
    }
}

// A filter with one setting.
struct PlacedFilter : FilterRecord {
    explicit PlacedFilter(int32_t v) : value(v) {}
    int32_t kind() const override { return kBlur; }
    FilterRecord* clone() const override { return new PlacedFilter(value); }
    bool equals(const FilterRecord& other) const override {
        return static_cast<const PlacedFilter&>(other).value == value;
    }
    int32_t value;
};

TEST_F(PlacementTest, FiltersAreCopiedComparedAndRemoved) {
    FilterList blur, other;
    blur.append(new PlacedFilter(4));
    other.append(new PlacedFilter(9));
    PlacementRecord record;
    record.depth = 1;
    record.character = character(kShapeChar, 10);
    record.flags = PlacementRecord::kHasFilters;
    record.filters = &blur;
    host->rootVersion = 10;
    SObject* n = list->placeObject(stage, record);
    RenderStateRecord* own = n->auxRead()->surfaceState;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->features, RenderStateRecord::kFilters);
    EXPECT_TRUE(FilterList::equals(own->filterList, blur));
    EXPECT_NE(own->filterList.head, blur.head);
    EXPECT_TRUE(own->surfaceFlags & RenderStateRecord::kFiltersChanged);
    EXPECT_TRUE(n->usesOwnSurface());

    // A move with the same filters changes nothing; other ones are copied;
    // none removes them.
    own->surfaceFlags = 0;
    EXPECT_EQ(list->moveObject(stage, record), n);
    EXPECT_EQ(own->surfaceFlags, 0u);
    record.filters = &other;
    list->moveObject(stage, record);
    EXPECT_TRUE(FilterList::equals(own->filterList, other));
    EXPECT_TRUE(own->surfaceFlags & RenderStateRecord::kFiltersChanged);
    own->surfaceFlags = 0;
    record.filters = nullptr;
    list->moveObject(stage, record);
    EXPECT_EQ(own->filterList.count, 0);
    EXPECT_TRUE(own->surfaceFlags & RenderStateRecord::kFiltersChanged);
}

TEST_F(PlacementTest, MovesApplyToTheNodeAtTheDepth) {
    SObject* sprite = place(2, character(kSpriteChar, 8));
    CharacterRecord* spriteCharacter = sprite->character;
    PlacementRecord move;
    move.depth = 2;
    move.flags = PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix | PlacementRecord::kHasRatio;
    move.character = character(kShapeChar, 8);
    move.matrix = MATRIX::fixed(0x10000, 0, 0, 0x10000, 100, 200);
    move.ratio = 3;
    EXPECT_EQ(list->moveObject(stage, move), sprite);
    EXPECT_EQ(sprite->character, spriteCharacter);
    EXPECT_EQ(sprite->matrix.tx, 100);
    EXPECT_EQ(sprite->auxRead()->ratio, 3);

    SObject* shape = place(3, character(kShapeChar, 8));
    move.depth = 3;
    move.character = character(kMorphShapeChar, 8);
    EXPECT_EQ(list->moveObject(stage, move), shape);
    EXPECT_EQ(shape->kind, kMorphShapeChar);

    // Nothing at the depth, and nodes that script touched, are left alone.
    move.depth = 9;
    EXPECT_EQ(list->moveObject(stage, move), nullptr);
    move.depth = 3;
    move.matrix.tx = 555;
    shape->flags |= kScriptTouched;
    EXPECT_EQ(list->moveObject(stage, move), nullptr);
    EXPECT_EQ(shape->matrix.tx, 100);
    stage->destroyChildren();
}

TEST_F(PlacementTest, RemovalOfLegacyAndQl3Nodes) {
    SObject* legacy = place(1, character(kShapeChar, 8));
    list->needsCalc = 0;
    EXPECT_EQ(list->removeAtDepth(stage, 1, nullptr), legacy);
    EXPECT_EQ(stage->firstChild, nullptr);
    EXPECT_TRUE(list->needsCalc);
    EXPECT_EQ(list->removeAtDepth(stage, 1, nullptr), nullptr);

    Held held(gc, 1);
    held.slots[0] = newObject();
    SObject* scripted = placeScripted(2, held.slots[0]);
    host->rootVersion = 10;
    // Script still holds the object: the node stays, out of the list.
    host->references = 3;
    EXPECT_EQ(list->removeAtDepth(stage, 2, nullptr), nullptr);
    EXPECT_EQ(stage->firstChild, nullptr);
    EXPECT_EQ(host->events, std::vector<std::string>{"removed"});
    EXPECT_EQ(host->detached, (std::vector<void*>{held.slots[0], held.slots[0]}));
    EXPECT_EQ(scripted->parent, nullptr);
    EXPECT_TRUE(scripted->flags & kNoParent);
    EXPECT_FALSE(scripted->flags & kNodeBusy);
    EXPECT_TRUE(host->clearedFromFrames.empty());

    // With only the list's references it is destroyed.
    host->references = 1;
    SObject* released = placeScripted(3, held.slots[0]);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(list->removeAtDepth(stage, 3, nullptr), released);
    EXPECT_EQ(host->clearedFromFrames, std::vector<SObject*>{released});
    EXPECT_EQ(released->getScriptObject(), nullptr);
    scripted->destroy();
}

// Every timeline is live from its making to its end, however many there are
// and in whatever order they go.
TEST_F(PlacementTest, TimelinesAreLiveUntilTheyGoInAnyOrder) {
    std::vector<std::unique_ptr<FakeTimeline>> lines;
    for (int i = 0; i < 3000; ++i) lines.push_back(std::make_unique<FakeTimeline>());
    std::vector<const DisplayTimeline*> gone;
    for (const int step : {3, 2, 1}) {
        for (size_t i = 0; i < lines.size(); i += size_t(step)) {
            if (!lines[i]) continue;
            gone.push_back(lines[i].get());
            lines[i].reset();
        }
        for (const auto& line : lines)
            if (line) EXPECT_TRUE(DisplayTimeline::isLive(line.get())) << "step " << step;
        for (const DisplayTimeline* line : gone)
            EXPECT_FALSE(DisplayTimeline::isLive(line)) << "step " << step;
    }
    EXPECT_FALSE(DisplayTimeline::isLive(nullptr));
}

// A removed node that script still holds may outlive the timeline that
// placed it (its parent's, which only walks its own tree when it goes):
// when the node is finally destroyed it does not read the freed timeline.
TEST_F(PlacementTest, AKeptNodeOutlivingItsTimelineDoesNotReadIt) {
    Held held(gc, 1);
    held.slots[0] = newObject();
    SObject* kept = placeScripted(2, held.slots[0]);
    ASSERT_NE(kept, nullptr);
    alignas(FakeTimeline) unsigned char storage[sizeof(FakeTimeline)];
    auto* line = new (storage) FakeTimeline();
    line->qvm = true;
    kept->setTimeline(line);
    host->references = 3;
    EXPECT_EQ(list->removeAtDepth(stage, 2, nullptr), nullptr);
    EXPECT_EQ(kept->parent, nullptr);
    EXPECT_TRUE(DisplayTimeline::isLive(line));

    // The timeline goes; what its memory holds then is anyone's.
    line->~FakeTimeline();
    std::memset(storage, 0, sizeof(storage));
    EXPECT_FALSE(DisplayTimeline::isLive(line));
    kept->destroy();
    EXPECT_EQ(kept->timeline, nullptr);
    EXPECT_TRUE(host->deleted.empty());
    EXPECT_TRUE(host->purged.empty());
}

TEST_F(PlacementTest, RemovalByTimelineFindsItsNode) {
    SObject* a = place(4, character(kSpriteChar, 8));
    SObject* b = place(5, character(kSpriteChar, 8));
    // The timeline names the node; the depth must still match it.
    EXPECT_EQ(list->removeAtDepth(stage, 4, b->timeline), nullptr);
    EXPECT_EQ(list->removeAtDepth(stage, 5, b->timeline), b);
    EXPECT_EQ(stage->firstChild, a);
    stage->destroyChildren();
}

TEST_F(PlacementTest, LegacyClipWithUnloadHandlerGoesAtTheNextActionStep) {
    ActionQueues queues(gc);
    list->actionList = queues.actionList;
    list->deferredActionList = queues.deferredActionList;
    SObject* before = place(1, character(kShapeChar, 8));
    SObject* clip = place(6, character(kSpriteChar, 8));
    SObject* inner = place(1, character(kShapeChar, 8), clip);
    auto* line = static_cast<FakeTimeline*>(clip->timeline);
    line->unloadHandler = true;
    static const uint8_t unloadCode[4] = {};
    static const uint8_t frameCode[4] = {};
    line->clipActions.push_back({unloadCode, 4});
    int context = 0;
    auto* security = reinterpret_cast<SecurityContext*>(&context);
    queues.actionList->queueAction(&*host, unloadCode, 0, line, 4, security);
    queues.actionList->queueAction(&*host, frameCode, 0, line, -1, security);

    EXPECT_EQ(list->removeAtDepth(stage, 6, nullptr), nullptr);
    EXPECT_EQ(clip->depth, -7);
    EXPECT_EQ(clip->parent, stage);
    EXPECT_EQ(stage->firstChild, clip);
    EXPECT_EQ(clip->nextSibling, before);
    EXPECT_TRUE(line->isUnloading());
    EXPECT_TRUE(host->unloadPending);
    EXPECT_EQ(line->unloadEvents, 1);
    // Its unload handler stays queued; its other actions are neutralised.
    EXPECT_EQ(queues.actionList->head->code, unloadCode);
    EXPECT_EQ(queues.actionList->head->next->code, nullptr);
    // A second removal while unloading keeps it too.
    SObject* link = clip;
    EXPECT_EQ(list->removeNode(&stage->firstChild), 0);
    EXPECT_EQ(stage->firstChild, link);

    queues.actionStep(host->actionsHook());
    list->destroyUnloadedClips();
    EXPECT_EQ(stage->firstChild, before);
    EXPECT_EQ(before->nextSibling, nullptr);
    EXPECT_EQ(clip->firstChild, nullptr);
    EXPECT_EQ(inner->parent, nullptr);
    EXPECT_TRUE(list->clipsWaitingForUnload().empty());
    stage->destroyChildren();
}

TEST_F(PlacementTest, ClipWithoutHandlerIsDestroyedAtOnce) {
    SObject* clip = place(6, character(kSpriteChar, 8));
    SObject* inner = place(1, character(kSpriteChar, 8), clip);
    list->hitCache.node = inner;
    EXPECT_EQ(list->removeAtDepth(stage, 6, nullptr), clip);
    EXPECT_EQ(list->hitCache.node, nullptr);
    EXPECT_FALSE(host->unloadPending);
    EXPECT_EQ(stage->firstChild, nullptr);
    EXPECT_EQ(clip->firstChild, nullptr);
}

TEST_F(PlacementTest, UnloadNeedsEveryReferenceGoneAndNoKeepFlag) {
    SObject* parent = place(1, character(kSpriteChar, 10, true));
    SObject* child = place(1, character(kShapeChar, 10, true), parent);
    EXPECT_TRUE(parent->canUnloadNow());
    child->flags |= kKeepNode;
    EXPECT_FALSE(parent->canUnloadNow());
    child->flags &= ~uint32_t(kKeepNode);
    Held held(gc, 1);
    held.slots[0] = newObject();
    child->setScriptObject(held.slots[0]);
    for (int32_t references : {1, 2, 3, 0x102}) {
        host->references = references;
        EXPECT_EQ(parent->canUnloadNow(), (references & 0xFF) <= 2) << references;
    }
    stage->destroyChildren();
}

} // namespace
} // namespace player
