// Construction by property name and type application.
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {
// The compatibility switch (value 2) under which any object held by a slot
// answers new through its own construct operation.
constexpr uint32_t kConstructAnySlotObjectBit = 1;
} // namespace

Atom Toplevel::constructPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv, VTable* vtable) {
    const Atom receiver = argv[0];
    const uint32_t b = lookupBinding(vtable ? vtable->traits() : nullptr, m);
    ScriptObject* target = nullptr;
    switch (binding::kindOf(b)) {
    case binding::kMethod: {
        MethodEnv* env =
            binding::idOf(b) < vtable->methodCount() ? vtable->methodAt(binding::idOf(b)) : nullptr;
        raiseTypeError1(kCallMethodAsConstructorError,
                        env ? env->method()->name() : core_->multinameDisplayName(&m));
    }
    case binding::kVarSlot:
    case binding::kConstSlot: {
        ScriptObject* o = QvmCore::atomToScriptObject(receiver);
        target = o ? QvmCore::atomToScriptObject(o->readSlotAtom(binding::idOf(b))) : nullptr;
        Traits* classType = core_->builtinTraits(QvmCore::kTraitsClass);
        Traits* functionType = core_->builtinTraits(QvmCore::kTraitsFunction);
        const bool constructible = target && ((classType && target->isSubtypeOf(classType)) ||
                                              (functionType && target->isSubtypeOf(functionType)));
        if (!constructible && !core_->currentCompatibilityFlags()->isSet(kConstructAnySlotObjectBit))
            raiseTypeError1(kNotAConstructorError, core_->multinameDisplayName(&m));
        break;
    }
    case binding::kGetter:
    case binding::kGetSet: {
        Atom only[1] = {receiver};
        target = QvmCore::atomToScriptObject(invokeMethodEnv(vtable, binding::idOf(b), 0, only));
        break;
    }
    case binding::kSetter:
        raiseReferenceErrorOnType(kReadWriteOnlyPropertyError, &m, vtable->traits());
    default: {
        // No fixed binding: the receiver's own property, a primitive's from
        // its class's prototype.
        ScriptObject* holder = QvmCore::atomToScriptObject(receiver);
        if (!holder) holder = prototypeOfAtom(receiver);
        if (!holder) raiseTypeError(kInstantiateNonConstructorError);
        argv[0] = holder->atom();
        target = QvmCore::atomToScriptObject(holder->getPropertyByMultiname(m));
        break;
    }
    }
    if (!target) raiseTypeError(kInstantiateNonConstructorError);
    return target->construct(argc, argv);
}

Atom Toplevel::applyTypeArgs(Atom factory, int32_t argc, Atom* argv) {
    ScriptObject* o = QvmCore::atomToScriptObject(factory);
    if (!o) raiseTypeError(kNonParameterizedTypeError);
    return o->applyTypeArguments(argc, argv);
}

} // namespace qvmplus
