// The platform half of the native application that its menu and key
// natives use, made by the native application on first use. This platform
// has no application menu: no menu, a menu set is ignored, and no key is a
// menu's key equivalent.
#pragma once

#include "vm/core/Atom.h"

namespace player {

class NativeApplicationPlatform {
public:
    virtual ~NativeApplicationPlatform() = default;
    virtual qvmplus::Atom menu() { return qvmplus::nullObjectAtom; }
    virtual void setMenu(qvmplus::Atom menu) { (void)menu; }
    virtual bool performKeyEquivalent(qvmplus::Atom event, qvmplus::Atom application) {
        (void)event;
        (void)application;
        return false;
    }
};

} // namespace player
