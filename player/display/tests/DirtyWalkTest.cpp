#include <gtest/gtest.h>

#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/RenderStateRecord.h"
#include "player/display/SObjectAuxiliaryData.h"
#include "player/display/tests/DisplayTestSupport.h"
#include "player/render/soft/bitmap/BitmapDataCore.h"
#include "player/render/soft/bitmap/BitmapFillRef.h"
#include "player/render/soft/tests/TestRenderHost.h"

namespace player {
namespace {

std::vector<SRECT> dirtyOf(const RenderStateRecord* record) {
    return std::vector<SRECT>(record->dirty.rects, record->dirty.rects + record->dirty.count);
}

MATRIX moved(int32_t tx, int32_t ty) {
    MATRIX m;
    m.setIdentity(false);
    m.tx = tx;
    m.ty = ty;
    return m;
}

// A stage in samples (identity stage matrix) whose record takes dirty
// rectangles; nodes show a 100-by-100 shape at their origin.
class DirtyWalkTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        list = newList();
        list->rootState.matrix.setIdentity(false);
        list->stageRecord->surfaceActive = 1;
        shape.shapeBounds = SRECT{0, 100, 0, 100};
        shape.edgeBounds = shape.shapeBounds;
    }
    // A visible node drawn at its place in an earlier frame.
    SObject* drawnChild(SObject* parent, const MATRIX& m) {
        SObject* n = node();
        DisplayList::addChild(n, parent, 99, false);
        n->setCharacter(&shape);
        n->matrix = m;
        n->flags |= kNodeVisible | kDrawn;
        n->deviceBounds(m, n->boundsCache);
        return n;
    }
    // Forgets what setting up the tree recorded.
    void settle() {
        list->calcDirty();
        list->stageRecord->clearDirty();
        for (SObject* n = list->root()->firstChild; n; n = n->nextSibling) n->flags |= kDrawn;
    }
    CharacterRecord shape;
    DisplayList* list = nullptr;
};

TEST_F(DirtyWalkTest, AMovedNodeInvalidatesItsOldAndNewArea) {
    SObject* n = drawnChild(list->root(), moved(0, 0));
    settle();
    n->matrix = moved(1000, 0);
    n->invalidate(kNodeChanged);
    list->calcDirty();
    // Each widened by two samples' worth; the old one cut by the stage's clip.
    EXPECT_EQ(dirtyOf(list->stageRecord), (std::vector<SRECT>{{0, 104, 0, 104}, {996, 1104, 0, 104}}));
    EXPECT_EQ(n->boundsCache, (SRECT{1000, 1100, 0, 100}));
    EXPECT_EQ(n->flags & (kNodeChanged | kDrawn), 0u);
    EXPECT_EQ(list->root()->flags & kDescendantChanged, 0u);
    EXPECT_EQ(list->needsCalc, 0);

    // Nothing changed since: the next pass records nothing.
    list->stageRecord->clearDirty();
    list->setNeedsCalc();
    list->calcDirty();
    EXPECT_EQ(list->stageRecord->dirty.count, 0);
}

TEST_F(DirtyWalkTest, PendingActionWorkPostponesThePass) {
    SObject* n = drawnChild(list->root(), moved(0, 0));
    settle();
    n->matrix = moved(500, 0);
    n->invalidate(kNodeChanged);
    host->hook = 1;
    list->calcDirty();
    EXPECT_EQ(list->stageRecord->dirty.count, 0);
    EXPECT_EQ(list->needsCalc, 1);
    EXPECT_TRUE(n->flags & kNodeChanged);
    host->hook = 0;
    list->calcDirty();
    EXPECT_EQ(n->boundsCache, (SRECT{500, 600, 0, 100}));
    EXPECT_EQ(dirtyOf(list->stageRecord), (std::vector<SRECT>{{0, 104, 0, 104}, {496, 604, 0, 104}}));
}

