#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <vector>

#include "player/display/ActionList.h"
#include "player/display/ChildArray.h"
#include "player/display/DisplayList.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/display/tests/RenderTestSupport.h"
#include "player/render/soft/raster/RColor.h"
#include "player/render/soft/raster/RasterContext.h"
#include "player/render/soft/surface/CpuBitmapSurface.h"

namespace player {
namespace {

struct RecordingView : DisplayView {
    bool isFullScreen() const override { return fullScreen; }
    bool screenSize(int32_t& width, int32_t& height) const override {
        width = screenWidth;
        height = screenHeight;
        return true;
    }
    void onSampleFactorChanged() override { ++sampleChanges; }
    void markStageChanged() override { ++stageChanges; }
    bool fullScreen = false;
    int32_t screenWidth = 0, screenHeight = 0;
    int sampleChanges = 0, stageChanges = 0;
};

struct SurfaceContext : DisplayContext {
    explicit SurfaceContext(BitmapSurface* s) : surface(s) {}
    BitmapSurface* pixelSurface() const override { return surface; }
    bool wantsContentRegions() const override { return true; }
    BitmapSurface* surface;
};

struct GpuContext : DisplayContext {
    BitmapSurface* pixelSurface() const override { return nullptr; }
    IGPUCompositing* gpuInterface() const override { return &gpu; }
    mutable RecordingGpu gpu;
};

class DisplayListTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        host->factory = &factory;
        list = newList();
        stage = list->root();
        objects.emplace(gc, 8);
    }
    void TearDown() override {
        objects.reset();
        DisplayTest::TearDown();
    }
    void* object(int slot) {
        if (!objects->slots[size_t(slot)]) objects->slots[size_t(slot)] = newObject();
        return objects->slots[size_t(slot)];
    }
    SObject* scripted(int slot, int32_t first = 0, int32_t second = 0) {
        SObject* n = node();
        n->setScriptObject(object(slot));
        host->listeners.push_back({object(slot), first, second});
        return n;
    }
    SObject* place(int32_t depth, int32_t kind, SObject* parent) {
        CharacterRecord& c = characters.emplace_back();
        c.kind = kind;
        PlacementRecord record;
        record.depth = depth;
        record.character = &c;
        return list->placeObject(parent, record);
    }
    static std::vector<SObject*> childrenOf(SObject* parent) {
        std::vector<SObject*> out;
        for (SObject* c = parent->firstChild; c; c = c->nextSibling) out.push_back(c);
        return out;
    }

    FakeTimelineFactory factory;
    std::deque<CharacterRecord> characters;
    std::optional<Held> objects;
    DisplayList* list = nullptr;
    SObject* stage = nullptr;
};

// ---- the list object

TEST_F(DisplayListTest, ConstructionAndStageNode) {
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->renderState, list->stageRecord);
    EXPECT_EQ(stage->displayList(), list);
    EXPECT_TRUE(stage->flags & kNodeVisible);
    EXPECT_TRUE(stage->matrix.isIdentity());
    EXPECT_EQ(stage->kind, -1);
    EXPECT_EQ(list->backgroundColor, -1);
    EXPECT_TRUE(list->focusRect.isEmpty());
    EXPECT_EQ(list->raster, list->stageRaster());
    // The list and its tree survive a collection while held.
    collect();
    EXPECT_EQ(list->root(), stage);
    EXPECT_EQ(stage->renderState, list->stageRecord);
}

// The stage node outlives its list when something else holds it: the list's
// root character dies with the list and the node must not keep it.
TEST_F(DisplayListTest, StageNodeOutlivingItsListDropsTheRootCharacter) {
    auto* character = new CharacterRecord();
    character->kind = kSpriteChar;
    DisplayList* dying = DisplayList::create(gc, &*host, character);
    ASSERT_NE(dying, nullptr);
    SObject* root = dying->root();
    ASSERT_EQ(root->character, character);
    objects->slots[7] = root;
    dying = nullptr;
    collect();
    EXPECT_EQ(root->character, nullptr);
    EXPECT_EQ(root->kind, -1);
    SRECT bounds;
    EXPECT_FALSE(root->kindBounds(true, bounds));
    EXPECT_EQ(root->displayList(), nullptr);
}

TEST_F(DisplayListTest, BackgroundColourPriorities) {
    struct Step {
        int32_t color, priority;
        int32_t expectColor, expectPriority;
        bool invalidates;
    };
    const Step steps[] = {
        {int32_t(0xFF112233), 1, int32_t(0xFF112233), 1, true},
        {int32_t(0xFF445566), 1, int32_t(0xFF112233), 1, false},  // same priority: ignored
        {int32_t(0xFF445566), -1, int32_t(0xFF445566), 1, true},  // -1 always applies
        {int32_t(0xFF445566), -1, int32_t(0xFF445566), 1, false}, // same colour: no redraw
        {int32_t(0xFF000000), 2, int32_t(0xFF000000), 2, true},
    };
    CpuBitmapSurface pixels(nullptr, 100, 50, 2);
    SurfaceContext context(&pixels);
    list->setDisplayContext(&context);
    for (const Step& s : steps) {
        list->stageRecord->clearDirty();
        list->setBackgroundColor(s.color, s.priority);
        EXPECT_EQ(list->backgroundColor, s.expectColor);
        EXPECT_EQ(list->backgroundColorCopy, s.expectColor);
        EXPECT_EQ(list->backgroundPriority, s.expectPriority);
        // The whole stage is recorded dirty.
        EXPECT_EQ(list->stageRecord->dirty.count, s.invalidates ? 1 : 0);
        if (s.invalidates) {
            EXPECT_EQ(list->stageRecord->dirty.rects[0], (SRECT{0, 200, 0, 100}));
        }
    }
    list->setDisplayContext(nullptr);
}

