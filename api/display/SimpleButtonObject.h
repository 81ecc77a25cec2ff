// The native half of vantel.display:SimpleButton: a display object that
// shows one of its state objects (up, over, down) as the only child of its
// node and keeps a fourth as its hit area. A button script constructs shows
// the symbol its class is linked to, else the empty button character; its
// states come from its character's records; the shown state is switched here, each
// switch reporting its script errors as uncaught errors of the button.
#pragma once

#include <cstdint>
#include <vector>

#include "api/display/DisplayObject.h"
#include "gc/GCMember.h"

namespace player {
struct CharacterRecord;
class DisplayList;
class PlayerQvmCore;
class SObject;
} // namespace player

namespace qvmplus {

class SimpleButtonObject : public InteractiveObject {
public:
    // Shown states: 0 before the first, 1 up, 2 over, 3 down, 4 over while
    // pressed elsewhere.
    enum State : int32_t { kNoState = 0, kUp = 1, kOver = 2, kDown = 3, kOverPressed = 4 };
    static constexpr uint16_t kEmptyButtonCharacter = 0xFFF6;
    bool defaultTabEnabled() override { return true; }

    using InteractiveObject::InteractiveObject;
    ~SimpleButtonObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    int32_t shownState() const { return state_; }
    // Fills the four states from the records of the node's button
    // character (each record's object in every state it names, a state of
    // several objects a new Sprite holding them by depth) and shows the up
    // state. A button without records keeps its states. Records cut short
    // raise VerifyError 1107.
    void buildStates();
    // Shows the state's object as the node's child (forced: even when that
    // state is shown already).
    void showState(int32_t state, bool forced);
    // Places child under the button's node at index 0 with events: 2007
    // for null, 2024 for the button itself, 2150 for an ancestor.
    void addStateChild(DisplayObject* child);

    // The button flags: 0 useHandCursor and 1 enabled (true until set), 2
    // trackAsMenu (until set, the button definition's track-as-menu flag).
    bool buttonFlag(int32_t bit) const;
    void setButtonFlag(int32_t bit, bool value);
    // The same, where useHandCursor (bit 0) makes the player choose the
    // cursor again.
    void setButtonFlagAndCursor(int32_t bit, bool value);
    void updateButton() { showState(kUp, false); }
    // The player's hit test and trackers: the hit-test state's node, the
    // flags, and the state the trackers show.
    player::SObject* hitTestStateNode() const override { return hitTest_ ? hitTest_->node() : nullptr; }
    bool isSimpleButton() const override { return true; }
    bool simpleButtonFlag(int32_t bit, bool fallback) const override {
        (void)fallback;
        return buttonFlag(bit);
    }
    void showButtonState(int32_t state) override { showState(state, false); }
    // A button whose useHandCursor is false shows no hand over it.
    uint32_t interactionFlags() const override {
        return InteractiveObject::interactionFlags() | (buttonFlag(0) ? 0u : uint32_t(kHandCursorOff));
    }
    // One transform for every button's sounds, the player's.
    ScriptObject* get_soundTransform();
    void set_soundTransform(ScriptObject* value);
    void setUpState(DisplayObject* value);
    void setOverState(DisplayObject* value);
    void setDownState(DisplayObject* value);
    // The natives come from the thin accessor table at the end of the class.

private:
    DisplayObject* objectForState(int32_t state) const;
    // buildStates without the showing: the four slots from the records.
    void fillStates(player::SObject* n, const player::CharacterRecord* c, player::DisplayList* list,
                    player::PlayerQvmCore* core);
    // The object of a state: the only one, else a new Sprite holding them.
    DisplayObject* stateObject(const std::vector<DisplayObject*>& objects);
    // Removes the node's last child (with events when notify); a node
    // without children raises 2006.
    void removeLastChild(bool notify);

    HXgc::GCRCMember<DisplayObject> up_;
    HXgc::GCRCMember<DisplayObject> over_;
    HXgc::GCRCMember<DisplayObject> down_;
    HXgc::GCRCMember<DisplayObject> hitTest_;
    int32_t state_ = kNoState;
    uint8_t buttonFlags_ = 0;
    uint8_t buttonFlagsSet_ = 0;

public:
    // ---- Natives, from the thin accessor table
#define THIN_UPDATE(member, constant, operation)                                                             \
    void member() {                                                                                          \
        operation();                                                                                         \
    }
#define THIN_BUTTON_FLAG(member, bit, operation)                                                             \
    bool get_##member() {                                                                                    \
        return buttonFlag(bit);                                                                              \
    }                                                                                                        \
    void set_##member(bool value) {                                                                          \
        set##operation(bit, value);                                                                          \
    }
#define THIN_STATE(member, state, operation)                                                                 \
    DisplayObject* get_##member() {                                                                          \
        return objectForState(state);                                                                        \
    }                                                                                                        \
    void set_##member(DisplayObject* value) {                                                                \
        operation(value);                                                                                    \
    }
#define THIN_SLOT(member, constant, field)                                                                   \
    DisplayObject* get_##member() {                                                                          \
        return field.get();                                                                                  \
    }                                                                                                        \
    void set_##member(DisplayObject* value) {                                                                \
        field = value;                                                                                       \
    }
#define THIN_ROW_SimpleButton(member, kind, constant, operation) THIN_##kind(member, constant, operation)
#include "api/ThinAccessors.def"
#undef THIN_UPDATE
#undef THIN_BUTTON_FLAG
#undef THIN_STATE
#undef THIN_SLOT
};

class SimpleButtonClass : public ClassClosure {
public:
    explicit SimpleButtonClass(VTable* cvtable) : ClassClosure(cvtable, SimpleButtonObject::createFor) {}
};

} // namespace qvmplus
