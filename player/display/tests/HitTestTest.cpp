// The hit-test walks and the entry over display lists painted into a CPU
// surface: topmost wins, shapes with holes, clip brackets and script masks,
// mouseEnabled and mouseChildren, legacy buttons and their hit-test
// records, the touch search and the preference for a small nearby target,
// the one-entry cache, and the shape test from a node at a stage point.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "player/display/HitWalkReplay.h"
#include "player/display/TouchTargetSearch.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/vector/GraphicsCommandList.h"

namespace player {
namespace {

// The dictionary of a content file: characters by id.
struct DictionaryContent : FakeContent {
    CharacterRecord* findCharacter(uint16_t id) override {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    std::map<uint16_t, CharacterRecord*> byId;
};

class HitTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ql3Content.ql3 = true;
        spriteCharacter.kind = kSpriteChar;
        spriteCharacter.content = &ql3Content;
        spriteCharacter.shapeBounds.setEmpty();
        spriteCharacter.edgeBounds.setEmpty();
    }
    // A script Sprite with its timeline and display object.
    SObject* sprite(int32_t depth, SObject* parent = nullptr, uint32_t flags = 3) {
        SObject* n = place(&spriteCharacter, depth, parent);
        FakeTimeline& line = timelines.emplace_back();
        line.qvm = true;
        n->timeline = &line;
        void* object = newObject();
        n->setScriptObject(object);
        host->interaction[object] = flags;
        return n;
    }
    void frame() { list->render(); }
    // The interactive walk's answer at a device point with a touch search
    // of the radius: the node hit, the nearest candidate, its interactive
    // owner and its distance.
    struct TouchAnswer {
        SObject *result, *node, *owner;
        int32_t distance;
        bool operator==(const TouchAnswer&) const = default;
    };
    TouchAnswer touchWalk(int32_t x, int32_t y, uint32_t radius) {
        TouchTargetSearch search;
        search.init({x, y}, radius, radius, list->stageRecord->surfaceRect);
        SObject* result = nullptr;
        list->root()->hitTestTree(result, list->rootState, nullptr, {x, y}, {x, y}, &search, 0, false);
        return TouchAnswer{result, search.node, search.owner, search.bestDistance};
    }
    SObject* hit(int32_t x, int32_t y, int32_t kind = 0) { return list->hitTest({x, y}, kind); }
    // A ring: the outer rectangle less the inner one (pixels, xmin, xmax,
    // ymin, ymax), one fill.
    CharacterRecord* ring(SRECT outer, SRECT inner) {
        ShapeBytes& s = bytes.emplace_back();
        s.u8(1).u8(0).rgba(0, 0, 0, 0xFF).u8(0);
        s.bits(1, 4).bits(0, 4);
        for (const SRECT& r : {outer, inner}) {
            const int32_t x0 = r.xmin * 20, x1 = r.xmax * 20, y0 = r.ymin * 20, y1 = r.ymax * 20;
            s.styleChange(0x01 | 0x02, x0, y0, 1, 0, 0, 1, 0);
            s.line(x1 - x0, 0).line(0, y1 - y0).line(x0 - x1, 0).line(0, y0 - y1);
        }
        s.end();
        CharacterRecord& c = characters.emplace_back();
        c.kind = kShapeChar;
        c.data = s.bytes.data();
        c.dataLength = s.size();
        c.definitionCode = 32;
        c.content = &content;
        c.shapeBounds = SRECT{outer.xmin * 20, outer.xmax * 20, outer.ymin * 20, outer.ymax * 20};
        c.edgeBounds = c.shapeBounds;
        return &c;
    }

