// The native half of vantel.ui:Multitouch, a class of static members only:
// the player's multitouch input mode by name, what the device supports and
// whether the primary touch also drives the mouse.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class MultitouchClass : public ClassClosure {
public:
    // Constructing raises ArgumentError 2012.
    explicit MultitouchClass(VTable* cvtable);

    String* get_inputMode();
    // TypeError 2007 for null, ArgumentError 2008 for a name that is not a
    // mode. A mode the device does not support leaves the mode at "none".
    void set_inputMode(String* value);
    bool get_supportsTouchEvents();
    bool get_supportsGestureEvents();
    // The player's gesture names in a new vector; null without any.
    ScriptObject* get_supportedGestures();
    int32_t get_maxTouchPoints();
    bool get_mapTouchToMouse();
    void set_mapTouchToMouse(bool value);
};

} // namespace qvmplus
