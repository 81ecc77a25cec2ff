// The host object a player toplevel reaches for the platform's answers: the
// window-initialisation service of NativeWindow, the screen list, and the
// capabilities service. This base answers as a platform without the
// feature does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/system/CapabilitiesService.h"
#include "vm/core/Atom.h"

namespace HXgc {
class GC;
}

namespace qvmplus {
class CapabilitiesClass;
class ClassClosure;
class ScriptObject;
class Toplevel;
} // namespace qvmplus

namespace player {

// A screen as the platform lists it: its bounds and visible bounds as
// {left, right, top, bottom} in the platform's units, and its colour depth.
struct ScreenRecord {
    int32_t bounds[4] = {};
    int32_t visibleBounds[4] = {};
    int32_t colorDepth = 0;
};

class ToplevelHost {
public:
    using Atom = qvmplus::Atom;

    virtual ~ToplevelHost() = default;

    // The screen list behind Screen: every screen in the platform's order,
    // the main screen, and the screens meeting the rectangle {left, right,
    // top, bottom}. False where the platform gives no answer.
    virtual bool listScreens(std::vector<ScreenRecord>* screens) { return (void)screens, false; }
    virtual bool mainScreen(ScreenRecord* screen) { return (void)screen, false; }
    virtual bool screensForRectangle(const int32_t (&rect)[4], std::vector<ScreenRecord>* screens) {
        return (void)rect, (void)screens, false;
    }

    // The capabilities service of a Capabilities class object: by default
    // "hasPrinting" read from the legacy capabilities object and the
    // touch-screen kind below.
    virtual std::unique_ptr<CapabilitiesService> createCapabilitiesService(qvmplus::CapabilitiesClass* owner);
    // The device's touch-screen kind (CapabilitiesService::TouchscreenKind);
    // none where the host knows of no touch screen.
    virtual int32_t touchscreenKind() { return CapabilitiesService::kNoTouchscreen; }

private:
    template <class... T>
    static Atom none(T&&...) {
        return qvmplus::undefinedAtom;
    }
};

} // namespace player
