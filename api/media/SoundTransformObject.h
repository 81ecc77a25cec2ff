// The native half of vantel.media:SoundTransform: the volume and the four
// channel gains as five Numbers, stored as given (no range test, NaN
// kept), and their conversion to and from the mixer's integer transform.
#pragma once

#include "player/media/SoundXform.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class Toplevel;

class SoundTransformObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    double get_volume() const { return volume; }
    void set_volume(double value) { volume = value; }
    double get_leftToLeft() const { return leftToLeft; }
    void set_leftToLeft(double value) { leftToLeft = value; }
    double get_leftToRight() const { return leftToRight; }
    void set_leftToRight(double value) { leftToRight = value; }
    double get_rightToRight() const { return rightToRight; }
    void set_rightToRight(double value) { rightToRight = value; }
    double get_rightToLeft() const { return rightToLeft; }
    void set_rightToLeft(double value) { rightToLeft = value; }

    double volume = 1;
    double leftToLeft = 1;
    double leftToRight = 0;
    double rightToRight = 1;
    double rightToLeft = 0;
};

class SoundTransformClass : public ClassClosure {
public:
    explicit SoundTransformClass(VTable* cvtable) : ClassClosure(cvtable, SoundTransformObject::createFor) {}
};

// Each value x 100, truncated toward zero; NaN gives 0 and values past the
// 32-bit range saturate.
player::SoundXform soundXformFromTransform(const SoundTransformObject* transform);
// A new SoundTransform (through its script constructor) holding each field / 100.
SoundTransformObject* soundTransformFromXform(Toplevel* toplevel, const player::SoundXform& xform);
// The percent form of one value, as above.
int32_t soundPercentOf(double value);

} // namespace qvmplus
