// The keyboard focus over sprites in button mode: the tab order by key or by
// explicit index, Tab and Shift-Tab with their edges, focus changes a
// listener prevents, the arrow keys' choice and the keyboard's press.
#include <gtest/gtest.h>

#include <deque>

#include "player/display/tests/RenderTestSupport.h"

namespace player {
namespace {

class TabOrder : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ql3Content.ql3 = true;
        spriteCharacter.kind = kSpriteChar;
        spriteCharacter.content = &ql3Content;
        spriteCharacter.shapeBounds.setEmpty();
        spriteCharacter.edgeBounds.setEmpty();
    }
    // A script sprite in button mode showing a rectangle (pixels).
    SObject* button(int32_t depth, int32_t x, int32_t y, int32_t w = 20, int32_t h = 20) {
        SObject* n = place(&spriteCharacter, depth);
        FakeTimeline& line = timelines.emplace_back();
        line.qvm = true;
        n->timeline = &line;
        void* object = newObject();
        n->setScriptObject(object);
        host->interaction[object] =
            DisplayHost::kMouseEnabled | DisplayHost::kMouseChildren | DisplayHost::kButtonMode;
        place(rect(x, y, x + w, y + h, 0xFF0000FF), 1, n);
        return n;
    }
    std::vector<SObject*> orderNodes() {
        std::vector<SObject*> nodes;
        for (const DisplayList::TabStop& stop : list->buildTabOrder()) nodes.push_back(stop.node);
        return nodes;
    }

    FakeContent ql3Content;
    CharacterRecord spriteCharacter;
    std::deque<FakeTimeline> timelines;
};

TEST_F(TabOrder, ButtonsGoByTheKeyOfTheirBounds) {
    // Placed out of order: the keys sort them.
    SObject* below = button(1, 0, 50);
    SObject* first = button(2, 0, 0);
    SObject* right = button(3, 100, 0);
    list->render();
    const std::vector<DisplayList::TabStop> order = list->buildTabOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].node, first);
    EXPECT_EQ(order[0].key, 0);
    EXPECT_EQ(order[1].node, right);
    EXPECT_EQ(order[1].key, 666);
    EXPECT_EQ(order[2].node, below);
    EXPECT_EQ(order[2].key, 2000);

    // Tab visits them in that order and wraps around; each move was
    // announced first.
    for (SObject* expected : {first, right, below, first}) {
        list->tabNext(false, nullptr);
        EXPECT_EQ(list->tabFocusNode(), expected);
        EXPECT_EQ(list->keyFocus, expected);
    }
    ASSERT_EQ(host->focusChanges.size(), 4u);
    EXPECT_EQ(host->focusChanges[1].node, right);
    EXPECT_EQ(host->focusChanges[1].kind, 2);
    EXPECT_EQ(list->focusRect, (SRECT{0, 400, 0, 400}));
}

TEST_F(TabOrder, MovingTheFocusRepaintsWhereTheRectangleWasAndIsNow) {
    SObject* left = button(1, 0, 0);
    SObject* right = button(2, 36, 20);
    list->render();
    list->setTabFocus(left, 1);
    const SRECT was = list->focusRect;
    list->render();
    list->stageRecord->clearDirty();
    list->setTabFocus(right, 1);
    const SRECT now = list->focusRect;
    ASSERT_FALSE(was.isEmpty());
    ASSERT_FALSE(now.isEmpty());
    const SRECT& dirty = list->stageRecord->dirtyUnion;
    for (const SRECT& focus : {was, now}) {
        SRECT device;
        list->rootState.matrix.transformRect(focus, device);
        EXPECT_LE(dirty.xmin, device.xmin);
        EXPECT_GE(dirty.xmax, device.xmax);
        EXPECT_LE(dirty.ymin, device.ymin);
        EXPECT_GE(dirty.ymax, device.ymax);
    }
    // Giving the focus to nothing repaints the last rectangle too.
    list->render();
    list->stageRecord->clearDirty();
    list->setTabFocus(nullptr, 2);
    EXPECT_FALSE(list->stageRecord->dirtyUnion.isEmpty());
}

