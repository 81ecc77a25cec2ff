// The button state machine over legacy button characters of both forms
// and script sprites in button mode: the transitions a pointer gesture
// gives, what each state shows, the actions and sounds a transition
// starts, track-as-menu and disabled buttons.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "player/display/ActionList.h"
#include "player/display/ButtonRecords.h"
#include "player/display/tests/RenderTestSupport.h"

namespace player {
namespace {

struct ButtonDictionary : FakeContent {
    CharacterRecord* findCharacter(uint16_t id) override {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    std::map<uint16_t, CharacterRecord*> byId;
};

struct LabelTimeline : FakeTimeline {
    bool gotoLabel(const char* label) override {
        labels.push_back(label);
        return true;
    }
    std::vector<std::string> labels;
};

class ButtonTracking : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        actionRoot.emplace(gc, 1);
        list->actionList = ActionList::create(gc);
        actionRoot->slots[0] = list->actionList;
        list->view = &view;
        for (uint16_t id = 1; id <= 4; ++id) dictionary.byId[id] = rect(0, 0, 10 * id, 10, 0xFF0000FF);
        for (uint16_t id = 100; id <= 103; ++id) {
            CharacterRecord& sound = characters.emplace_back();
            sound.id = id;
            sound.kind = kSoundChar;
            dictionary.byId[id] = &sound;
        }
        parentLine.context = reinterpret_cast<SecurityContext*>(&parentLine);
        parentCharacter.kind = kSpriteChar;
        parentCharacter.content = &dictionary;
        clip = place(&parentCharacter, 1);
        clip->timeline = &parentLine;
    }

    // A button with records for up (id 1), over (2), down (3) and hit (4)
    // at depth 1; code 34 adds one condition-action record per transition
    // whose single action byte is the transition's number, code 7 the
    // release action 0x42.
    SObject* button(uint16_t code, int32_t depth, uint8_t menu = 0, bool truncated = false) {
        ShapeBytes& s = bytes.emplace_back();
        if (code == 34) s.u16(0);
        for (uint8_t bits : {0x01, 0x02, 0x04, 0x08}) {
            s.u8(bits).u16(bits == 1 ? 1 : bits == 2 ? 2 : bits == 4 ? 3 : 4).u16(1).matrix();
            if (code == 34) s.u8(0);
        }
        s.u8(0);
        if (code == 34) {
            const int32_t first = s.size();
            s.bytes[0] = uint8_t(first);
            for (int t = 0; t <= 8; ++t) s.u16(t < 8 ? 5 : 0).u16(uint16_t(1u << t)).u8(uint8_t(t));
        } else {
            s.u8(0x42);
        }
        if (truncated) s.bytes.resize(6);
        ShapeBytes& sounds = soundBytes.emplace_back();
        for (uint16_t id = 100; id <= 103; ++id) sounds.u16(id).u8(0);
        CharacterRecord& c = characters.emplace_back();
        c.kind = kButtonChar;
        c.definitionCode = code;
        c.menuFlags = menu;
        c.data = s.bytes.data();
        c.dataLength = s.size();
        c.content = &dictionary;
        c.buttonSounds = sounds.bytes.data();
        c.buttonSoundsLength = sounds.size();
        SObject* b = place(&c, depth, clip);
        b->setButtonState(kButtonIdle, true);
        return b;
    }
    // The action bytes queued since the last call.
    std::vector<int> queued() {
        std::vector<int> out;
        for (QueuedAction* a = list->actionList->head; a; a = a->next)
            out.push_back(a->code ? a->code[0] : -1);
        list->actionList->clear();
        return out;
    }
    std::vector<uint16_t> sounds() {
        std::vector<uint16_t> out;
        out.swap(host->sounds);
        return out;
    }
    // The character id shown by the button's state child.
    int shownId(SObject* b) {
        for (SObject* c = b->firstChild; c; c = c->nextSibling)
            for (auto& [id, record] : dictionary.byId)
                if (record == c->character) return id;
        return 0;
    }

