#include "vm/classes/BooleanClass.h"

#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

BooleanClass::BooleanClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setBooleanClass(this);
    makePlainPrototype();
}

Atom BooleanClass::construct(int32_t argc, Atom* argv) {
    return argc >= 1 ? QvmCore::atomToBooleanAtom(argv[1]) : falseAtom;
}

} // namespace qvmplus