TEST_F(DisplayListTest, StageMatrixByScaleModeAndAlignment) {
    const SRECT stage550x400{0, 11000, 0, 8000};
    struct Case {
        const char* what;
        SRECT view;
        uint16_t flags;
        int32_t a, d, tx, ty;
    };
    const Case cases[] = {
        // 1100 by 800 is the stage's aspect: both scales 2/20 of a twip.
        {"show all, same aspect", {0, 1100, 0, 800}, 0, 6554, 6554, 0, 0},
        // Within one sample of the aspect the raw scales are kept.
        {"show all, near aspect", {0, 1101, 0, 800}, 0, 6560, 6554, -1, 0},
        {"show all, wider view", {0, 1200, 0, 800}, 0, 6554, 6554, 50, 0},
        {"no border, wider view", {0, 1200, 0, 800}, DisplayList::kNoBorder, 7149, 7149, 0, -36},
        {"exact fit", {0, 1200, 0, 800}, DisplayList::kExactFit, 7149, 6554, 0, 0},
        {"no scale, top left", {0, 1200, 0, 800}, DisplayList::kNoScale | 0x10 | 0x40, 3276, 3276, 0, 0},
        {"no scale, bottom right",
         {0, 1200, 0, 800},
         DisplayList::kNoScale | 0x20 | 0x80,
         3276,
         3276,
         650,
         400},
        // A zero-width view is the stage in pixels.
        {"zero-width view", {0, 0, 0, 800}, DisplayList::kExactFit, 3277, 3277, 0, 0},
    };
    for (const Case& c : cases) {
        DisplayList* fresh = newList();
        fresh->updateStageMatrix(stage550x400, c.view, 0, c.flags);
        const MATRIX& m = fresh->rootState.matrix;
        EXPECT_FALSE(m.floatForm()) << c.what;
        EXPECT_EQ(m._fixed.a, c.a) << c.what;
        EXPECT_EQ(m._fixed.d, c.d) << c.what;
        EXPECT_EQ(m._fixed.b | m._fixed.c, 0) << c.what;
        EXPECT_EQ(m.tx, c.tx) << c.what;
        EXPECT_EQ(m.ty, c.ty) << c.what;
    }
}

TEST_F(DisplayListTest, StageMatrixSmallDimensionsSamplesAndRepeats) {
    // Every dimension of 16 or less counts as 16: a scale of 1.
    list->updateStageMatrix(SRECT{0, 10, 0, 12}, SRECT{0, 5, 0, 16}, 0, DisplayList::kExactFit);
    EXPECT_EQ(list->rootState.matrix._fixed.a, 0x10000);
    EXPECT_EQ(list->rootState.matrix._fixed.d, 0x10000);
    EXPECT_EQ(list->raster->aaFactor, 1);
    EXPECT_EQ(list->rasterMode, 0);

    RecordingView view;
    list->view = &view;
    for (int32_t width : {333, 334, 335, 337, 1001}) {
        list->updateStageMatrix(SRECT{0, 11000, 0, 8000}, SRECT{7, 7 + width, 3, 3 + width}, 2, 0);
        EXPECT_EQ(list->rootState.matrix.tx % 4, 0) << width;
        EXPECT_EQ(list->rootState.matrix.ty % 4, 0) << width;
    }
    EXPECT_EQ(list->raster->aaFactor, 4);
    EXPECT_EQ(list->rasterMode, 1);
    // The paint context follows the mode: bitmaps smooth, no area average.
    EXPECT_EQ(list->raster->bitmapFlags, 1);
    EXPECT_EQ(list->raster->highQuality, 0);
    EXPECT_EQ(view.sampleChanges, 1);
    EXPECT_EQ(DisplayList::sampleFactor(list, nullptr), 4);

    // The same inputs again change nothing.
    list->stageRecord->needsFullRedraw = 0;
    list->needsCalc = 0;
    stage->flags = 0;
    const int stageChanges = view.stageChanges;
    list->updateStageMatrix(SRECT{0, 11000, 0, 8000}, SRECT{7, 1008, 3, 1004}, 2, 0);
    EXPECT_EQ(list->stageRecord->needsFullRedraw, 0);
    EXPECT_EQ(list->needsCalc, 0);
    EXPECT_EQ(stage->flags & kNodeChanged, 0u);
    EXPECT_EQ(view.stageChanges, stageChanges);
    // A quality change alone does apply.
    list->highQuality = 1;
    list->updateStageMatrix(SRECT{0, 11000, 0, 8000}, SRECT{7, 1008, 3, 1004}, 2, 0);
    EXPECT_EQ(list->rasterMode, 5);
    EXPECT_EQ(list->raster->highQuality, 1);
    EXPECT_EQ(list->stageRecord->needsFullRedraw, 1);
    list->view = nullptr;
}