    DisplayView view;
    ButtonDictionary dictionary;
    FakeTimeline parentLine;
    CharacterRecord parentCharacter;
    SObject* clip = nullptr;
    std::deque<ShapeBytes> soundBytes;
    std::optional<Held> actionRoot;
};

TEST_F(ButtonTracking, PressDragOffAndBackOnThenRelease) {
    SObject* b = button(34, 5);
    EXPECT_EQ(shownId(b), 1);
    struct Step {
        SObject* under;
        bool down;
        std::vector<int> actions;
        std::vector<uint16_t> sounds;
        int shown;
    } steps[] = {
        {b, false, {0}, {101}, 2},       // roll over: slot 1
        {b, true, {2}, {102}, 3},        // press: slot 2
        {nullptr, true, {4}, {}, 2},     // drag out: no sound
        {b, true, {5}, {}, 3},           // drag over: no sound
        {b, false, {3}, {103}, 2},       // release: slot 3
        {nullptr, false, {1}, {100}, 1}, // roll out: slot 0
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(list->trackButton(s.under, s.down, 1));
        EXPECT_EQ(queued(), s.actions);
        EXPECT_EQ(sounds(), s.sounds);
        EXPECT_EQ(shownId(b), s.shown);
    }
    EXPECT_EQ(list->mouseTracker.node(), nullptr);
    EXPECT_EQ(list->mouseTracker.state, kButtonIdle);
    EXPECT_FALSE(list->trackButton(nullptr, false, 1)) << "idle and over nothing";
}

TEST_F(ButtonTracking, MenuButtonsTakeAPressFromOutside) {
    SObject* plain = button(34, 5);
    SObject* menu = button(34, 7, 1);
    EXPECT_FALSE(list->trackButton(nullptr, true, 1));
    EXPECT_FALSE(list->trackButton(plain, true, 1)) << "a plain button ignores a drag from outside";
    EXPECT_TRUE(list->trackButton(menu, true, 1));
    EXPECT_EQ(queued(), std::vector<int>{7});
    EXPECT_EQ(list->mouseTracker.node(), menu);
    EXPECT_TRUE(list->trackButton(plain, true, 1));
    EXPECT_EQ(queued(), std::vector<int>{8}) << "a menu button lets go when the pointer leaves";
}

TEST_F(ButtonTracking, LeavingOneButtonForAnotherInOneStep) {
    SObject* first = button(34, 5);
    SObject* second = button(34, 7);
    list->trackButton(first, false, 1);
    queued();
    EXPECT_TRUE(list->trackButton(second, false, 1));
    EXPECT_EQ(queued(), (std::vector<int>{1, 0}));
    EXPECT_EQ(list->mouseTracker.node(), second);
}

TEST_F(ButtonTracking, MouseAndFocusOnOneButtonShowOneState) {
    SObject* b = button(34, 5);
    list->trackButton(b, false, 0);
    list->trackButton(b, true, 0);
    EXPECT_EQ(queued(), (std::vector<int>{0, 2})) << "the focus alone";
    EXPECT_EQ(list->focusTracker.state, kButtonDown);
    list->trackButton(b, false, 1);
    list->trackButton(b, true, 1);
    EXPECT_EQ(queued(), std::vector<int>{})
        << "roll over is not shown, a press not while the focus holds it down";
    EXPECT_EQ(list->mouseTracker.state, kButtonDown);
    list->trackButton(b, false, 0);
    EXPECT_EQ(queued(), std::vector<int>{}) << "the mouse still holds it down";
    list->trackButton(b, false, 1);
    EXPECT_EQ(queued(), std::vector<int>{3}) << "the focus is up now";
    EXPECT_EQ(shownId(b), 2);
}

TEST_F(ButtonTracking, DisabledButtonsStayIdle) {
    SObject* b = button(34, 5);
    host->legacyFlags[{b, "enabled"}] = false;
    list->trackButton(b, false, 1);
    EXPECT_EQ(queued(), std::vector<int>{});
    EXPECT_EQ(sounds(), std::vector<uint16_t>{});
    EXPECT_EQ(list->mouseTracker.state, kButtonIdle);
    EXPECT_EQ(list->mouseTracker.node(), nullptr);
    EXPECT_EQ(b->buttonState(), kButtonIdle);
    EXPECT_EQ(shownId(b), 1);
}

TEST_F(ButtonTracking, FirstFormRunsActionsOnlyOnRelease) {
    SObject* b = button(7, 5);
    list->trackButton(b, false, 1);
    list->trackButton(b, true, 1);
    EXPECT_EQ(queued(), std::vector<int>{});
    list->trackButton(b, false, 1);
    EXPECT_EQ(queued(), std::vector<int>{0x42});
    list->trackButton(nullptr, false, 1);
    EXPECT_EQ(queued(), std::vector<int>{});
}

TEST_F(ButtonTracking, TruncatedRecordsStopTheStateChange) {
    SObject* b = button(7, 5, 0, true);
    EXPECT_TRUE(host->error);
    EXPECT_EQ(b->buttonState(), kButtonNeverShown);
    EXPECT_EQ(b->firstChild, nullptr);
}

// What a button's records ask for, as the script button's state builder
// reads them: record order, each record's state bits and depth under the
// button; a record naming the button or an unknown character passed over;
// first-form colour transforms one per record in order; a cut list false.
TEST_F(ButtonTracking, RecordVisitorGivesEachRecordsPlacementInOrder) {
    ShapeBytes& s = bytes.emplace_back();
    const struct {
        uint8_t bits;
        uint16_t id;
        uint16_t depth;
    } kRecords[] = {{0x05, 2, 3}, {0x08, 1, 1}, {0x01, 77, 2}, {0x02, 50, 4}, {0x02, 3, 2}};
    for (auto& r : kRecords) s.u8(r.bits).u16(r.id).u16(r.depth).matrix();
    s.u8(0);
    // Five colour transforms without alpha (multipliers only, red 100 + i):
    // the five records take them in record order, placed or not.
    ShapeBytes& cx = bytes.emplace_back();
    for (int i = 0; i < 5; ++i)
        cx.bits(1, 2).bits(10, 4).sbits(100 + i, 10).sbits(256, 10).sbits(256, 10).flush();
    CharacterRecord& c = characters.emplace_back();
    c.kind = kButtonChar;
    c.id = 50;
    c.definitionCode = 7;
    c.data = s.bytes.data();
    c.dataLength = s.size();
    c.content = &dictionary;
    dictionary.byId[50] = &c;
    SObject* b = place(&c, 5, clip);
    std::vector<std::tuple<int, CharacterRecord*, int32_t>> seen;
    EXPECT_TRUE(visitButtonRecords(
        b, [&](uint8_t bits, const PlacementRecord& p) { seen.emplace_back(bits, p.character, p.depth); }));
    const std::vector<std::tuple<int, CharacterRecord*, int32_t>> expected = {
        {0x05, dictionary.byId[2], 8}, {0x08, dictionary.byId[1], 6}, {0x02, dictionary.byId[3], 7}};
    EXPECT_EQ(seen, expected) << "unknown id 77 and the button's own id 50 give nothing";

    c.buttonColorTransform = cx.bytes.data();
    c.buttonColorTransformLength = cx.size();
    std::vector<int32_t> reds;
    visitButtonRecords(b, [&](uint8_t, const PlacementRecord& p) { reds.push_back(p.colorTransform.rMul); });
    EXPECT_EQ(reds, (std::vector<int32_t>{100, 101, 104})) << "one transform per record, in record order";

    c.dataLength = 7;
    EXPECT_FALSE(visitButtonRecords(b, [](uint8_t, const PlacementRecord&) {})) << "a list cut short";
    SObject* shape = place(dictionary.byId[1], 9, clip);
    int visits = 0;
    EXPECT_TRUE(visitButtonRecords(shape, [&](uint8_t, const PlacementRecord&) { ++visits; }));
    EXPECT_EQ(visits, 0) << "no button, nothing to visit";
}

TEST_F(ButtonTracking, PlacementShowsUpAndARebuiltButtonKeepsItsTracker) {
    SObject* first = button(34, 5);
    PlacementRecord record;
    record.flags = PlacementRecord::kHasCharacter | PlacementRecord::kHasMatrix;
    record.character = first->character;
    record.depth = 6;
    record.matrix = MATRIX::floating(1, 0, 0, 1);
    SObject* placed = list->placeObject(clip, record);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->buttonState(), kButtonIdle);
    EXPECT_EQ(shownId(placed), 1);
    list->trackButton(placed, false, 1);
    EXPECT_EQ(shownId(placed), 2);
    list->removeAtDepth(clip, 6, nullptr);
    EXPECT_EQ(list->mouseTracker.node(), nullptr);
    SObject* again = list->placeObject(clip, record);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(list->mouseTracker.node(), again) << "same parent, depth, character and ratio";
    EXPECT_EQ(again->buttonState(), kButtonOver);
    EXPECT_EQ(shownId(again), 2);
    queued();
    list->trackButton(nullptr, false, 1);
    EXPECT_EQ(queued(), std::vector<int>{1});
}

