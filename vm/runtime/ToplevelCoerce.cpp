// Coercion of arguments to their declared types on the call path: the cases
// that need no call are decided here.
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

Atom Toplevel::coerceToDeclaredType(Atom a, Traits* type) {
    QvmCore* core = core_;
    if (!type) return a;
    // The word 0 an untyped slot of a fresh activation holds is null.
    if (a == kUnusedAtomTag) a = nullObjectAtom;
    const uint32_t code = type->builtinType;
    switch (code) {
    case BUILTIN_any:
        return a;
    case BUILTIN_boolean:
        return atomKind(a) == kBooleanType ? a : core->atomToBooleanAtom(a);
    case BUILTIN_int:
        return atomKind(a) == kIntptrType ? a : core->intToAtom(core->atomToInt32(a));
    case BUILTIN_number:
        // An int atom comes back unchanged from numberAtom too.
        return atomKind(a) == kDoubleType ? a : core->numberAtom(a);
    case BUILTIN_object:
        return a == undefinedAtom ? nullObjectAtom : a;
    case BUILTIN_uint:
        return atomKind(a) == kIntptrType && atomGetInt(a) >= 0
                   ? a
                   : core->uintToAtom(uint32_t(core->atomToInt32(a)));
    default:
        if (core->atomKindHasBuiltinType(a, code)) return a;
        return coerceToType(a, type);
    }
}

} // namespace qvmplus
