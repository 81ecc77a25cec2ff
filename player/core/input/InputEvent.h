// One piece of input as every source hands it to the player: the desktop
// window's pointer and keys, the shell's touches and gestures, the lines of
// an events file. A source only translates what it receives into this
// record; what the input means (which touch is the mouse, how clicks
// count, which node a gesture stays with) is decided by PlayerInput.
#pragma once

#include <cstdint>

#include "player/core/TouchInput.h"

namespace player {

struct InputEvent {
    enum class Kind : uint8_t {
        PointerMove,
        PointerDown,
        PointerUp,
        TouchBegin,
        TouchMove,
        TouchEnd,
        Gesture,
        // The platform held the primary touch back as a hover for as long
        // as it may: the press it held is not coming.
        TouchHover,
        // The platform lost every touch without their ends.
        TouchesLost,
        KeyDown,
        KeyUp,
        // The platform's soft keyboard (keyboard: 0 it went, 1 it came over
        // x, y, width, height, 2 it is about to come, 3 it was hidden).
        SoftKeyboard,
    };
    // The modifier bits.
    enum Modifier : uint8_t { kShift = 1, kControl = 2, kCommand = 4, kAlt = 8 };

    Kind kind = Kind::PointerMove;
    // View pixels.
    double x = 0, y = 0;
    // A touch point's id, the same from its begin to its end.
    int32_t finger = 0;
    // Milliseconds on the player's clock; 0 for "when it arrives".
    uint64_t time = 0;
    // Modifier keys held, beyond the ones the entry follows itself.
    uint8_t modifiers = 0;
    // A key: the script key code and the character it gives (0 for none).
    int32_t keyCode = 0;
    int32_t charCode = 0;
    // A touch: the time the platform stamped its record with, on the
    // platform's own clock (0: the event's time); its contact size,
    // pressure, tool buttons and extra samples
    // ((x, y, pressure) triples, valid for the call only).
    uint64_t stamp = 0;
    float contactX = 1, contactY = 1, pressure = 1;
    uint8_t buttonsDown = 0;
    uint8_t auxFlags = 0;
    const float* samples = nullptr;
    uint32_t samplesLength = 0;
    // A touch that begins: the platform may first offer it as a hover, so
    // the press it gives as the mouse waits for its end (or is dropped by
    // a TouchHover).
    bool holdPress = false;
    // A recognised gesture (kind Gesture); its continuing flag is the
    // entry's.
    GestureRecord gesture;
    // The soft keyboard's state and covered size (kind SoftKeyboard).
    int32_t keyboard = 0;
    double width = 0, height = 0;

    static InputEvent pointer(Kind kind, double x, double y) {
        InputEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        return e;
    }
    static InputEvent touch(Kind kind, int32_t finger, double x, double y) {
        InputEvent e = pointer(kind, x, y);
        e.finger = finger;
        return e;
    }
    static InputEvent key(bool down, int32_t keyCode, int32_t charCode) {
        InputEvent e;
        e.kind = down ? Kind::KeyDown : Kind::KeyUp;
        e.keyCode = keyCode;
        e.charCode = charCode;
        return e;
    }
};

} // namespace player