TEST_F(TabOrder, AnExplicitIndexKeepsOnlyIndexedObjects) {
    SObject* a = button(1, 0, 0);
    SObject* b = button(2, 100, 0);
    SObject* c = button(3, 0, 50);
    b->setTabIndex(7);
    c->setTabIndex(3);
    list->render();
    EXPECT_EQ(orderNodes(), (std::vector<SObject*>{c, b}));
    EXPECT_EQ(list->buildTabOrder()[1].key, 1) << "keys become positions";
    list->tabNext(false, nullptr);
    EXPECT_EQ(list->tabFocusNode(), c);
    list->tabNext(false, nullptr);
    EXPECT_EQ(list->tabFocusNode(), b);
    (void)a;
}

TEST_F(TabOrder, EdgesAndPreventedChangesKeepTheFocus) {
    SObject* a = button(1, 0, 0);
    SObject* b = button(2, 100, 0);
    list->render();
    list->tabNext(false, nullptr);
    ASSERT_EQ(list->tabFocusNode(), a);

    // Shift-Tab from the first stop with an edge request.
    int32_t edge = 0;
    list->tabNext(true, &edge);
    EXPECT_EQ(edge, -1);
    EXPECT_EQ(list->tabFocusNode(), a);
    // Without one it wraps to the last.
    list->tabNext(true, nullptr);
    EXPECT_EQ(list->tabFocusNode(), b);
    list->tabNext(false, &edge);
    EXPECT_EQ(edge, 1) << "Tab past the last stop";
    EXPECT_EQ(list->tabFocusNode(), b);

    // A listener that prevents the change keeps the focus where it was.
    host->cancelFocus = true;
    list->tabNext(true, &edge);
    EXPECT_EQ(edge, 0);
    EXPECT_EQ(list->tabFocusNode(), b);
    EXPECT_EQ(host->focusChanges.back().node, a) << "the change asked about";
    list->arrowNavigate(3);
    EXPECT_EQ(list->tabFocusNode(), b);
}

TEST_F(TabOrder, ArrowRightPrefersAStopThatOverlapsAcross) {
    SObject* from = button(1, 0, 0);
    button(2, 30, 40);                  // nearer, below the row
    SObject* level = button(3, 200, 5); // farther, in the row
    SObject* under = button(4, 0, 100); // far below, in the column
    list->render();
    list->tabNext(false, nullptr);
    ASSERT_EQ(list->tabFocusNode(), from);
    DisplayList::TabStop best[4];
    list->findDirectionalStops(from, list->focusRect, best);
    EXPECT_EQ(best[2].node, level);
    list->arrowNavigate(2);
    EXPECT_EQ(list->tabFocusNode(), level);
    // Left of it: the one in its row.
    list->arrowNavigate(3);
    EXPECT_EQ(list->tabFocusNode(), from);
    list->arrowNavigate(1);
    EXPECT_EQ(list->tabFocusNode(), under) << "down: the column before the nearer one";
    list->arrowNavigate(0);
    EXPECT_EQ(list->tabFocusNode(), from) << "up the column again";
    // Nothing lies above the top row: the focus stays.
    list->arrowNavigate(0);
    EXPECT_EQ(list->tabFocusNode(), from);
}

TEST_F(TabOrder, TheKeyboardPressesTheFocusedButton) {
    EXPECT_FALSE(list->pressFocusedButton()) << "nothing has the focus";
    SObject* a = button(1, 0, 0);
    list->render();
    list->tabNext(false, nullptr);
    EXPECT_TRUE(list->pressFocusedButton());
    EXPECT_EQ(host->focusClicks, (std::vector<SObject*>{a}));
}

TEST_F(TabOrder, HiddenAndDisabledObjectsAreNoStops) {
    SObject* a = button(1, 0, 0);
    SObject* hidden = button(2, 100, 0);
    SObject* plain = button(3, 0, 50);
    hidden->flags &= ~uint32_t(kNodeVisible);
    host->interaction[plain->getScriptObject()] = DisplayHost::kMouseEnabled;
    list->render();
    EXPECT_EQ(orderNodes(), (std::vector<SObject*>{a})) << "a sprite not in button mode is no stop";
    // tabEnabled set by script: off takes a button out, on brings a plain
    // sprite in.
    host->tabEnabled[a->getScriptObject()] = 0;
    host->tabEnabled[plain->getScriptObject()] = 1;
    EXPECT_EQ(orderNodes(), (std::vector<SObject*>{plain}));
}

} // namespace
} // namespace player
