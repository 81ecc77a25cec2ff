#include "api/geom/RectangleClass.h"

#include <cmath>
#include <cstring>

#include "player/geometry/SRECT.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"

namespace qvmplus {

namespace {

// lrint of a value NaN reads as 0 and the 32-bit range bounds; in range,
// the nearest integer with halves to even.
int32_t nearestEdge(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(std::nearbyint(v));
}

} // namespace

ScriptObject* RectangleObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(RectangleObject)))
        RectangleObject(cls->ivtable(), cls->prototype());
}

double RectangleObject::field(uint32_t index) const {
    TraitsBindings::Slot s;
    s.word = traits()->slotWord(index);
    double d;
    std::memcpy(&d, reinterpret_cast<const char*>(this) + s.offset(), sizeof d);
    return d;
}

void RectangleObject::toSRECT(player::SRECT& out) const {
    const double left = x(), top = y();
    out.xmin = nearestEdge(left);
    out.ymin = nearestEdge(top);
    out.xmax = nearestEdge(left + width());
    out.ymax = nearestEdge(top + height());
}

} // namespace qvmplus
