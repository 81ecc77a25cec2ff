// The native half of vantel.geom:Vector3D. Its methods are script code; the
// 3D natives make new vectors through the script constructor and read and
// write the four Number fields (x, y, z, w, in that order) in place.
#pragma once

#include "player/geometry/Matrix3D.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class Vector3DObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);

    double x() const { return field(0); }
    double y() const { return field(1); }
    double z() const { return field(2); }
    double w() const { return field(3); }
    void setFields(double x, double y, double z, double w);

    // x, y and z rounded to single precision; w as given.
    player::Vector3D toFloats(float w = 0) const;

private:
    double field(uint32_t index) const;
    void setField(uint32_t index, double value);
};

class Vector3DClass : public ClassClosure {
public:
    explicit Vector3DClass(VTable* cvtable) : ClassClosure(cvtable, Vector3DObject::createFor) {}
};

// A new Vector3D made by the script constructor of the caller's player
// library.
Vector3DObject* newVector3D(Toplevel* toplevel, double x, double y, double z, double w);

} // namespace qvmplus
