#include "api/geom/Vector3DClass.h"

#include <cstring>

#include "player/core/PlayerQvmCore.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

ScriptObject* Vector3DObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(Vector3DObject)))
        Vector3DObject(cls->ivtable(), cls->prototype());
}

double Vector3DObject::field(uint32_t index) const {
    TraitsBindings::Slot s;
    s.word = traits()->slotWord(index);
    double d;
    std::memcpy(&d, reinterpret_cast<const char*>(this) + s.offset(), sizeof d);
    return d;
}

void Vector3DObject::setField(uint32_t index, double value) {
    TraitsBindings::Slot s;
    s.word = traits()->slotWord(index);
    std::memcpy(reinterpret_cast<char*>(this) + s.offset(), &value, sizeof value);
}

void Vector3DObject::setFields(double x, double y, double z, double w) {
    setField(0, x);
    setField(1, y);
    setField(2, z);
    setField(3, w);
}

player::Vector3D Vector3DObject::toFloats(float w) const {
    return {float(x()), float(y()), float(z()), w};
}

Vector3DObject* newVector3D(Toplevel* toplevel, double x, double y, double z, double w) {
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core->playerClass(toplevel, "vantel.geom:Vector3D");
    if (!cls)
        toplevel->raiseOfClassIndex(Toplevel::kClassReferenceError, kVariableNotDefinedError,
                                    core->internStaticLatin1("vantel.geom:Vector3D"));
    Atom argv[5] = {nullObjectAtom, core->doubleToAtom(x), core->doubleToAtom(y), core->doubleToAtom(z),
                    core->doubleToAtom(w)};
    return static_cast<Vector3DObject*>(QvmCore::atomToScriptObject(cls->construct(4, argv)));
}

} // namespace qvmplus
