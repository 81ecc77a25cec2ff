// The class objects of vantel.ui:Mouse (shows and hides the cursor on the
// player) and of the game input device and control, which script cannot
// instantiate: constructing any of the three raises ArgumentError 2012.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class MouseClass : public ClassClosure {
public:
    explicit MouseClass(VTable* cvtable);
    void hide();
    void show();
};

class GameInputDeviceClass : public ClassClosure {
public:
    explicit GameInputDeviceClass(VTable* cvtable);
};

class GameInputControlClass : public ClassClosure {
public:
    explicit GameInputControlClass(VTable* cvtable);
};

} // namespace qvmplus