TEST_F(DirtyWalkTest, HiddenNodesGiveUpTheirOldAreaOnly) {
    SObject* hidden = drawnChild(list->root(), moved(0, 0));
    SObject* parent = drawnChild(list->root(), moved(2000, 2000));
    parent->setCharacter(nullptr);
    SObject* under = drawnChild(parent, moved(0, 0));
    settle();
    under->flags |= kDrawn;

    hidden->flags &= ~uint32_t(kNodeVisible);
    hidden->invalidate(kNodeChanged);
    parent->flags &= ~uint32_t(kNodeVisible);
    parent->invalidate(kNodeChanged);
    list->calcDirty();
    // The hidden node's old area and the old area of the child under the
    // hidden parent; nothing new.
    EXPECT_EQ(dirtyOf(list->stageRecord), (std::vector<SRECT>{{0, 104, 0, 104}, {1996, 2104, 1996, 2104}}));
    EXPECT_EQ(under->boundsCache, (SRECT{2000, 2100, 2000, 2100}));
    EXPECT_EQ(under->flags & kNodeChanged, 0u);
}

TEST_F(DirtyWalkTest, ChangedPixelsOfAScriptBitmapInvalidateOnlyTheirRectangle) {
    TestRenderHost renderHost;
    auto* bitmap = new BitmapDataCore(&renderHost, 20, 20, false, 0xFF808080, false);
    CharacterRecord c;
    c.kind = kScriptBitmapChar;
    c.shapeBounds = SRECT{0, 400, 0, 400};
    c.edgeBounds = c.shapeBounds;
    SObject* n = drawnChild(list->root(), moved(1000, 0));
    n->setCharacter(&c);
    auto* ref = new BitmapFillRef();
    BitmapFillRef::init(*ref, bitmap, n);
    // The fill reference holds the bitmap from here; its release at the end
    // deletes it.
    bitmap->release(nullptr);
    c.bitmap = ref;
    n->deviceBounds(n->matrix, n->boundsCache);
    settle();

    // One pixel at (5, 7): its rectangle grown by a pixel, in twips at the
    // node's place (and widened by two samples' worth, 4 here).
    bitmap->setPixel32(5, 7, 0xFFFF0000);
    list->calcDirty();
    EXPECT_EQ(dirtyOf(list->stageRecord),
              (std::vector<SRECT>{{1000 + 80 - 4, 1000 + 140 + 4, 120 - 4, 180 + 4}}));
    EXPECT_TRUE(ref->changed.isEmpty());
    EXPECT_EQ(n->flags & 0x8000000u, 0u);
    EXPECT_EQ(n->boundsCache, (SRECT{1000, 1400, 0, 400}));
    list->stageRecord->clearDirty();

    // A move as well: the whole old and new areas.
    bitmap->setPixel32(1, 1, 0xFF00FF00);
    n->matrix = moved(2000, 0);
    n->invalidate(kNodeChanged);
    list->calcDirty();
    EXPECT_EQ(dirtyOf(list->stageRecord), (std::vector<SRECT>{{996, 1404, 0, 404}, {1996, 2404, 0, 404}}));

    c.bitmap = nullptr;
    BitmapFillRef::release(*ref);
    delete ref;
    n->setCharacter(nullptr);
}

TEST_F(DirtyWalkTest, TheClipRectangleCutsBoundsOutsideMasks) {
    struct Case {
        bool underMask;
        SRECT bounds;
    };
    for (const Case& c : {Case{false, SRECT{50, 100, 0, 100}}, Case{true, SRECT{0, 100, 0, 100}}}) {
        SObject* parent = drawnChild(list->root(), moved(0, 0));
        parent->setCharacter(nullptr);
        if (c.underMask) parent->flags |= kIsMask;
        SObject* n = drawnChild(parent, moved(0, 0));
        settle();
        SRECT clip{50, 400, 0, 400};
        list->currentClipRect = &clip;
        n->invalidate(kNodeChanged);
        list->calcDirty();
        list->currentClipRect = nullptr;
        EXPECT_EQ(n->boundsCache, c.bounds) << c.underMask;
        DisplayList::removeChild(parent, false);
    }
}

TEST_F(DirtyWalkTest, ScreenRegionsComeFromTheWalk) {
    DisplayView view;
    list->view = &view;
    SObject* n = drawnChild(list->root(), moved(400, 400));
    settle();
    n->flags &= ~uint32_t(kDrawn);
    n->invalidate(kNodeChanged);
    SRECT out[4];
    ASSERT_EQ(list->collectScreenRegions(out), 1);
    // 396..504 samples at two samples a pixel.
    EXPECT_EQ(out[0], (SRECT{198, 252, 198, 252}));
    list->view = nullptr;
}

} // namespace
} // namespace player
