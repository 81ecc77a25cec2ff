// The verifier's rules for access by name, calls, slots and direct method
// calls: where the static type of the object and the name allow it, the
// access is bound early (a slot read or write, a call of a known method, a
// conversion) and its result typed exactly; otherwise it is reported with
// its own opcode for late binding.
#include "vm/bytecode/Verifier.h"

#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/CodeWriter.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/CodeContext.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/VerifyError.h"
#include "vm/qbcformat/Opcodes.h"

namespace qvmplus {

namespace {

bool isPublic(const Namespace* ns) {
    return ns && ns->isPublicNamespace();
}

} // namespace

const Multiname& Verifier::multinameOperand(uint32_t index) {
    checkPoolIndex(index, pool_->multinameCount());
    return pool_->precomputedMultinames()[index];
}

int Verifier::runtimeParts(const Multiname& mn) {
    return (mn.isRuntimeName() ? 1 : 0) + (mn.isRuntimeNamespace() ? 1 : 0);
}

bool Verifier::hasNamespace(const Multiname& mn) {
    return mn.isNsset() ? mn.getNsset() != nullptr : mn.singleNamespace() != nullptr;
}

std::string Verifier::nameText(const Multiname& mn) {
    return PoolObject::textOf(mn.getName());
}

bool Verifier::canBind(const Multiname& mn) {
    return !mn.isAttribute() && !mn.isRuntimeName() && !mn.isRuntimeNamespace() && mn.getName() &&
           hasNamespace(mn);
}

bool Verifier::isPublicRuntimeName(const Multiname& mn) const {
    if (mn.isAttribute() || !mn.isRuntimeName()) return false;
    if (mn.isNsset()) return mn.getNsset() && mn.getNsset()->containsAnyPublicNamespace();
    return isPublic(mn.singleNamespace());
}

// below: stack entries above the runtime parts (0 when they are on top).
void Verifier::checkRuntimeParts(const Multiname& mn, int below) {
    int d = 1 + below;
    if (mn.isRuntimeName()) {
        if (mn.isQualified() && !mn.isNsset()) {
            Traits* have = state_->peek(d).type;
            if (have != types_.string)
                reportFailure(kIllegalOperandTypeError, typeText(have), typeText(types_.string));
        }
        d++;
    }
    if (mn.isRuntimeNamespace()) {
        Traits* have = state_->peek(d).type;
        if (have != types_.namespaceType)
            reportFailure(kIllegalOperandTypeError, typeText(have), typeText(types_.namespaceType));
    }
}

uint32_t Verifier::lookupBinding(Traits* t, const Multiname& mn) {
    if (!t || !canBind(mn)) return binding::kNone;
    t->resolveWithSupertypes(toplevel_);
    TraitsBindings* tb = t->getBindings();
    uint32_t b;
    if (mn.isNsset()) {
        b = tb->lookupNsSetThroughBases(mn.getName(), mn.getNsset());
        if (b == binding::kAmbiguous)
            toplevel_->raiseError(VerifyError::kTypeError, kAmbiguousBindingError,
                                  {PoolObject::displayName(mn)});
    } else {
        b = tb->lookupThroughBases(mn.getName(), mn.singleNamespace());
    }
    return b;
}

MethodInfo* Verifier::methodOfBinding(Traits* t, uint32_t dispatchId) {
    TraitsBindings* tb = t->getBindings();
    return tb->typesValid && dispatchId < tb->methods.size() ? tb->methods[dispatchId] : nullptr;
}

const VerifierSignature& Verifier::signatureOf(MethodInfo* m) {
    if (m == method_) return signature_;
    auto& slot = signatures_[m];
    if (!slot) slot = std::make_unique<VerifierSignature>(m, toplevel_);
    return *slot;
}

Traits* Verifier::typeOfBinding(Traits* t, uint32_t b) {
    if (!t) return nullptr;
    switch (binding::kindOf(b)) {
    case binding::kVarSlot:
    case binding::kConstSlot: {
        TraitsBindings* tb = t->getBindings();
        uint32_t i = binding::idOf(b);
        return tb->typesValid && i < tb->slots.size() ? tb->slots[i].type : nullptr;
    }
    case binding::kGetter:
    case binding::kGetSet: {
        MethodInfo* m = methodOfBinding(t, binding::idOf(b));
        return m ? signatureOf(m).returnType() : nullptr;
    }
    default:
        return nullptr;
    }
}

void Verifier::coerceArguments(MethodInfo* m, uint32_t argc) {
    const VerifierSignature& sig = signatureOf(m);
    if (int64_t(argc) < sig.requiredCount() ||
        (int64_t(argc) > sig.paramCount() && !sig.acceptsExtraArguments()))
        reportFailure(kArgumentCountMismatchError, sig.displayName(), std::to_string(sig.requiredCount()),
                      std::to_string(argc));
    for (uint32_t k = argc; k >= 1; k--) {
        Traits* t = int(k) <= sig.paramCount() ? sig.paramType(int(k)) : nullptr;
        coerceAt(state_->sp() - int(argc - k), t);
    }
    coerceAt(state_->sp() - int(argc), sig.paramType(0));
}

Traits* Verifier::coerceSuperReceiver(int index) {
    Traits* declarer = method_->declaringTraits();
    Traits* base = declarer ? declarer->base() : nullptr;
    if (!base) reportFailure(kIllegalSuperExpressionError, methodName());
    coerceAt(index, base);
    return base;
}

Traits* Verifier::slotTypeChecked(Traits* t, uint32_t slot) {
    if (!t || t->pool() != pool_ || !t->basesInSamePool())
        reportFailure(kIllegalEarlyBindingError, typeText(t));
    t->resolveWithSupertypes(toplevel_);
    TraitsBindings* tb = t->getBindings();
    if (slot == 0 || slot - 1 >= tb->slotCount)
        reportFailure(kSlotExceedsCountError, std::to_string(slot), std::to_string(tb->slotCount),
                      typeText(t));
    return tb->typesValid && slot - 1 < tb->slots.size() ? tb->slots[slot - 1].type : nullptr;
}

void Verifier::rejectAttributeCall(const Multiname& mn) {
    if (mn.isAttribute())
        reportFailure(kIllegalOpcodeMultinameError, PoolObject::displayName(mn), PoolObject::displayName(mn));
}

// Compatibility switch 18: element types of object vectors, for content of
// version 5 on. Without a block environment the default record (all set).
bool Verifier::vectorElementTypes() const {
    CodeContext* context = env_ ? env_->codeContext() : nullptr;
    return !context || !context->compatibilityFlags || context->compatibilityFlags->isSet(18);
}

bool Verifier::bindsName(Traits* t, const Multiname& mn) {
    return t && lookupBinding(t, mn) != binding::kNone;
}

// ---------------------------------------------------------------------------

void Verifier::resolveFindProperty(const uint8_t* pc, uint8_t op, const Multiname& mn, uint32_t index) {
    FrameState* s = state_;
    ScopeTypeChain* chain = declaringScope();
    const int chainSize = chain ? chain->size() : 0;
    if (canBind(mn)) {
        bool blocked = false;
        const int lowest = chainSize == 0 ? 1 : 0;
        for (int i = s->scopeDepth - 1; i >= lowest && !blocked; i--) {
            const FrameSlot& e = s->scopeValue(i);
            if (bindsName(e.type, mn)) {
                writer_->opWithIndex(s, pc, OP_getscopeobject, uint32_t(i), nullptr);
                s->push(e);
                return;
            }
            if (e.isWith) blocked = true;
        }
        for (int i = chainSize - 1; i >= 1 && !blocked; i--) {
            Traits* t = chain->scopeTraitsAt(i);
            if (bindsName(t, mn)) {
                // The captured scope's type goes to the writer too, so that
                // its slots are read as the type lays them out.
                writer_->opWithIndex(s, pc, OP_getouterscope, uint32_t(i), t);
                s->push(t, true);
                return;
            }
            if (chain->isWithAt(i)) blocked = true;
        }
        if (!blocked) {
            MethodInfo* script = DomainRegistry::findScriptInPoolByMultiname(pool_, mn);
            if (script && script != DomainRegistry::kAmbiguousScript) {
                Traits* global = script->declaringTraits();
                if (!global) reportFailure(kCorruptQbcError);
                if (script == method_) {
                    if (chainSize > 0)
                        writer_->opWithIndex(s, pc, OP_getouterscope, 0, nullptr);
                    else
                        writer_->opPlain(s, pc, OP_getglobalscope, nullptr);
                } else {
                    writer_->opWithIndex(s, pc, OP_finddef, index, global);
                }
                s->push(global, true);
                return;
            }
            writer_->opWithIndex(s, pc, op == OP_findproperty ? OP_findpropglobal : OP_findpropglobalstrict,
                                 index, nullptr);
            s->push(types_.object, true);
            return;
        }
    }
    checkRuntimeParts(mn, 0);
    writer_->opWithIndex(s, pc, op, index, types_.object);
    s->pop(runtimeParts(mn));
    s->push(types_.object, true);
}

void Verifier::verifyGetProperty(const uint8_t* pc, const Multiname& mn, int n, uint32_t index) {
    FrameState* s = state_;
    const int objIndex = s->sp() - n + 1;
    Traits* objType = s->value(objIndex).type;
    uint32_t b = lookupBinding(objType, mn);
    Traits* t = typeOfBinding(objType, b);
    checkNullAt(objIndex);
    bool notNull;
    const uint32_t kind = binding::kindOf(b);
    if (kind == binding::kVarSlot || kind == binding::kConstSlot) {
        writer_->opWithIndex(s, pc, OP_getslot, binding::idOf(b), t);
        // A slot of a non-nullable type never reads as null; the global
        // slots "Math" and "Number" of the builtin block are always set.
        notNull = notNullByType(t) ||
                  (types_.object && objType->pool() == types_.object->pool() &&
                   (mn.getName()->matchesLatin1("Math", 4) || mn.getName()->matchesLatin1("Number", 6)));
    } else if (!binding::hasGetter(b)) {
        if (!t && isPublicRuntimeName(mn)) {
            Traits* key = s->stackTop().type;
            const bool numericKey = key == types_.uintType || key == types_.intType || key == types_.number;
            if (objType && (objType == types_.vectorInt || objType == types_.vectorUint ||
                            objType == types_.vectorDouble)) {
                if (numericKey)
                    t = objType == types_.vectorInt    ? types_.intType
                        : objType == types_.vectorUint ? types_.uintType
                                                       : types_.number;
            } else if (objType && types_.vectorObject && objType != types_.vectorObject &&
                       objType->isSubtypeOf(types_.vectorObject) && numericKey && vectorElementTypes()) {
                // Vector.<T>: its element type.
                t = objType->typeParameter;
            }
        }
        writer_->opWithTwoOperands(s, pc, OP_getproperty, index, uint32_t(n), t);
        notNull = notNullByType(t);
    } else {
        MethodInfo* getter = methodOfBinding(objType, binding::idOf(b));
        if (getter) coerceArguments(getter, 0);
        writer_->opWithTwoOperands(s, pc, OP_getproperty, index, uint32_t(n), t);
        notNull = notNullByType(t);
    }
    s->pop(n);
    s->push(t, notNull);
}

uint32_t Verifier::pickFastPath(Traits* owner, const Multiname& mn, uint32_t b, uint32_t argc, bool isMath) {
    const std::string fastName = "_" + nameText(mn);
    Multiname fast = mn;
    fast.setName(core_->internFromUTF8(fastName.data(), int32_t(fastName.size())));
    uint32_t fb = lookupBinding(owner, fast);
    if (binding::kindOf(fb) != binding::kMethod) return b;
    MethodInfo* m = methodOfBinding(owner, binding::idOf(fb));
    if (!m) return b;
    const VerifierSignature& sig = signatureOf(m);
    if (isMath) {
        if (sig.paramCount() != int(argc)) return b;
        for (uint32_t k = 0; k < argc; k++)
            if (!isNumeric(state_->peek(int(argc - k)).type)) return b;
        return fb;
    }
    if (int(argc) < sig.requiredCount() || int(argc) > sig.paramCount()) return b;
    for (uint32_t k = 0; k < argc; k++)
        if (state_->peek(int(argc - k)).type != sig.paramType(int(k) + 1)) return b;
    return fb;
}

bool Verifier::bindCallToMethod(const uint8_t* pc, uint8_t op, const Multiname& mn, Traits* t, uint32_t b,
                                uint32_t argc) {
    if (binding::kindOf(b) != binding::kMethod) return false;
    if (t->itraits && t->itraits->builtinType == BUILTIN_math && t->positionKind() == Traits::kClass)
        b = pickFastPath(t, mn, b, argc, true);
    else if (t->builtinType == BUILTIN_string)
        b = pickFastPath(t, mn, b, argc, false);
    MethodInfo* m = methodOfBinding(t, binding::idOf(b));
    if (!m) return false;
    const VerifierSignature& sig = signatureOf(m);
    if (int64_t(argc) < sig.requiredCount() ||
        (int64_t(argc) > sig.paramCount() && !sig.acceptsExtraArguments()))
        return false;
    coerceArguments(m, argc);
    FrameState* s = state_;
    if (t->isInterface()) {
        writer_->opCall(s, pc, op, m, 0, argc, sig.returnType());
    } else {
        writer_->opCall(s, pc, OP_callmethod, m, binding::idOf(b), argc, sig.returnType());
        if (op == OP_callpropvoid) writer_->opPlain(s, pc, OP_pop, nullptr);
    }
    s->pop(int(argc) + 1);
    pushTypeNotNullByType(sig.returnType());
    if (op == OP_callpropvoid) s->pop(1);
    return true;
}

bool Verifier::bindCallToClass(const uint8_t* pc, uint8_t op, Traits* t, uint32_t b, uint32_t argc) {
    const uint32_t kind = binding::kindOf(b);
    if ((kind != binding::kVarSlot && kind != binding::kConstSlot) || argc != 1) return false;
    Traits* S = typeOfBinding(t, b);
    if (!S || S->positionKind() != Traits::kClass) return false;
    FrameState* s = state_;
    Traits* inst = S->itraits;
    struct Conversion {
        Traits* type;
        uint8_t op;
    };
    const Conversion conversions[] = {{types_.intType, OP_convert_i},
                                      {types_.uintType, OP_convert_u},
                                      {types_.number, OP_convert_d},
                                      {types_.boolean, OP_convert_b},
                                      {types_.string, OP_convert_s}};
    bool converted = false;
    for (const Conversion& c : conversions) {
        if (inst && inst == c.type) {
            writer_->opPlain(s, pc, c.op, c.type);
            s->setType(s->sp(), c.type, true);
            converted = true;
            break;
        }
    }
    if (!converted) {
        // A class of script code (no class object of its own): a call of it
        // coerces its argument to the instance type. A class object of its
        // own may answer a call otherwise (XML("<a/>") parses, Date(0) gives
        // a text, Array(3) a new array), so its calls stay calls.
        const NativeClassEntry* native = S->nativeClass;
        if (S->base() != types_.klass || !inst || (native && native->ownClassObject) ||
            S->nativeSize() != QvmCore::kClassClosureSize)
            return false;
        writer_->opPlain(s, pc, OP_coerce, inst);
        s->setType(s->sp(), inst, s->stackTop().notNull);
    }
    if (op == OP_callpropvoid) {
        writer_->opPlain(s, pc, OP_pop, nullptr);
        writer_->opPlain(s, pc, OP_pop, nullptr);
        s->pop(2);
    } else {
        writer_->opNip(s, pc, 1);
        const FrameSlot top = s->stackTop();
        s->pop(2);
        s->push(top);
    }
    return true;
}

void Verifier::verifyCallProperty(const uint8_t* pc, uint8_t op, const Multiname& mn, uint32_t index,
                                  uint32_t argc) {
    FrameState* s = state_;
    const int n = int(argc) + 1 + runtimeParts(mn);
    checkRuntimeParts(mn, int(argc));
    const int objIndex = s->sp() - n + 1;
    Traits* t = s->value(objIndex).type;
    uint32_t b = lookupBinding(t, mn);
    checkNullAt(objIndex);
    if (t && bindCallToMethod(pc, op, mn, t, b, argc)) return;
    if (t && bindCallToClass(pc, op, t, b, argc)) return;
    writer_->opWithTwoOperands(s, pc, op, index, argc, nullptr);
    s->pop(n);
    s->push(nullptr, false);
    if (op == OP_callpropvoid) s->pop(1);
}

void Verifier::verifySetProperty(const uint8_t* pc, uint8_t op, const Multiname& mn, uint32_t index) {
    FrameState* s = state_;
    const int n = 2 + runtimeParts(mn);
    checkStack(n, 0);
    checkRuntimeParts(mn, 1);
    const int objIndex = s->sp() - n + 1;
    Traits* objType = s->value(objIndex).type;
    uint32_t b;
    Traits* declarer = nullptr;
    if (op == OP_initproperty && objType && canBind(mn)) {
        objType->resolveWithSupertypes(toplevel_);
        b = objType->getBindings()->findWithDeclarer(mn, &declarer);
        if (b == binding::kAmbiguous)
            toplevel_->raiseError(VerifyError::kTypeError, kAmbiguousBindingError,
                                  {PoolObject::displayName(mn)});
    } else {
        b = lookupBinding(objType, mn);
    }
    Traits* T = typeOfBinding(objType, b);
    checkNullAt(objIndex);
    const uint32_t kind = binding::kindOf(b);
    if (binding::hasSetter(b)) {
        MethodInfo* setter = methodOfBinding(objType, binding::idOf(b) + 1);
        Traits* result = nullptr;
        if (setter) {
            coerceArguments(setter, 1);
            result = signatureOf(setter).returnType();
        }
        writer_->opWithTwoOperands(s, pc, op, index, uint32_t(n), result);
    } else if (kind == binding::kVarSlot || (kind == binding::kConstSlot && op == OP_initproperty &&
                                             declarer && declarer->init == method_)) {
        coerceAt(s->sp(), T);
        writer_->opWithTwoOperands(s, pc, OP_setslot, binding::idOf(b), uint32_t(objIndex), T);
    } else {
        if (objType &&
            (objType == types_.vectorInt || objType == types_.vectorUint || objType == types_.vectorDouble) &&
            isPublicRuntimeName(mn)) {
            Traits* key = s->peek(2).type;
            if (key == types_.uintType || key == types_.intType || key == types_.number)
                coerceAt(s->sp(), objType == types_.vectorInt    ? types_.intType
                                  : objType == types_.vectorUint ? types_.uintType
                                                                 : types_.number);
        }
        writer_->opWithTwoOperands(s, pc, op, index, uint32_t(n), T);
    }
    s->pop(n);
}

// ---------------------------------------------------------------------------

void Verifier::verifyNameInstruction(const uint8_t* pc, uint8_t op, const Operands& o) {
    FrameState* s = state_;
    CodeWriter* w = writer_;
    ScopeTypeChain* chain = declaringScope();
    const int chainSize = chain ? chain->size() : 0;
    auto stackCheck = [&](uint64_t pops, int pushes) {
        if (pops > uint64_t(s->stackDepth)) reportFailure(kStackUnderflowError);
        checkStack(int(pops), pushes);
    };

    switch (op) {
    case OP_getproperty: {
        const Multiname& mn = multinameOperand(o.op1);
        const int n = 1 + runtimeParts(mn);
        stackCheck(uint64_t(n), 1);
        checkRuntimeParts(mn, 0);
        verifyGetProperty(pc, mn, n, o.op1);
        break;
    }
    case OP_setproperty:
    case OP_initproperty:
        verifySetProperty(pc, op, multinameOperand(o.op1), o.op1);
        break;
    case OP_findpropstrict:
    case OP_findproperty: {
        if (s->scopeDepth + chainSize == 0) reportFailure(kFindPropertyWithoutScopeError);
        const Multiname& mn = multinameOperand(o.op1);
        stackCheck(uint64_t(runtimeParts(mn)), 1);
        resolveFindProperty(pc, op, mn, o.op1);
        break;
    }
    case OP_getlex: {
        if (s->scopeDepth + chainSize == 0) reportFailure(kFindPropertyWithoutScopeError);
        const Multiname& mn = multinameOperand(o.op1);
        stackCheck(uint64_t(runtimeParts(mn)), 1);
        if ((mn.isRuntimeName() || mn.isRuntimeNamespace()))
            reportFailure(kIllegalOpcodeMultinameError, std::to_string(op), PoolObject::displayName(mn));
        resolveFindProperty(pc, OP_findpropstrict, mn, o.op1);
        verifyGetProperty(pc, mn, 1, o.op1);
        break;
    }
    case OP_finddef: {
        const Multiname& mn = multinameOperand(o.op1);
        stackCheck(uint64_t(runtimeParts(mn)), 1);
        if (!canBind(mn))
            reportFailure(kIllegalOpcodeMultinameError, std::to_string(op), PoolObject::displayName(mn));
        MethodInfo* script = DomainRegistry::findScriptInPoolByMultiname(pool_, mn);
        Traits* t = types_.object;
        if (script && script != DomainRegistry::kAmbiguousScript) {
            t = script->declaringTraits();
            if (!t) reportFailure(kCorruptQbcError);
        }
        w->opWithIndex(s, pc, op, o.op1, t);
        s->push(t, true);
        break;
    }
    case OP_getdescendants:
    case OP_deleteproperty: {
        const Multiname& mn = multinameOperand(o.op1);
        const int n = 1 + runtimeParts(mn);
        stackCheck(uint64_t(n), 1);
        checkRuntimeParts(mn, 0);
        checkNullAt(s->sp() - n + 1);
        w->opPlain(s, pc, op, nullptr);
        s->pop(n);
        if (op == OP_getdescendants)
            s->push(nullptr, false);
        else
            pushTypeNotNullByType(types_.boolean);
        break;
    }
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid: {
        const Multiname& mn = multinameOperand(o.op1);
        stackCheck(uint64_t(o.op2) + 1 + uint64_t(runtimeParts(mn)), 1);
        rejectAttributeCall(mn);
        verifyCallProperty(pc, op, mn, o.op1, o.op2);
        break;
    }
    case OP_constructprop: {
        const Multiname& mn = multinameOperand(o.op1);
        const uint64_t n = uint64_t(o.op2) + 1 + uint64_t(runtimeParts(mn));
        stackCheck(n, 1);
        rejectAttributeCall(mn);
        checkRuntimeParts(mn, int(o.op2));
        const int objIndex = s->sp() - int(n) + 1;
        Traits* objType = s->value(objIndex).type;
        Traits* C = typeOfBinding(objType, lookupBinding(objType, mn));
        checkNullAt(objIndex);
        w->opWithTwoOperands(s, pc, op, o.op1, o.op2, C);
        s->pop(int(n));
        Traits* inst = C ? C->itraits.get() : nullptr;
        s->push(inst, inst != nullptr);
        break;
    }
    case OP_getsuper:
    case OP_setsuper: {
        const Multiname& mn = multinameOperand(o.op1);
        const int n = (op == OP_getsuper ? 1 : 2) + runtimeParts(mn);
        stackCheck(uint64_t(n), op == OP_getsuper ? 1 : 0);
        checkRuntimeParts(mn, op == OP_getsuper ? 0 : 1);
        if (mn.isAttribute()) reportFailure(kIllegalOpcodeMultinameError, PoolObject::displayName(mn));
        const int recv = s->sp() - n + 1;
        Traits* base = coerceSuperReceiver(recv);
        Traits* t = nullptr;
        if (op == OP_getsuper) t = typeOfBinding(base, lookupBinding(base, mn));
        checkNullAt(recv);
        w->opWithTwoOperands(s, pc, op, o.op1, uint32_t(n), base);
        s->pop(n);
        if (op == OP_getsuper) pushTypeNotNullByType(t);
        break;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        const Multiname& mn = multinameOperand(o.op1);
        const uint64_t n = uint64_t(o.op2) + 1 + uint64_t(runtimeParts(mn));
        stackCheck(n, 1);
        if (mn.isAttribute()) reportFailure(kIllegalOpcodeMultinameError, PoolObject::displayName(mn));
        checkRuntimeParts(mn, int(o.op2));
        const int recv = s->sp() - int(n) + 1;
        Traits* base = coerceSuperReceiver(recv);
        Traits* result = nullptr;
        uint32_t b = lookupBinding(base, mn);
        if (binding::kindOf(b) == binding::kMethod) {
            MethodInfo* m = methodOfBinding(base, binding::idOf(b));
            if (!m) reportFailure(kCorruptQbcError);
            result = signatureOf(m).returnType();
        }
        checkNullAt(recv);
        w->opWithTwoOperands(s, pc, op, o.op1, o.op2, base);
        s->pop(int(n));
        pushTypeNotNullByType(result);
        if (op == OP_callsupervoid) s->pop(1);
        break;
    }
    case OP_constructsuper: {
        const uint32_t argc = o.op1;
        stackCheck(uint64_t(argc) + 1, 0);
        const int recv = s->sp() - int(argc);
        Traits* base = coerceSuperReceiver(recv);
        if (base->init) coerceArguments(base->init, argc);
        checkNullAt(recv);
        w->opWithTwoOperands(s, pc, op, 0, argc, base);
        s->pop(int(argc) + 1);
        break;
    }
    case OP_callmethod: {
        stackCheck(uint64_t(o.op2) + 1, 1);
        if (o.op1 == 0) reportFailure(kZeroDispIdError);
        Traits* recv = s->peek(int(o.op2) + 1).type;
        if (!recv) reportFailure(kCorruptQbcError);
        reportFailure(kIllegalEarlyBindingError, typeText(recv));
    }
    case OP_callstatic: {
        if (o.op1 >= pool_->methods.size()) reportFailure(kCorruptQbcError);
        if (env_ && (o.op1 >= env_->methodSlotCount() || !env_->methodAt(o.op1)))
            reportFailure(kCorruptQbcError);
        MethodInfo* m = pool_->methods[o.op1];
        stackCheck(uint64_t(o.op2) + 1, 1);
        const VerifierSignature& sig = signatureOf(m);
        if (!sig.paramType(0)) reportFailure(kCallUnboundFunctionError, sig.displayName(), methodName());
        checkNullAt(s->sp() - int(o.op2));
        coerceArguments(m, o.op2);
        w->opWithTwoOperands(s, pc, op, uint32_t(m->index()), o.op2, sig.returnType());
        s->pop(int(o.op2) + 1);
        pushTypeNotNullByType(sig.returnType());
        break;
    }
    case OP_getslot: {
        stackCheck(1, 1);
        Traits* t = slotTypeChecked(s->stackTop().type, o.op1);
        checkNullAt(s->sp());
        w->opPlain(s, pc, op, nullptr);
        s->setType(s->sp(), t, notNullByType(t));
        break;
    }
    case OP_setslot: {
        stackCheck(2, 0);
        Traits* t = slotTypeChecked(s->peek(2).type, o.op1);
        coerceAt(s->sp(), t);
        checkNullAt(s->sp() - 1);
        w->opPlain(s, pc, op, nullptr);
        s->pop(2);
        break;
    }
    case OP_getglobalslot: {
        stackCheck(0, 1);
        pushGlobalScope();
        Traits* t = slotTypeChecked(s->stackTop().type, o.op1);
        w->opWithIndex(s, pc, op, o.op1 - 1, t);
        s->setType(s->sp(), t, notNullByType(t));
        break;
    }
    case OP_setglobalslot: {
        if (s->scopeDepth == 0 && chainSize == 0) reportFailure(kNoGlobalScopeError);
        Traits* global = chainSize > 0 ? chain->scopeTraitsAt(0) : s->scopeValue(0).type;
        stackCheck(1, 0);
        Traits* t = slotTypeChecked(global, o.op1);
        coerceAt(s->sp(), t);
        w->opWithIndex(s, pc, op, o.op1 - 1, t);
        s->pop(1);
        break;
    }
    default:
        // The block loop has refused every number that is no instruction.
        reportFailure(kIllegalOpcodeError, methodName(), std::to_string(op), std::to_string(pc - code_));
    }
}

} // namespace qvmplus