TEST_F(ButtonTracking, ScriptSimpleButtonsHitThroughTheirHitTestState) {
    FakeContent ql3;
    ql3.ql3 = true;
    CharacterRecord& buttonCharacter = characters.emplace_back();
    buttonCharacter.kind = kButtonChar;
    buttonCharacter.content = &ql3;
    SObject* b = place(&buttonCharacter, 9);
    void* object = newObject();
    b->setScriptObject(object);
    host->simpleButtons.insert(object);
    SObject* hitState = node();
    hitState->setCharacter(rect(40, 30, 60, 40, 0xFF0000FF));
    hitState->matrix = MATRIX::floating(1, 0, 0, 1);
    host->hitStates[object] = hitState;
    list->render();
    EXPECT_EQ(list->hitTest({50, 35}, 0), b) << "the hit-test state is tested though it is shown nowhere";
    EXPECT_EQ(list->hitTest({10, 35}, 0), nullptr);
    host->interaction[object] = DisplayHost::kMouseChildren;
    list->clearHitCache();
    EXPECT_EQ(list->hitTest({50, 35}, 0), nullptr) << "mouseEnabled off";

    b->setButtonState(kButtonDown, false);
    b->setButtonState(kButtonDown, false);
    b->setButtonState(kButtonDown, true);
    EXPECT_EQ(host->simpleButtonStates, (std::vector<int32_t>{3, 3}))
        << "an unchanged state only when forced";
}

TEST_F(ButtonTracking, ScriptSpritesInButtonModeGoToStateLabels) {
    CharacterRecord& spriteCharacter = characters.emplace_back();
    spriteCharacter.kind = kSpriteChar;
    FakeContent ql3;
    ql3.ql3 = true;
    spriteCharacter.content = &ql3;
    SObject* s = place(&spriteCharacter, 9);
    LabelTimeline line;
    line.qvm = true;
    s->timeline = &line;
    void* object = newObject();
    s->setScriptObject(object);
    host->interaction[object] = 3 | DisplayHost::kButtonMode;
    for (bool down : {false, true, false}) list->trackButton(s, down, 1);
    list->trackButton(nullptr, false, 1);
    EXPECT_EQ(line.labels, (std::vector<std::string>{"_over", "_down", "_over", "_up"}));
    s->timeline = nullptr;
}

} // namespace
} // namespace player
