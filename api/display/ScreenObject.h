// The native half of vantel.display:Screen: the platform's screens from
// the screen list of the toplevel's host, each wrapped in a Screen that
// keeps its two rectangles and its colour depth. Only these natives make
// screens; new Screen() from script raises ArgumentError 2012.
#pragma once

#include <vector>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
struct ScreenRecord;
}

namespace qvmplus {

class ArrayObject;
class RectangleObject;

class ScreenObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    ScriptObject* get_bounds() { return bounds_; }
    ScriptObject* get_visibleBounds() { return visibleBounds_; }
    int32_t get_colorDepth() { return colorDepth_; }

private:
    friend class ScreenClass;
    HXgc::GCRCMember<ScriptObject> bounds_;
    HXgc::GCRCMember<ScriptObject> visibleBounds_;
    int32_t colorDepth_ = 0;
};

class ScreenClass : public ClassClosure {
public:
    explicit ScreenClass(VTable* cvtable) : ClassClosure(cvtable, ScreenObject::createFor) {}

    // What the calling code's security domain must hold to ask for screens.
    static constexpr const char* kScreenPrivilege = "screen";

    // ---- Natives
    ArrayObject* get_screens();
    ScreenObject* get_mainScreen();
    ArrayObject* getScreensForRectangle(RectangleObject* rect);

    // A new screen filled from the record.
    ScreenObject* makeScreen(const player::ScreenRecord& record);
    bool making() const { return making_; }

private:
    ArrayObject* screensOf(const std::vector<player::ScreenRecord>& records);

    bool making_ = false;
};

} // namespace qvmplus
