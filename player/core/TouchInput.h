// The player's touch state: the records the platform makes of its touches
// (one sample of one touch point each) and of the gestures it recognises,
// the state kept per touch point from its begin to its end (the node it
// began on, the node that last heard its over events), the proximity point
// of a stylus and the target of the gesture under way. Nodes are held
// weakly: one that dies is simply absent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "gc/GCMember.h"
#include "gc/GCRoot.h"
#include "player/core/MouseInput.h"

namespace player {

class SObject;

// The phase bits of a touch record.
enum TouchPhaseBits : uint8_t {
    kTouchMoveBit = 0x1,
    kTouchBeginBit = 0x2,
    kTouchEndBit = 0x4,
    kProximityMoveBit = 0x8,
    kProximityBeginBit = 0x10,
    kProximityEndBit = 0x20,
    kTouchPhaseMask = 0x3F,
};

// One sample of one touch point, in view pixels.
struct TouchEventData {
    uint64_t timestamp = 0;
    // Stable while the finger is down.
    int32_t id = 0;
    // The first finger down.
    bool primaryPoint = false;
    // Extra samples as (x, y, pressure) triples, or null; not kept past the
    // call that delivers the record.
    const float* samples = nullptr;
    uint32_t samplesLength = 0;
    float x = 0, y = 0;
    float contactX = 0, contactY = 0;
    float pressure = 0;
    uint8_t stage = 0;
    // Bit n: tool button n is down.
    uint8_t buttonsDown = 0;
    uint8_t auxFlags = 0;
};

// The phase bits of a gesture record.
enum GesturePhaseBits : int32_t {
    kGestureUpdateBit = 0x1,
    kGestureBeginBit = 0x2,
    kGestureEndBit = 0x4,
    kGestureAllBit = 0x8,
};

// One recognised gesture, in view pixels.
struct GestureRecord {
    // "gestureZoom", "gesturePan", "gestureRotate", "gestureSwipe",
    // "gesturePressAndTap" or "gestureTwoFingerTap".
    const char* type = "";
    int32_t phase = 0;
    // Between the fingers of a two-finger gesture.
    int32_t x = 0, y = 0;
    // 1 for zoom, pan, rotate and swipe.
    uint8_t transform = 0;
    float scaleX = 1, scaleY = 1;
    // A swipe: -1 or 1 on one axis; a press and tap: the tap's offset.
    float offsetX = 0, offsetY = 0;
    // Degrees.
    float rotation = 0;
    // 1 unless the phase is begin or all: the gesture's first target keeps
    // it.
    uint8_t continuing = 0;
};

struct TouchPointState {
    HXgc::GCWeakMember<SObject> over;
    HXgc::GCWeakMember<SObject> target;
    // The latest record of the point (its samples pointer cleared).
    TouchEventData data;
    // The node this point drags (Sprite.startTouchDrag) and its drag, as
    // the mouse's: the pointer position the next move starts from and the
    // constraint.
    HXgc::GCWeakMember<SObject> dragged;
    MouseDrag drag;
};

// The multitouch input modes.
enum MultitouchInputMode : uint8_t { kMultitouchNone = 0, kMultitouchTouchPoint = 1, kMultitouchGesture = 2 };

// The active touch points by id and the proximity point. A root of the
// collector: it traces its weak references, never their objects.
struct TouchTargets : HXgc::GCRoot {
    explicit TouchTargets(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    std::map<int32_t, TouchPointState> points;
    std::unique_ptr<TouchPointState> proximity;
    HXgc::GCWeakMember<SObject> gestureTarget;
};

} // namespace player
