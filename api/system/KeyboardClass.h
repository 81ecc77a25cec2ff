// The native half of vantel.ui:Keyboard, a class of static members only:
// what the device says of its keyboard, and whether the calling code may
// see the keys of the content that last had them.
#pragma once

#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class String;

class KeyboardClass : public ClassClosure {
public:
    // Constructing raises ArgumentError 2012.
    explicit KeyboardClass(VTable* cvtable);

    // The platform reports no toggle states: both false.
    bool get_capsLock();
    bool get_numLock();
    // The device's on-screen keyboard: true.
    bool get_hasVirtualKeyboard();
    // "none": the platform reports no physical keyboard.
    String* get_physicalKeyboardType();
    // True while no key has been recorded with a security context, else
    // whether the caller's context may access that one; error 2000 without
    // a calling script.
    bool isAccessible();
};

} // namespace qvmplus