// Out-of-range inputs saturate: NaN scales give 0, huge ones the limits, a
// negative shift is none, and wrapping rectangles keep 32-bit arithmetic.
TEST_F(DisplayListTest, StageMatrixSaturatesOutOfRangeInputs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SRECT stage550x400{0, 11000, 0, 8000};
    const SRECT view{0, 1200, 0, 800};
    const uint16_t noScale = DisplayList::kNoScale | 0x10 | 0x40;
    struct Case {
        const char* what;
        float stageScale, pixelScale;
        int32_t shift;
        SRECT view;
        uint16_t flags;
        int32_t a, aaFactor;
    };
    const Case cases[] = {
        {"NaN stage scale", nan, 1.0f, 0, view, noScale, 0, 1},
        {"NaN pixel scale", 1.0f, nan, 0, view, noScale, 0, 1},
        // 40000 in 16.16 saturates at INT32_MAX before the shift.
        {"stage scale past 16.16", 40000.0f, 1.0f, 0, view, noScale, INT32_MAX / 20, 1},
        {"huge pixel scale", 1.0f, 1e30f, 0, view, noScale, INT32_MAX, 1},
        {"negative huge pixel scale", 1.0f, -1e30f, 0, view, noScale, INT32_MIN, 1},
        {"negative shift", 1.0f, 1.0f, -3, view, noScale, 3276, 1},
        // The view's width wraps to a negative 32-bit value: the smallest
        // counted dimension, 16 pixels over 11000 twips.
        {"wrapping view", 1.0f, 1.0f, 0, SRECT{-2000000000, 2000000000, 0, 800}, DisplayList::kExactFit, 95,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayList* fresh = newList();
        fresh->stageScale = c.stageScale;
        fresh->pixelScale = c.pixelScale;
        fresh->updateStageMatrix(stage550x400, c.view, c.shift, c.flags);
        const MATRIX& m = fresh->rootState.matrix;
        ASSERT_FALSE(m.floatForm());
        EXPECT_EQ(m._fixed.a, c.a);
        EXPECT_EQ(fresh->raster->aaFactor, c.aaFactor);
        // The same inputs again leave the matrix as it is.
        const MATRIX before = m;
        fresh->updateStageMatrix(stage550x400, c.view, c.shift, c.flags);
        EXPECT_EQ(fresh->rootState.matrix._fixed.a, before._fixed.a);
        EXPECT_EQ(fresh->rootState.matrix.tx, before.tx);
    }
}

TEST_F(DisplayListTest, StageMatrixInFloatFormAndFullScreenLetterbox) {
    host->floatMatrices = true;
    DisplayList* fresh = newList();
    fresh->updateStageMatrix(SRECT{0, 11000, 0, 8000}, SRECT{0, 1200, 0, 800}, 0, DisplayList::kExactFit);
    ASSERT_TRUE(fresh->rootState.matrix.floatForm());
    EXPECT_FLOAT_EQ(fresh->rootState.matrix._fp.a, 1200.0f / 11000.0f);
    EXPECT_FLOAT_EQ(fresh->rootState.matrix._fp.d, 0.1f);

    // Full screen on a GPU context: a 2400 by 1000 screen letterboxes the
    // 1200 by 800 view by 1.25, centred horizontally.
    RecordingView view;
    view.fullScreen = true;
    view.screenWidth = 2400;
    view.screenHeight = 1000;
    GpuContext context;
    fresh->view = &view;
    fresh->setDisplayContext(&context);
    fresh->updateStageMatrix(SRECT{0, 11000, 0, 8000}, SRECT{0, 1200, 0, 800}, 0, DisplayList::kExactFit);
    EXPECT_FLOAT_EQ(fresh->letterboxScale, 1.25f);
    EXPECT_EQ(fresh->letterboxOffset[0], 450);
    EXPECT_EQ(fresh->letterboxOffset[1], 0);
    EXPECT_FLOAT_EQ(fresh->rootState.matrix._fp.d, 0.125f);
    EXPECT_NEAR(fresh->rootState.matrix.tx, 450, 1);
    fresh->view = nullptr;
    fresh->setDisplayContext(nullptr);
    EXPECT_EQ(fresh->gpuInterface(), nullptr);
}

TEST_F(DisplayListTest, SampleFactorOffAnyList) {
    EXPECT_EQ(DisplayList::sampleFactor(nullptr, nullptr), 2);
    EXPECT_EQ(DisplayList::sampleFactor(nullptr, &*host), 2);
    SObject* loose = node();
    EXPECT_EQ(loose->sampleFactor(), 2);
    EXPECT_EQ(DisplayList::sampleFactor(nullptr, nullptr), 2);
    list->raster->aaFactor = 8;
    host->mainList = list;
    EXPECT_EQ(loose->sampleFactor(), 8);
    host->mainList = nullptr;
}

TEST_F(DisplayListTest, TrackersHitCacheAndInteractionReset) {
    SObject* button = place(1, kButtonChar, stage);
    list->setTrackerNode(list->focusTracker, button);
    list->setTrackerNode(list->mouseTracker, button);
    list->hitCache = HitCache{1, 2, button, 5, 6};
    list->setNeedsCalc();
    EXPECT_EQ(list->hitCache.valid, 0);
    EXPECT_EQ(list->hitCache.node, button);
    list->forgetNode(button);
    EXPECT_EQ(list->focusTracker.node(), nullptr);
    EXPECT_EQ(list->mouseTracker.node(), nullptr);
    EXPECT_EQ(list->hitCache.node, nullptr);
    EXPECT_EQ(list->hitCache.kind, 0);
    // Nor does it keep the keyboard focus or the focus rectangle.
    list->keyFocus = button;
    list->focusRectNode = button;
    list->savedTabFocus = button;
    list->focusRect = SRECT{0, 400, 0, 200};
    list->forgetNode(button);
    EXPECT_EQ(list->keyFocus, nullptr);
    EXPECT_EQ(list->focusRectNode, nullptr);
    EXPECT_EQ(list->savedTabFocus, nullptr);
    EXPECT_TRUE(list->focusRect.isEmpty());

    // A button placed where the tracked one was takes the tracker over.
    list->mouseTracker.depth = 1;
    list->mouseTracker.parentMarker = ButtonTracker::parentMarkerFor(stage);
    list->mouseTracker.character = button->character;
    list->focusTracker.depth = 2;
    PlacementRecord same;
    same.depth = 1;
    same.character = button->character;
    SObject* replacement = list->placeObject(stage, same);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(list->mouseTracker.node(), replacement);
    EXPECT_EQ(list->focusTracker.node(), nullptr);

    SObject* sprite = place(2, kSpriteChar, stage);
    auto* line = static_cast<FakeTimeline*>(sprite->timeline);
    sprite->colors = new RColor();
    list->keyFocus = sprite;
    list->resetInteraction();
    EXPECT_EQ(list->keyFocus, nullptr);
    EXPECT_EQ(host->legacyFocus, std::vector<SObject*>{nullptr});
    EXPECT_EQ(list->mouseTracker.parentMarker, ButtonTracker::kNoParent);
    // The tree was detached (content bound to the list released) and bound again.
    EXPECT_EQ(sprite->colors, nullptr);
    EXPECT_EQ(line->bound, list);
    EXPECT_EQ(sprite->renderState, list->stageRecord);
}

TEST_F(DisplayListTest, StageMatrixChangeNotifiesStageChildren) {
    SObject* withObject = scripted(0);
    SObject* without = node();
    DisplayList::addChild(withObject, stage, 0, false);
    DisplayList::addChild(without, stage, 1, false);
    list->onStageMatrixChanged();
    EXPECT_EQ(host->stageNotified, std::vector<void*>{object(0)});
    EXPECT_TRUE(stage->flags & kNodeChanged);
    EXPECT_EQ(list->stageRecord->needsFullRedraw, 1);
}

TEST_F(DisplayListTest, FreeContentsReleasesEveryNodesContent) {
    SObject* a = place(1, kShapeChar, stage);
    SObject* b = place(1, kShapeChar, a);
    a->colors = new RColor();
    b->colors = new RColor();
    list->freeContents();
    EXPECT_EQ(a->colors, nullptr);
    EXPECT_EQ(b->colors, nullptr);
}

// ---- script child operations

TEST_F(DisplayListTest, AddChildOrderEventsAndListenerTotals) {
    SObject* a = scripted(0, 1, 2);
    SObject* b = scripted(1, 3, 0);
    SObject* c = scripted(2);
    for (SObject* n : {a, b, c}) DisplayList::addChild(n, stage, 99, true);
    EXPECT_EQ(childrenOf(stage), (std::vector<SObject*>{a, b, c}));
    EXPECT_EQ(host->events, (std::vector<std::string>{"added", "added", "added"}));
    EXPECT_EQ(list->listenerTotals[0], 4);
    EXPECT_EQ(list->listenerTotals[1], 2);
    EXPECT_EQ(a->depth, DisplayList::kScriptDepth);
    EXPECT_EQ(a->flags & (kScriptTouched | kRestackedOrRecomposed), kScriptTouched | kRestackedOrRecomposed);
    EXPECT_EQ(a->displayList(), list);

    // Within its own container: no events, the totals stay.
    host->events.clear();
    DisplayList::addChild(c, stage, 0, true);
    EXPECT_EQ(childrenOf(stage), (std::vector<SObject*>{c, a, b}));
    DisplayList::addChild(c, stage, 2, true);
    EXPECT_EQ(childrenOf(stage), (std::vector<SObject*>{a, b, c}));
    // Taking the node out makes the array stale: the index steps through
    // the remaining list.
    stage->rebuildChildArray();
    DisplayList::addChild(a, stage, 3, true);
    EXPECT_EQ(childrenOf(stage), (std::vector<SObject*>{b, c, a}));
    EXPECT_TRUE(host->events.empty());
    EXPECT_EQ(list->listenerTotals[0], 4);

    // To another list: removed and added, totals move with the subtree.
    DisplayList* other = newList();
    SObject* inner = scripted(3, 10, 20);
    DisplayList::addChild(inner, b, 0, false);
    EXPECT_EQ(list->listenerTotals[0], 14);
    host->onStage = true;
    DisplayList::addChild(b, other->root(), 0, true);
    EXPECT_EQ(host->events,
              (std::vector<std::string>{"removed", "*removedFromStage", "added", "*addedToStage"}));
    EXPECT_EQ(host->reregistered, 1);
    EXPECT_EQ(list->listenerTotals[0], 1);
    EXPECT_EQ(list->listenerTotals[1], 2);
    EXPECT_EQ(other->listenerTotals[0], 13);
    EXPECT_EQ(other->listenerTotals[1], 20);
    EXPECT_EQ(inner->displayList(), other);
    EXPECT_EQ(childrenOf(stage), (std::vector<SObject*>{c, a}));
}

// A node's level follows its subtree wherever script moves it: a level
// once found is kept for the next placement, never after a subtree moved.
TEST_F(DisplayListTest, NestingDepthFollowsMovedAndRemovedSubtrees) {
    SObject* a = place(1, kShapeChar, stage);
    SObject* b = place(1, kShapeChar, a);
    SObject* c = place(1, kShapeChar, b);
    SObject* d = place(1, kShapeChar, c);
    EXPECT_EQ(d->nestingDepth(), 4);
    EXPECT_EQ(b->nestingDepth(), 2);
    EXPECT_EQ(place(1, kShapeChar, d)->nestingDepth(), 5);
    DisplayList::addChild(c, stage, 0, false);
    EXPECT_EQ(c->nestingDepth(), 1);
    EXPECT_EQ(d->nestingDepth(), 2);
    EXPECT_EQ(b->nestingDepth(), 2);
    // a, with b below it, goes under d.
    DisplayList::addChild(a, d, 0, false);
    EXPECT_EQ(b->nestingDepth(), 4);
    DisplayList::removeChild(c, false);
    EXPECT_EQ(c->nestingDepth(), 0);
    EXPECT_EQ(b->nestingDepth(), 3);

    // The limit reads the same levels: a chain as deep as the tree goes
    // takes nothing more at its end, and does again once its top part is
    // taken off.
    std::vector<SObject*> chain;
    for (SObject* at = stage; chain.size() < size_t(SObject::kMaxNestingDepth);) {
        at = place(1, kShapeChar, at);
        ASSERT_NE(at, nullptr) << chain.size();
        chain.push_back(at);
    }
    EXPECT_EQ(place(1, kShapeChar, chain.back()), nullptr);
    DisplayList::removeChild(chain[9], false);
    EXPECT_EQ(chain.back()->nestingDepth(), SObject::kMaxNestingDepth - 10);
    EXPECT_NE(place(1, kShapeChar, chain.back()), nullptr);

    // Destroying a subtree's children leaves each of them a top node of
    // its own (as one script still holds would stay), the levels above
    // them as they were.
    SObject* top = chain[19];
    SObject* below = chain[20];
    SObject* deeper = chain[21];
    EXPECT_EQ(deeper->nestingDepth(), 12);
    top->destroyChildren();
    EXPECT_EQ(below->nestingDepth(), 0);
    EXPECT_EQ(deeper->nestingDepth(), 0);
    EXPECT_EQ(top->nestingDepth(), 10);
}

TEST_F(DisplayListTest, AddChildIndexCountsTheCurrentChildArray) {
    SObject* p = node();
    SObject* hidden = node();
    SObject* q = node();
    for (SObject* n : {p, hidden, q}) DisplayList::addChild(n, stage, 99, false);
    // A stage-text host that is not shown stays out of the array.
    host->stageText = hidden;
    stage->rebuildChildArray();
    ASSERT_EQ(stage->childArray->length(), 2);
    SObject* added = node();
    DisplayList::addChild(added, stage, 2, false);
    EXPECT_EQ(childrenOf(stage), (std::vector<SObject*>{p, hidden, q, added}));
    // Appended after the array's last entry: the array takes it.
    EXPECT_EQ(stage->childArray->length(), 3);
    EXPECT_FALSE(stage->flags & kChildArrayStale);
    host->stageText = nullptr;
}

TEST_F(DisplayListTest, AddChildStopsOnListenerErrorAndMissingLinks) {
    SObject* a = scripted(0);
    DisplayList::addChild(a, stage, 0, false);
    SObject* other = node();
    host->onEvent = [&](void*, const char* type) {
        if (std::string(type) == "removed") host->error = true;
    };
    DisplayList::addChild(a, other, 0, true);
    EXPECT_EQ(a->parent, stage);
    EXPECT_EQ(stage->firstChild, a);
    host->onEvent = nullptr;
    host->error = false;

    // A node its parent does not list is a content error and stays.
    SObject* stray = node();
    stray->parent = other;
    DisplayList::addChild(stray, stage, 0, false);
    EXPECT_TRUE(host->error);
    EXPECT_EQ(stray->parent, other);
    EXPECT_EQ(stage->firstChild, a);
    stray->parent = nullptr;
}

TEST_F(DisplayListTest, RemoveChildFromItsOwnRemovedListenerRaises2094) {
    SObject* a = scripted(0, 2, 1);
    DisplayList::addChild(a, stage, 0, false);
    host->onEvent = [&](void*, const char* type) {
        if (std::string(type) == "removed") DisplayList::removeChild(a, true);
    };
    try {
        DisplayList::removeChild(a, true);
        ADD_FAILURE() << "no error raised";
    } catch (const DisplayScriptError& e) {
        EXPECT_EQ(e.errorId, 2094);
    }
    EXPECT_FALSE(a->flags & kScriptRemoval);
    EXPECT_EQ(a->parent, stage);
    host->onEvent = nullptr;
    DisplayList::removeChild(a, true);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(list->listenerTotals[0], 0);
    EXPECT_EQ(list->listenerTotals[1], 0);
}

TEST_F(DisplayListTest, RemovedNodeLeavesTheTimelinesDepthsAndTheList) {
    SObject* sprite = place(3, kSpriteChar, stage);
    SObject* child = place(1, kButtonChar, sprite);
    list->setTrackerNode(list->focusTracker, child);
    list->focusTracker.depth = 1;
    list->focusRectNode = child;
    list->focusRect = SRECT{0, 10, 0, 10};
    list->keyFocus = sprite;
    host->dragged = child;
    DisplayList::removeChild(sprite, false);
    EXPECT_EQ(sprite->depth, DisplayList::kScriptDepth);
    EXPECT_EQ(sprite->flags & (kScriptTouched | kNoParent), kScriptTouched | kNoParent);
    EXPECT_EQ(sprite->parent, nullptr);
    EXPECT_EQ(sprite->renderState, nullptr);
    EXPECT_EQ(child->displayList(), nullptr);
    EXPECT_EQ(stage->firstChild, nullptr);
    EXPECT_EQ(list->focusTracker.node(), nullptr);
    EXPECT_EQ(list->focusTracker.depth, 0);
    EXPECT_TRUE(list->focusRect.isEmpty());
    EXPECT_EQ(list->focusRectNode, nullptr);
    EXPECT_EQ(host->dragPathRebuilds, 1);
    // The keyboard focus goes only under the compatibility flag.
    EXPECT_EQ(list->keyFocus, sprite);
    host->dragged = nullptr;

    // A timeline move aimed at the old depth finds nothing.
    PlacementRecord move;
    move.depth = 3;
    move.flags = PlacementRecord::kHasMatrix;
    DisplayList::addChild(sprite, stage, 0, false);
    EXPECT_EQ(list->moveObject(stage, move), nullptr);

    host->compat = 0x80;
    DisplayList::removeChild(sprite, false);
    EXPECT_EQ(list->keyFocus, nullptr);
}

TEST_F(DisplayListTest, RemovedNodeWithOwnSurfaceKeepsItsRecord) {
    SObject* n = node();
    auto* own = surfaceState(0x2);
    n->setAuxRecord(own);
    DisplayList::addChild(n, stage, 0, false);
    EXPECT_EQ(own->displayList, list);
    DisplayList::removeChild(n, false);
    EXPECT_EQ(n->renderState, own);
    EXPECT_EQ(own->displayList, nullptr);
    n->setRenderState(nullptr);
}

TEST_F(DisplayListTest, SwapDepthsWithinAContainer) {
    SObject* clip = place(1, kSpriteChar, stage);
    DisplayTimeline* clipLine = clip->timeline;
    SObject* shape = place(1, kShapeChar, clip);
    SObject* sprite = place(2, kSpriteChar, clip);
    SObject* last = place(5, kShapeChar, clip);
    ASSERT_EQ(shape->timeline, clipLine);

    // Only the first depth occupied: the shape moves; the shared timeline stays.
    SObject::swapDepths(clip, 1, clip, 3);
    EXPECT_EQ(childrenOf(clip), (std::vector<SObject*>{sprite, shape, last}));
    EXPECT_EQ(shape->depth, 3);
    EXPECT_EQ(clipLine->depth(), 1);
    EXPECT_EQ(shape->flags & (kScriptTouched | kRestackedOrRecomposed),
              kScriptTouched | kRestackedOrRecomposed);

    // Both occupied: they trade depths and places; the sprite's timeline follows.
    SObject::swapDepths(clip, 2, clip, 3);
    EXPECT_EQ(childrenOf(clip), (std::vector<SObject*>{shape, sprite, last}));
    EXPECT_EQ(sprite->depth, 3);
    EXPECT_EQ(shape->depth, 2);
    EXPECT_EQ(sprite->timeline->depth(), 3);
    EXPECT_TRUE(clip->flags & kChildArrayStale);

    // Adjacent the other way round, and an empty first depth changes nothing.
    SObject::swapDepths(clip, 3, clip, 2);
    EXPECT_EQ(childrenOf(clip), (std::vector<SObject*>{sprite, shape, last}));
    SObject::swapDepths(clip, 4, clip, 5);
    EXPECT_EQ(childrenOf(clip), (std::vector<SObject*>{sprite, shape, last}));
    EXPECT_EQ(last->depth, 5);
}

TEST_F(DisplayListTest, SwapDepthsAcrossContainers) {
    SObject* left = place(1, kSpriteChar, stage);
    SObject* right = place(2, kSpriteChar, stage);
    SObject* a = place(4, kShapeChar, left);
    SObject* b = place(7, kShapeChar, right);
    SObject* c = place(9, kShapeChar, right);
    SObject::swapDepths(left, 4, right, 7);
    EXPECT_EQ(childrenOf(left), std::vector<SObject*>{b});
    EXPECT_EQ(childrenOf(right), (std::vector<SObject*>{a, c}));
    EXPECT_EQ(a->parent, right);
    EXPECT_EQ(b->parent, left);
    EXPECT_EQ(a->depth, 7);
    EXPECT_EQ(b->depth, 4);
    SObject::swapDepths(left, 4, right, 8);
    EXPECT_EQ(childrenOf(right), (std::vector<SObject*>{a, b, c}));
    EXPECT_EQ(left->firstChild, nullptr);
}

// ---- action queues and the timeline registry

class ActionQueueTest : public DisplayTest {
protected:
    SecurityContext* context(int i) { return reinterpret_cast<SecurityContext*>(&contexts[i]); }
    int contexts[4] = {};
    FakeTimeline lines[4];
    const uint8_t code[8] = {};
};

TEST_F(ActionQueueTest, WhatGetsQueued) {
    ActionQueues queues(gc);
    ActionList* list = queues.actionList;
    lines[1].version = 5;
    lines[2].player = false;
    lines[3].context = context(3);
    struct Case {
        const char* what;
        DisplayTimeline* target;
        int32_t event;
        SecurityContext* given;
        bool queued;
        SecurityContext* taken;
    };
    const Case cases[] = {
        {"event of version 5", &lines[1], 4, context(0), false, nullptr},
        {"block of version 5", &lines[1], -1, context(0), true, context(0)},
        {"event without content file", &lines[2], 2, context(0), false, nullptr},
        {"event of version 10", &lines[0], 2, context(0), true, context(0)},
        {"no context, no target", nullptr, -1, nullptr, false, nullptr},
        {"no context, target without one", &lines[0], -1, nullptr, false, nullptr},
        {"target's context", &lines[3], -1, nullptr, true, context(3)},
    };
    for (const Case& c : cases) {
        QueuedAction* record = list->queueAction(&*host, code, 12, c.target, c.event, c.given);
        EXPECT_EQ(record != nullptr, c.queued) << c.what;
        if (!record) continue;
        EXPECT_EQ(record->securityContext, c.taken) << c.what;
        EXPECT_EQ(record->target, c.target) << c.what;
        EXPECT_EQ(record->fileOffset, 12) << c.what;
        EXPECT_EQ(record->length, QueuedAction::kNoLength) << c.what;
        EXPECT_EQ(list->tail, record) << c.what;
    }
    EXPECT_EQ(list->count(), 3);
    list->locked = 1;
    EXPECT_EQ(list->queueAction(&*host, code, 0, &lines[0], -1, context(0)), nullptr);
    EXPECT_EQ(list->count(), 3);
    // The records live through a collection while queued.
    collect();
    EXPECT_EQ(list->head->code, code);
    EXPECT_EQ(list->count(), 3);
}

TEST_F(ActionQueueTest, ForgettingATimelineNeutralisesItsRecordsInPlace) {
    ActionQueues queues(gc);
    ActionList* list = queues.actionList;
    const uint8_t* ownUnload = code + 2;
    lines[0].clipActions.push_back({ownUnload, 4});
    list->queueAction(&*host, code, 0, &lines[0], -1, context(0));
    list->queueAction(&*host, code, 0, &lines[1], -1, context(0));
    list->queueAction(&*host, ownUnload, 0, &lines[0], 4, context(0));

    list->forgetTimeline(&lines[0], 1);
    EXPECT_EQ(list->head->code, nullptr);
    EXPECT_EQ(list->head->target, nullptr);
    EXPECT_EQ(list->tail->code, ownUnload);
    // Without a clip-action table mode 1 keeps every record.
    list->forgetTimeline(&lines[1], 1);
    EXPECT_EQ(list->head->next->code, code);
    EXPECT_EQ(list->head->next->target, &lines[1]);

    NewScriptThreadList registry;
    registry.add(&lines[1]);
    registry.add(&lines[0]);
    queues.forgetTimeline(&lines[0], &registry);
    EXPECT_EQ(registry.liveCount(), 1);
    ASSERT_EQ(list->count(), 3);
    for (QueuedAction* r = list->head; r; r = r->next) {
        const bool other = r == list->head->next;
        EXPECT_EQ(r->code == nullptr, !other);
        EXPECT_EQ(r->target, other ? &lines[1] : nullptr);
        EXPECT_EQ(r->event, -1);
    }
}

TEST_F(ActionQueueTest, MovingATimelinesRecordsKeepsOrderAndTheHead) {
    for (bool keepHead : {true, false}) {
        ActionQueues queues(gc);
        ActionList* from = queues.actionList;
        ActionList* to = queues.deferredActionList;
        QueuedAction* a1 = from->queueAction(&*host, code, 1, &lines[0], -1, context(0));
        QueuedAction* b = from->queueAction(&*host, code, 2, &lines[1], -1, context(0));
        QueuedAction* a2 = from->queueAction(&*host, code, 3, &lines[0], -1, context(0));
        QueuedAction* held = to->queueAction(&*host, code, 4, &lines[2], -1, context(0));
        from->moveTimelineActions(&lines[0], to, keepHead);
        std::vector<QueuedAction*> left, moved;
        for (QueuedAction* r = from->head; r; r = r->next) left.push_back(r);
        for (QueuedAction* r = to->head; r; r = r->next) moved.push_back(r);
        if (keepHead) {
            EXPECT_EQ(left, (std::vector<QueuedAction*>{a1, b}));
            EXPECT_EQ(moved, (std::vector<QueuedAction*>{held, a2}));
        } else {
            EXPECT_EQ(left, std::vector<QueuedAction*>{b});
            EXPECT_EQ(moved, (std::vector<QueuedAction*>{held, a1, a2}));
        }
        // The tails are right: appending lands at the ends.
        QueuedAction* after = from->queueAction(&*host, code, 5, &lines[1], -1, context(0));
        EXPECT_EQ(b->next, after);
        EXPECT_EQ(to->tail, a2);
    }
}

TEST_F(ActionQueueTest, ActionStepEmptiesEveryList) {
    ActionQueues queues(gc);
    QueuedAction* deferred =
        queues.deferredActionList->queueAction(&*host, code, 0, &lines[0], -1, context(0));
    QueuedAction* main = queues.actionList->queueAction(&*host, code, 0, &lines[0], -1, context(0));
    queues.initActionList->queueAction(&*host, code, 0, &lines[0], -1, context(0));
    queues.constructActionList->queueAction(&*host, nullptr, 0, &lines[0], -1, context(0));

    // While the actions manager reports work, only the deferred ones move.
    queues.actionStep(1);
    EXPECT_EQ(queues.actionList->head, deferred);
    EXPECT_EQ(deferred->next, main);
    EXPECT_EQ(queues.actionList->tail, main);
    EXPECT_TRUE(queues.deferredActionList->empty());
    EXPECT_FALSE(queues.initActionList->empty());

    queues.actionStep(0);
    for (ActionList* l :
         {queues.actionList, queues.deferredActionList, queues.initActionList, queues.constructActionList}) {
        EXPECT_TRUE(l->empty());
        EXPECT_EQ(l->tail, nullptr);
    }
    // An emptied list takes new records.
    QueuedAction* next = queues.actionList->queueAction(&*host, code, 0, &lines[0], -1, context(0));
    EXPECT_EQ(queues.actionList->head, next);
}

TEST_F(ActionQueueTest, RegistryIterationSkipsRemovedAndNeverVisitsAdded) {
    std::deque<FakeTimeline> timelines(6);
    NewScriptThreadList registry;
    for (int i = 0; i < 5; ++i) registry.add(&timelines[size_t(i)]);
    std::vector<DisplayTimeline*> visited;
    {
        NewScriptThreadListIterator it(registry);
        while (DisplayTimeline* t = it.next()) {
            visited.push_back(t);
            if (t == &timelines[4]) {
                registry.remove(&timelines[2]);
                registry.add(&timelines[5]);
            }
        }
    }
    EXPECT_EQ(visited,
              (std::vector<DisplayTimeline*>{&timelines[4], &timelines[3], &timelines[1], &timelines[0]}));
    EXPECT_EQ(registry.liveCount(), 5);
    // One empty entry in six does not compact.
    EXPECT_EQ(registry.length(), 6);
    // Removing twice, or a timeline never added, changes nothing.
    registry.remove(&timelines[2]);
    EXPECT_EQ(registry.liveCount(), 5);

    registry.remove(&timelines[0]);
    registry.remove(&timelines[1]);
    {
        NewScriptThreadListIterator outer(registry);
        { NewScriptThreadListIterator inner(registry); }
        // Still iterating: no compaction yet.
        EXPECT_EQ(registry.length(), 6);
    }
    EXPECT_EQ(registry.length(), 3);
    EXPECT_EQ(timelines[3].registryIndex, 0u);
    EXPECT_EQ(timelines[4].registryIndex, 1u);
    EXPECT_EQ(timelines[5].registryIndex, 2u);
    registry.remove(&timelines[4]);
    EXPECT_EQ(registry.liveCount(), 2);
}

// ---- "render" registrations

class RenderRegistrationTest : public DisplayListTest {
protected:
    // The registry only compares contexts.
    SecurityContext* context(int i) { return reinterpret_cast<SecurityContext*>(&contextTokens[i]); }
    int contextTokens[2] = {};
};

TEST_F(RenderRegistrationTest, CountedFromVersionTenOnce) {
    for (const int32_t version : {9, 10}) {
        SCOPED_TRACE(version);
        host->rootVersion = version;
        void* o = object(0);
        list->registerRenderListener(o, context(0));
        list->registerRenderListener(o, context(0));
        list->unregisterRenderListener(o, context(0));
        EXPECT_EQ(list->findRenderRegistration(o, context(0)) >= 0, version >= 10);
        list->unregisterRenderListener(o, context(0));
        EXPECT_EQ(list->findRenderRegistration(o, context(0)), -1);
        list->unregisterRenderListener(o, context(0));
    }
}

TEST_F(RenderRegistrationTest, OneEntryPerContextAndNoneForCollectedObjects) {
    void* kept = object(0);
    list->registerRenderListener(kept, context(0));
    list->registerRenderListener(kept, context(1));
    list->registerRenderListener(object(1), context(0));
    EXPECT_EQ(list->findRenderRegistration(kept, context(1)), 1);
    objects->slots[1] = nullptr;
    collect();
    std::vector<RenderListenerRegistry::Entry> out;
    list->copyRenderRegistrations(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].referent(), kept);
    EXPECT_EQ(out[0].context, context(0));
    EXPECT_EQ(out[1].context, context(1));
    // The kept object survives the collection, held by its slot only.
    collect();
    out.clear();
    list->copyRenderRegistrations(out);
    EXPECT_EQ(out.size(), 2u);
}

