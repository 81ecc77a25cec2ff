// Coercion of arguments to their declared types on the call path: the cases
// that need no call are decided here.
#include "vm/bytecode/Traits.h"
#include "vm/core/QvmCore.h"
#include "vm/core/Toplevel.h"

namespace qvmplus {

Atom QvmCore::coerceToDeclaredType(Atom a, Traits* type, Toplevel* toplevel) {
    if (!type) return a;
    const uint32_t code = type->builtinType;
    switch (code) {
    case BUILTIN_any:
        return a;
    case BUILTIN_boolean:
        return atomKind(a) == kBooleanType ? a : atomToBooleanAtom(a);
    case BUILTIN_int:
        return atomKind(a) == kIntptrType ? a : intToAtom(atomToInt32(a));
    case BUILTIN_number:
        // An int atom comes back unchanged from numberAtom too.
        return atomKind(a) == kDoubleType ? a : numberAtom(a);
    case BUILTIN_object:
        return a == undefinedAtom ? nullObjectAtom : a;
    case BUILTIN_uint:
        return atomKind(a) == kIntptrType && atomGetInt(a) >= 0 ? a : uintToAtom(uint32_t(atomToInt32(a)));
    default:
        if (atomKindHasBuiltinType(a, code)) return a;
        return toplevel->coerceToType(a, type);
    }
}

} // namespace qvmplus
