// The player's pointer state: where the pointer was last, which buttons are
// down, the press, click and over targets the script mouse events are
// computed from (weak: a node that dies is simply absent), the drag of a
// display object and the panning of a zoomed stage.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "gc/GCMember.h"
#include "gc/GCRoot.h"
#include "player/geometry/SPOINT.h"
#include "player/geometry/SRECT.h"

namespace player {

class DisplayList;
class SObject;

// The kinds of PlayerMouseInput::mouseEvent.
enum MouseEventKind : int32_t {
    kMouseMoved = 1,
    kMouseRetest = 2,
    kMouseLeftDown = 3,
    kMouseLeftUp = 4,
    kMouseLeftStage = 5,
    kMouseRightDown = 6,
    kMouseRightUp = 7,
    kMouseMiddleDown = 8,
    kMouseMiddleUp = 9,
    kMouseMovedLocked = 11,
};

// Cursor kinds of View::cursorKind.
enum CursorKind : int32_t {
    kCursorHidden = 0,
    kCursorArrow = 1,
    kCursorHand = 2,
    kCursorPanHand = 3,
    kCursorBeam = 4,
};

// The weak targeting records. A root of the collector: it traces its weak
// references, never their objects.
struct MouseTargets : HXgc::GCRoot {
    explicit MouseTargets(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    HXgc::GCWeakMember<SObject> over;
    HXgc::GCWeakMember<SObject> press;
    HXgc::GCWeakMember<SObject> click;
    HXgc::GCWeakMember<SObject> middlePress;
    HXgc::GCWeakMember<SObject> middleClick;
    HXgc::GCWeakMember<SObject> rightPress;
    HXgc::GCWeakMember<SObject> rightClick;
    HXgc::GCWeakMember<SObject> dragged;
    HXgc::GCWeakMember<SObject> lastHandCursor;
    HXgc::GCWeakMember<DisplayList> lastInputList;
    // The over target's path (it, then its ancestors) as it was when the
    // target left the stage; its out and roll-out events follow it once.
    std::deque<HXgc::GCWeakMember<SObject>> savedOverPath;
};

// The drag of one display object by the mouse.
struct MouseDrag {
    bool active = false;
    bool lockCenter = false;
    // The pointer position (view pixels) the next displacement starts from.
    SPOINT start{0, 0};
    // In twips of the node's parent, sides ordered; empty without one.
    SRECT constraint;
};

struct MouseInputState {
    // Last pointer position, view pixels.
    SPOINT last{0, 0};
    // The last rollover test's button state: 1 pressed, 0 released, -1
    // pointer outside the stage.
    int32_t buttonState = 0;
    uint8_t pressed = 0;
    uint8_t buttonDown = 0;
    uint8_t panning = 0;
    SPOINT panAnchor{0, 0};
    // Input is handled only while enabled and not blocked.
    uint8_t inputEnabled = 1;
    uint8_t inputBlocked = 0;
    // Both make the handlers return at once.
    uint8_t busy = 0;
    uint8_t suppress = 0;
    // The platform globals' pressed byte (set while a press lasts).
    uint8_t platformPressed = 0;
    // Milliseconds of the last left click; 0 for none.
    uint64_t lastClickTime = 0;
    // The time stamp (player's clock, ms) of the input being handled, set
    // by the input entry; 0 outside it (the clock is read then).
    uint64_t eventTime = 0;
    // The remembered "useHandCursor" answer of the last hand-cursor node.
    uint8_t lastHandCursorValue = 1;
    // Set once script read the pointer's position (mouseX, mouseY).
    uint8_t positionRead = 0;
    MouseDrag drag;
    // The presses on text fields, counted into taps: the field, time and
    // point (view pixels) of the last and how many came in a row.
    const void* fieldPressNode = nullptr;
    uint64_t fieldPressTime = 0;
    SPOINT fieldPressPoint{0, 0};
    int32_t fieldPresses = 0;
};

} // namespace player