// An object joining a frame broadcast while the collector marks: the list
// may have been traced already, and the weak reference made for the object
// must outlive the cycle even when the object dies in it (a freed reference
// would read the free list's link as its object).
TEST_F(DisplayListTest, FrameBroadcastEntriesMadeWhileMarkingKeepTheirReferences) {
    void* kept = object(0);
    gc->startIncrementalMark();
    gc->drainMarkStack();
    ASSERT_TRUE(HXgc::GC::isMarked(list));
    FrameBroadcastList& enterFrame = list->frameBroadcasts[FrameBroadcastList::kEnterFrame];
    // The objects that die stay off this frame's stack.
    auto joinDoomed = [&]() __attribute__((noinline)) {
        void* doomed = newObject();
        enterFrame.add(doomed);
        return HXgc::GC::weakRefFor(doomed);
    };
    std::vector<HXgc::GCWeakRef*> refs;
    for (int i = 0; i < 3; i++) refs.push_back(joinDoomed());
    enterFrame.add(kept);
    HXgc::graph::wipeStack();
    gc->finishIncrementalMark(false, true);
    gc->finishLazySweep();
    for (HXgc::GCWeakRef* ref : refs) {
        EXPECT_NE(HXgc::GCBlockHeader::of(ref)->markByte(ref) & HXgc::kStateMask, HXgc::kFree);
        EXPECT_EQ(ref->referent(), nullptr);
    }
    std::vector<void*> live;
    enterFrame.copyLive(live);
    EXPECT_EQ(live, std::vector<void*>{kept});
}

} // namespace
} // namespace player
