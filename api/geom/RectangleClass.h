// The native half of vantel.geom:Rectangle. Its methods are script code;
// the native side only makes the objects and reads their four Number
// fields (x, y, width, height, in that order) in place.
#pragma once

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace player {
struct SRECT;
}

namespace qvmplus {

class RectangleObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    double x() const { return field(0); }
    double y() const { return field(1); }
    double width() const { return field(2); }
    double height() const { return field(3); }

    // The integer edges nearest to x, y, x + width and y + height (halves to
    // even), no unit conversion and no normalising: a negative extent gives
    // max < min. NaN counts as 0 and values beyond the 32-bit range saturate.
    void toSRECT(player::SRECT& out) const;

private:
    double field(uint32_t index) const;
};

class RectangleClass : public ClassClosure {
public:
    explicit RectangleClass(VTable* cvtable) : ClassClosure(cvtable, RectangleObject::createFor) {}
};

} // namespace qvmplus