    FakeContent ql3Content;
    CharacterRecord spriteCharacter;
    std::deque<FakeTimeline> timelines;
};

TEST_F(HitTest, TopmostSiblingAndShapesWithHoles) {
    SObject* a = sprite(1);
    SObject* aShape = place(rect(0, 0, 30, 30, 0xFF0000FF), 1, a);
    SObject* b = sprite(2);
    SObject* bShape = place(rect(20, 20, 50, 40, 0xFF00FF00), 1, b);
    SObject* c = sprite(3);
    place(ring({40, 60, 0, 20}, {45, 55, 5, 15}), 1, c);
    frame();
    EXPECT_EQ(hit(25, 25), b) << "the later sibling is drawn above";
    EXPECT_EQ(hit(5, 5), a);
    EXPECT_EQ(hit(42, 10), c) << "on the ring";
    EXPECT_EQ(hit(50, 10), nullptr) << "in the hole";
    EXPECT_EQ(hit(10, 45), nullptr) << "over nothing";
    EXPECT_EQ(list->hitTestExact({5, 5}), aShape) << "the exact walk answers the shape itself";
    EXPECT_EQ(list->hitTestExact({50, 10}), nullptr);

    // The script query for every object under a point, bottom first: the
    // shapes' own objects (the sprites have no content of their own).
    aShape->setScriptObject(newObject());
    bShape->setScriptObject(newObject());
    std::vector<void*> objects;
    SObject* result = nullptr;
    list->root()->hitTestSubtree(result, list->rootState, nullptr, {25, 25}, {25, 25}, nullptr, false, 0,
                                 &objects);
    EXPECT_EQ(objects, (std::vector<void*>{aShape->getScriptObject(), bShape->getScriptObject()}));
}

TEST_F(HitTest, MouseEnabledAndMouseChildren) {
    SObject* outer = sprite(1);
    SObject* inner = sprite(1, outer);
    place(rect(0, 0, 20, 20, 0xFF0000FF), 1, inner);
    frame();
    EXPECT_EQ(hit(5, 5), inner) << "the deepest interactive node";
    struct Case {
        uint32_t outerFlags, innerFlags;
        bool expectOuter, expectInner;
    } cases[] = {
        {DisplayHost::kMouseEnabled, 3, true, false},  // mouseChildren off: hit as a whole
        {DisplayHost::kMouseChildren, 3, false, true}, // mouseEnabled off: children still take it
        {0, 3, false, false},                          // neither
        {3, DisplayHost::kMouseChildren, true, false}, // the child declines, the parent takes it
    };
    for (const Case& c : cases) {
        host->interaction[outer->getScriptObject()] = c.outerFlags;
        host->interaction[inner->getScriptObject()] = c.innerFlags;
        list->clearHitCache();
        SObject* result = hit(5, 5);
        EXPECT_EQ(result == outer, c.expectOuter) << c.outerFlags << "/" << c.innerFlags;
        EXPECT_EQ(result == inner, c.expectInner) << c.outerFlags << "/" << c.innerFlags;
        if (!c.expectOuter && !c.expectInner) {
            EXPECT_EQ(result, nullptr);
        }
    }
}

TEST_F(HitTest, HitAreaStandsInForTheSprite) {
    SObject* s = sprite(1, nullptr, DisplayHost::kMouseEnabled);
    place(rect(0, 0, 10, 10, 0xFF0000FF), 1, s);
    SObject* area = sprite(2);
    place(rect(30, 30, 40, 40, 0xFF00FF00), 1, area);
    host->interaction[area->getScriptObject()] = 0;
    host->hitAreas[s->getScriptObject()] = area;
    frame();
    EXPECT_EQ(hit(35, 35), s) << "the hit area's shape counts";
    EXPECT_EQ(hit(5, 5), nullptr) << "the sprite's own shape does not";
}

TEST_F(HitTest, ClipBracketsAndScriptMasks) {
    SObject* s = sprite(1);
    clipMask(rect(0, 0, 20, 20, 0xFF000000), 1, 3, s);
    place(rect(0, 0, 40, 40, 0xFF0000FF), 2, s);
    SObject* t = sprite(2);
    place(rect(44, 0, 64, 20, 0xFF00FF00), 1, t);
    SObject* mask = place(rect(44, 0, 54, 20, 0xFF000000), 3);
    t->setMask(mask);
    frame();
    EXPECT_EQ(hit(10, 10), s) << "inside the bracket's mask";
    EXPECT_EQ(hit(30, 30), nullptr) << "inside the bracketed shape, outside its mask";
    EXPECT_EQ(hit(48, 10), t);
    EXPECT_EQ(hit(60, 10), nullptr) << "outside the script mask";
}

TEST_F(HitTest, LegacyButtonsAreHitThroughTheirHitTestRecords) {
    DictionaryContent dictionary;
    dictionary.byId[7] = rect(0, 0, 20, 20, 0xFF0000FF);
    // Code 7 records: state bits, id, depth, matrix; a zero byte ends them.
    auto button = [&](uint8_t bits, bool truncated) {
        ShapeBytes& s = bytes.emplace_back();
        s.u8(bits).u16(7).u16(1).matrix();
        if (!truncated)
            s.u8(0);
        else
            s.bytes.resize(3);
        CharacterRecord& c = characters.emplace_back();
        c.kind = kButtonChar;
        c.definitionCode = 7;
        c.data = s.bytes.data();
        c.dataLength = s.size();
        c.content = &dictionary;
        c.shapeBounds = SRECT{0, 400, 0, 400};
        c.edgeBounds = c.shapeBounds;
        return &c;
    };
    struct Case {
        uint8_t bits;
        bool truncated, hits;
    } cases[] = {{0x08, false, true}, {0x0F, false, true}, {0x07, false, false}, {0x08, true, false}};
    for (const Case& c : cases) {
        SObject* b = place(button(c.bits, c.truncated), 10);
        frame();
        list->clearHitCache();
        EXPECT_EQ(hit(5, 5) == b, c.hits) << int(c.bits) << (c.truncated ? " truncated" : "");
        EXPECT_EQ(hit(30, 30), nullptr);
        EXPECT_FALSE(host->error);
        list->removeAtDepth(list->root(), 10, nullptr);
    }
}

TEST_F(HitTest, TouchSearchFindsTheNearestShape) {
    SObject* s = sprite(1);
    SObject* shape = place(rect(10, 10, 14, 14, 0xFF0000FF), 1, s);
    frame();
    TouchTargetSearch search;
    search.reset();
    search.init({20, 12}, 40, 40, list->stageRecord->surfaceRect);
    SObject* result = nullptr;
    list->root()->hitTestTree(result, list->rootState, nullptr, {20, 12}, {20, 12}, &search, 0, false);
    EXPECT_EQ(result, nullptr) << "nothing lies under the finger";
    EXPECT_EQ(search.node, shape);
    EXPECT_EQ(search.owner, s) << "the interactive node it was found under";
    EXPECT_EQ(search.bestDistance, 6) << "to the corner (14, 10) or (14, 14)";

    TouchTargetSearch far;
    far.init({60, 44}, 40, 40, list->stageRecord->surfaceRect);
    list->root()->hitTestTree(result, list->rootState, nullptr, {60, 44}, {60, 44}, &far, 0, false);
    EXPECT_EQ(far.node, nullptr) << "beyond the radius";
}

TEST_F(HitTest, TapJustOffASmallButtonOnALargeBackground) {
    struct Case {
        int32_t rootVersion;
        bool buttonAbove;
        int32_t x, y;
        bool takesButton;
    } cases[] = {
        {10, true, 36, 22, true},
        {17, true, 36, 22, true},
        {17, false, 36, 22, false}, // drawn below the background
        {10, true, 50, 40, false},  // too far from the button
    };
    for (const Case& c : cases) {
        host->rootVersion = c.rootVersion;
        SObject* background = sprite(c.buttonAbove ? 1 : 2);
        place(rect(0, 0, 64, 48, 0xFFFFFF00), 1, background);
        SObject* button = sprite(c.buttonAbove ? 2 : 1);
        place(rect(30, 20, 34, 24, 0xFF0000FF), 1, button);
        frame();
        list->clearHitCache();
        EXPECT_EQ(hit(c.x, c.y), c.takesButton ? button : background) << c.rootVersion << " " << c.x;
        list->removeAtDepth(list->root(), 1, nullptr);
        list->removeAtDepth(list->root(), 2, nullptr);
    }
}

TEST_F(HitTest, OneEntryCacheAndTheStageClip) {
    SObject* s = sprite(1);
    SObject* shape = place(rect(0, 0, 20, 20, 0xFF0000FF), 1, s);
    frame();
    EXPECT_EQ(hit(5, 5), s);
    const int walked = host->guardEntries;
    EXPECT_GT(walked, 0);
    EXPECT_EQ(hit(5, 5), s);
    EXPECT_EQ(host->guardEntries, walked) << "answered from the cache";
    EXPECT_EQ(hit(5, 5, 1), s);
    EXPECT_GT(host->guardEntries, walked) << "another kind walks";

    // The tree changes: the next query walks again and sees the change.
    shape->matrix = MATRIX::floating(1, 0, 0, 1, 800, 0);
    shape->invalidate(kNodeChanged);
    frame();
    const int before = host->guardEntries;
    EXPECT_EQ(hit(5, 5), nullptr);
    EXPECT_GT(host->guardEntries, before);
    EXPECT_EQ(hit(45, 5), s);

    EXPECT_EQ(hit(-1, 5), nullptr) << "left of the stage";
    EXPECT_EQ(hit(kWidth + 1, 5), nullptr) << "right of the stage";
}

TEST_F(HitTest, SkippingFarSubtreesKeepsEveryAnswer) {
    // Overlapping sprites of rectangles, one nested, one with a stroke-free
    // ring, one scaled: the walk that skips subtrees by their bounds gives
    // what the full walk gives at every point, with the touch search.
    SObject* a = sprite(1);
    place(rect(2, 2, 12, 30, 0xFF0000FF), 1, a);
    place(rect(14, 4, 18, 8, 0xFF0000FF), 2, a);
    SObject* b = sprite(2);
    SObject* inner = sprite(1, b);
    place(ring({20, 44, 10, 34}, {26, 38, 16, 28}), 1, inner);
    SObject* c = sprite(3);
    c->matrix = MATRIX::floating(0.5f, 0, 0, 0.5f, 900, 200);
    place(rect(0, 0, 20, 40, 0xFF00FF00), 1, c);
    SObject* d = sprite(4);
    place(rect(56, 40, 58, 42, 0xFF00FF00), 1, d);
    frame();
    auto walk = [&](int32_t x, int32_t y) { return touchWalk(x, y, 40); };
    int differences = 0, hits = 0, near = 0;
    for (int32_t y = -1; y <= kHeight; y += 3)
        for (int32_t x = -1; x <= kWidth; x += 3) {
            const TouchAnswer skipping = walk(x, y);
            list->needsCalc = 1;
            const TouchAnswer full = walk(x, y);
            list->needsCalc = 0;
            differences += !(skipping == full);
            hits += skipping.result != nullptr;
            near += !skipping.result && skipping.node;
        }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(hits, 50);
    EXPECT_GT(near, 50) << "points the touch search alone answers";
}

TEST_F(HitTest, ReplayingTheChildrenOfASpriteKeepsEveryAnswer) {
    // Rows of script sprites that draw their own squares (the content the
    // replay serves), with the cases it must leave to the full walk: a
    // square that takes no pointer (its row's exact test still sees it),
    // a row whose children take no pointer, a hidden square, a square
    // inside a square, and a row of a shape child.
    std::deque<GraphicsCommandList> drawn;
    std::vector<SObject*> drawing;
    auto square = [&](SObject* parent, int32_t depth, int32_t x, int32_t y, int32_t size) {
        SObject* n = sprite(depth, parent);
        GraphicsCommandList& g = drawn.emplace_back();
        g.beginFill(n, 0x336699, 100, false);
        g.moveTo(n, x * 20, y * 20);
        g.lineTo(n, (x + size) * 20, y * 20);
        g.lineTo(n, (x + size) * 20, (y + size) * 20);
        g.lineTo(n, x * 20, (y + size) * 20);
        g.lineTo(n, x * 20, y * 20);
        g.endFill(n);
        EXPECT_TRUE(n->setGraphics(&g));
        n->invalidate(kNodeChanged);
        drawing.push_back(n);
        return n;
    };
    for (int32_t r = 0; r < 7; r++) {
        SObject* row = sprite(r + 1);
        if (r == 3) host->interaction[row->getScriptObject()] = DisplayHost::kMouseEnabled;
        for (int32_t c = 0; c < 10; c++) {
            SObject* s = square(row, c + 1, c * 6 + 1, r * 6 + 1, 4);
            if (r == 1 && c == 4) host->interaction[s->getScriptObject()] = DisplayHost::kMouseChildren;
            if (r == 2 && c == 6) s->flags &= ~uint32_t(kNodeVisible);
            if (r == 4 && c == 2) square(s, 1, c * 6 + 2, r * 6 + 2, 2);
        }
        if (r == 5) place(rect(20, 31, 22, 33, 0xFF00FF00), 11, row);
    }
    frame();
    auto walk = [&](int32_t x, int32_t y) { return touchWalk(x, y, 12); };
    HitWalkReplay& replay = hitWalkReplay();
    const uint64_t replaysBefore = replay.replays;
    int differences = 0, hits = 0, near = 0, rowHits = 0;
    std::string first;
    for (int32_t y = -1; y <= kHeight; y++)
        for (int32_t x = -1; x <= kWidth; x++) {
            const TouchAnswer fast = walk(x, y);
            // The plain walk: no replay and no culling.
            replay.enabled = false;
            list->needsCalc = 1;
            const TouchAnswer plain = walk(x, y);
            list->needsCalc = 0;
            replay.enabled = true;
            if (!(fast == plain) && !differences++) first = std::to_string(x) + "," + std::to_string(y);
            hits += fast.result != nullptr;
            near += !fast.result && fast.node;
            rowHits += fast.result && fast.result->parent == list->root();
        }
    EXPECT_EQ(differences, 0) << "first at " << first;
    EXPECT_GT(hits, 300);
    EXPECT_GT(near, 300) << "points the touch search alone answers";
    EXPECT_GT(rowHits, 10) << "rows hit through children that take no pointer";
    EXPECT_GT(replay.replays - replaysBefore, 1000u) << "the walks replayed the children";
    for (SObject* n : drawing) n->setGraphics(nullptr);
}

TEST_F(HitTest, AScale9GridKeepsTheCornersOfAStretchedRing) {
    // The same ring (20 x 10 pixels, a 3-pixel border) in two sprites
    // stretched twice in x: the first with a grid 6 pixels in from the
    // left and right, whose side cells keep their width (left border 0-3,
    // right border 37-40), the second plain and 20 pixels lower, its side
    // borders twice as wide (0-6, 34-40).
    SObject* gridded = sprite(1);
    gridded->setScale9Grid(SRECT{6 * 20, 14 * 20, 3 * 20, 7 * 20});
    gridded->matrix = MATRIX::floating(2, 0, 0, 1, 0, 0);
    gridded->invalidate(kNodeChanged);
    place(ring({0, 20, 0, 10}, {3, 17, 3, 7}), 1, gridded);
    SObject* plain = sprite(2);
    plain->matrix = MATRIX::floating(2, 0, 0, 1, 0, 20 * 20);
    plain->invalidate(kNodeChanged);
    place(ring({0, 20, 0, 10}, {3, 17, 3, 7}), 1, plain);
    frame();
    struct Case {
        int32_t x, y;
        SObject* expected;
        const char* where;
    };
    const Case cases[] = {
        {1, 5, gridded, "the left border keeps its 3 pixels"},
        {4, 5, nullptr, "the hole beside it"},
        {20, 1, gridded, "the top border, stretched"},
        {20, 5, nullptr, "the stretched hole"},
        {35, 5, nullptr, "the hole before the right border"},
        {38, 5, gridded, "the right border, moved out to 37"},
        {20, 9, gridded, "the bottom border"},
        {42, 5, nullptr, "beyond the stretched ring"},
        {4, 25, plain, "the plain ring's left border, 6 pixels wide"},
        {8, 25, nullptr, "the plain ring's hole"},
        {36, 25, plain, "its right border"},
        {20, 21, plain, "its top border"},
        {20, 25, nullptr, "its hole"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit(c.x, c.y), c.expected) << c.where << " at " << c.x << "," << c.y;
    for (const Case& c : cases) EXPECT_EQ(touchWalk(c.x, c.y, 0).result, c.expected) << "walked: " << c.where;
}

TEST_F(HitTest, ShapeTestsFromANodeTakeStagePoints) {
    // Stage points reach the device through the stage matrix: here a view
    // twice the stage's size, 8 pixels in from the left, at 2 samples.
    useSamples(2);
    list->rootState.matrix = MATRIX::floating(0.2f, 0, 0, 0.2f, 16, 0);
    SObject* a = sprite(1);
    a->matrix = MATRIX::floating(1, 0, 0, 1, 200, 0);
    SObject* inA = place(rect(0, 0, 10, 10, 0xFF0000FF), 1, a);
    SObject* onStage = place(rect(5, 5, 20, 20, 0xFF00FF00), 2);
    inA->setScriptObject(newObject());
    onStage->setScriptObject(newObject());
    frame();
    auto at = [](int32_t x, int32_t y) { return SPOINT{x * 20, y * 20}; };
    struct Case {
        SObject* from;
        SPOINT point;
        SObject* expected;
    };
    for (const Case& c : {Case{a, at(12, 2), inA}, Case{a, at(8, 2), nullptr}, Case{a, at(21, 2), nullptr},
                          Case{a, at(15, 8), inA}, Case{onStage, at(15, 8), onStage},
                          Case{list->root(), at(15, 8), onStage}, Case{list->root(), at(3, 3), nullptr}})
        EXPECT_EQ(c.from->hitTestShapes(c.point, nullptr), c.expected)
            << "at " << c.point.x / 20 << "," << c.point.y / 20;
    std::vector<void*> objects;
    list->root()->hitTestShapes(at(15, 8), &objects);
    EXPECT_EQ(objects, (std::vector<void*>{inA->getScriptObject(), onStage->getScriptObject()}))
        << "every object hit, bottom first; the sprite has no content of its own";
    onStage->flags &= ~uint32_t(kNodeVisible);
    EXPECT_EQ(onStage->hitTestShapes(at(15, 8), nullptr), nullptr) << "hidden";
}

// A legacy clip's timeline with the events its handlers take.
struct EventTimeline : FakeTimeline {
    uint32_t legacyEventMask() const override { return mask; }
    uint32_t mask = 0;
};

TEST_F(HitTest, LegacyClipsAreHitAsButtonsOrForAnySpriteQueries) {
    CharacterRecord& legacySprite = characters.emplace_back();
    legacySprite.kind = kSpriteChar;
    legacySprite.content = &content;
    auto clip = [&](int32_t depth, SObject* parent, EventTimeline& line) {
        SObject* n = place(&legacySprite, depth, parent);
        n->timeline = &line;
        return n;
    };
    EventTimeline plainLine, buttonLine, innerLine;
    buttonLine.mask = 0x400; // press
    SObject* plain = clip(1, nullptr, plainLine);
    SObject* plainInner = clip(1, plain, innerLine);
    place(rect(0, 0, 20, 20, 0xFF0000FF), 1, plainInner);
    SObject* button = clip(2, nullptr, buttonLine);
    place(rect(30, 0, 50, 20, 0xFF0000FF), 1, button);
    frame();
    EXPECT_EQ(hit(5, 5), nullptr) << "a clip without button events takes no pointer";
    EXPECT_EQ(hit(40, 5), button);
    EXPECT_EQ(hit(5, 5, 1), plain) << "any sprite: a sprite hit below gives way to its parent";
    EXPECT_EQ(hit(40, 5, 1), button);
    for (SObject* n : {plain, plainInner, button}) n->timeline = nullptr;
}

TEST_F(HitTest, ButtonModeAncestorsAndButtonParents) {
    SObject* outer = sprite(1, nullptr, 3 | DisplayHost::kButtonMode);
    SObject* inner = sprite(1, outer);
    SObject* shape = place(rect(0, 0, 10, 10, 0xFF0000FF), 1, inner);
    EXPECT_TRUE(shape->inButtonModeSprite());
    EXPECT_TRUE(outer->actsAsButton());
    host->interaction[outer->getScriptObject()] = 3;
    EXPECT_FALSE(shape->inButtonModeSprite());
    EXPECT_FALSE(inner->parentIsButton());
    host->simpleButtons.insert(outer->getScriptObject());
    EXPECT_TRUE(inner->parentIsButton());
}

TEST(TouchProbe, KeepsTheNearestOfferedPoint) {
    TouchProbe probe;
    probe.init({100, 100}, 40);
    probe.offer({100, 140});
    EXPECT_FALSE(probe.found()) << "at the radius";
    probe.offer({130, 130});
    EXPECT_EQ(probe.bestDistance, 40) << "42.4 is beyond";
    probe.offer({110, 120});
    EXPECT_EQ(probe.bestDistance, 22);
    probe.offer({90, 95});
    EXPECT_EQ(probe.bestDistance, 11);
    EXPECT_EQ(probe.bestPoint, (SPOINT{90, 95}));
    probe.offer({80, 80});
    EXPECT_EQ(probe.bestPoint, (SPOINT{90, 95})) << "farther points change nothing";

    TouchTargetSearch search;
    search.init({100, 100}, 30, 40, SRECT{0, 105, 0, 200});
    EXPECT_EQ(search.radius, 40);
    SObject* marker = reinterpret_cast<SObject*>(&search);
    search.owner = marker;
    EXPECT_TRUE(search.offer(probe, marker));
    EXPECT_EQ(search.bestDistance, 11);
    EXPECT_EQ(search.owner, nullptr) << "the owner belonged to the old candidate";
    TouchProbe outside;
    outside.init({100, 100}, 40);
    outside.offer({110, 100});
    EXPECT_FALSE(search.offer(outside, nullptr)) << "the point lies outside the search bounds";
    search.reset();
    EXPECT_FALSE(search.enabled());
    EXPECT_FALSE(search.offer(probe, nullptr)) << "a reset search takes nothing";
}

} // namespace
} // namespace player
