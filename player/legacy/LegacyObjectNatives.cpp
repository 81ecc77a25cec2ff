// The legacy Object natives (the methods every object inherits, call and
// apply, listener broadcasts, the constructor of "Object" and "Function")
// and the Number and Boolean wrapper classes.
#include <cmath>
#include <string>
#include <vector>

#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyConversions.h"
#include "player/legacy/LegacyHeapHelpers.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"

namespace player {

namespace {

// Most arguments a call or apply passes on: a longer list calls nothing.
constexpr int32_t kMaxPassedArguments = 65535;

// A value as a name atom (names as they are, anything else interned from
// its text).
ScriptAtom objectNativesNameAtom(LegacyPlayer& player, ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    if (v.tag() == ScriptAtom::kNameTag && v.word() > 7) return v;
    const std::string text = player.atomToText(v);
    return player.nameToAtom(text.c_str());
}

void storeResult(LegacyNativeCall& call, ScriptAtom value) {
    ScriptAtom::assignCounted(&call.result, value);
}

// ToObject: objects as they are, primitives boxed.
ScriptAtom toObjectAtom(LegacyPlayer& player, ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    if (v.isObject() || v.kind() == ScriptAtom::kHandle) return v;
    ScriptAtom boxed;
    return player.boxPrimitive(v, &boxed) ? boxed : ScriptAtom::undefined();
}

// The own variable named by a value's text, or null.
ScriptVariable* ownVariableNamed(LegacyPlayer& player, ScriptObject* object, ScriptAtom name) {
    const std::string text = player.atomToText(name);
    return object->findVariableNamed(text.c_str());
}

// Calls function on receiver with the arguments on the stack (count of
// them, the first on top) and stores what it answers.
void callWithReceiver(LegacyPlayer& player, LegacyNativeCall& call, ScriptObject* function,
                      ScriptObject* receiver, int32_t count) {
    QuillonStack& stack = player.operandStack();
    player.callLegacyFunctionAndRun(receiver, nullptr, ScriptAtom::undefined(), count, false, function, 0, 0);
    storeResult(call, stack.pop());
}

void callOrApply(LegacyPlayer& player, LegacyNativeCall& call, bool apply) {
    ScriptObject* function = call.thisAtom.unboxed().asObject();
    if (!function || !function->isFunction()) return;
    RCScriptAtom heldFunction(ScriptAtom::fromObjectPointer(function));
    ScriptObject* receiver = call.argumentCount > 0 ? player.atomToObject(call.argument(0)) : nullptr;
    if (!receiver) receiver = player.globalObject();
    if (!receiver || !player.canScriptAccess(receiver, 1)) return;
    RCScriptAtom heldReceiver(ScriptAtom::fromObjectPointer(receiver));
    QuillonStack& stack = player.operandStack();
    if (!apply) {
        const int32_t count = call.argumentCount > 1 ? call.argumentCount - 1 : 0;
        stack.reserve(count);
        for (int32_t i = call.argumentCount - 1; i >= 1; --i) stack.push(call.argument(i));
        callWithReceiver(player, call, function, receiver, count);
        return;
    }
    ScriptObject* list = call.argumentCount >= 2 ? player.atomToObject(call.argument(1)) : nullptr;
    const int32_t length = list ? list->arrayLength() : 0;
    // An array-like object claiming more arguments than any call takes
    // (a length of 2^31 - 1 would fill the stack until the player aborts)
    // calls nothing.
    if (length > kMaxPassedArguments) return;
    const int32_t count = length > 0 ? length : 0;
    stack.reserve(count);
    for (int32_t i = count - 1; i >= 0; --i) {
        ScriptAtom element;
        list->getElement(i, &element);
        stack.push(element);
    }
    callWithReceiver(player, call, function, receiver, count);
}

void broadcastMessage(LegacyPlayer& player, LegacyNativeCall& call, ScriptObject* object) {
    if (call.argumentCount < 1) return;
    ScriptAtom listeners;
    const ScriptAtom listenersName = player.nameToAtom("_listeners");
    const int32_t found = player.rootCaseSensitive()
                              ? player.getScopedVariable7(object, listenersName, &listeners, 0, nullptr)
                              : player.getScopedVariable(object, listenersName, &listeners, 0, nullptr);
    ScriptObject* list = found ? player.atomToObject(listeners) : nullptr;
    if (!list || !listeners.unboxed().isObject()) return;
    RCScriptAtom heldList(ScriptAtom::fromObjectPointer(list));
    const ScriptAtom event = objectNativesNameAtom(player, call.argument(0));
    if (event.tag() != ScriptAtom::kNameTag) return;
    const int32_t n = call.argumentCount - 1;
    QuillonStack& stack = player.operandStack();

    auto callListener = [&](ScriptAtom element) {
        const ScriptAtom e = element.unboxed();
        if (!e.isObject() && e.kind() != ScriptAtom::kHandle) return;
        ScriptObject* listener = player.atomToObject(e);
        if (!listener) return;
        RCScriptAtom heldListener(ScriptAtom::fromObjectPointer(listener));
        stack.reserve(n);
        for (int32_t i = call.argumentCount - 1; i >= 1; --i) stack.push(call.argument(i));
        if (player.callLegacyFunction(listener, nullptr, event, n, false, nullptr, 0, 0) == 1)
            player.runPendingActions();
        stack.pop();
        call.result = ScriptAtom::fromBool(true);
    };

    if (player.rootContentVersion() < contentversion::kArrayLengthReadOnce) {
        // The length is read again after every call.
        for (int32_t i = 0; i < list->arrayLength(); ++i) {
            ScriptAtom element;
            list->getElement(i, &element);
            callListener(element);
        }
        return;
    }
    // A copy first: listeners added or removed meanwhile do not change the
    // set this broadcast calls.
    const int32_t length = list->arrayLength();
    std::vector<RCScriptAtom> copies(size_t(length > 0 ? length : 0));
    for (int32_t i = 0; i < length; ++i) {
        ScriptAtom element;
        list->getElement(i, &element);
        copies[size_t(i)] = element;
    }
    for (RCScriptAtom& element : copies) callListener(element.get());
}

} // namespace

void legacyObjectNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    const uintptr_t method = call.nativeData;
    if (method == 9) {
        const ScriptAtom argument = call.argument(0).unboxed();
        const bool given = call.argumentCount > 0 && !argument.isUndefined() && !argument.isNull();
        if (!call.construct) {
            if (given) {
                storeResult(call, toObjectAtom(player, argument));
            } else {
                ScriptObject* object = player.createScriptObject(ScriptObject::kMinimumCapacity);
                storeResult(call, ScriptAtom::fromObjectPointer(object));
            }
        } else if (given) {
            ScriptAtom::assignCounted(&call.thisAtom, toObjectAtom(player, argument));
        }
        return;
    }
    if (method > 12) return;
    ScriptObject* object = player.atomToObject(call.thisAtom);
    if (!object) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    switch (method) {
    case 0:
        call.result = ScriptAtom::fromBool(
            call.argumentCount >= 2 &&
            object->watch(objectNativesNameAtom(player, call.argument(0)), call.argument(1),
                          call.argumentCount > 2 ? call.argument(2) : ScriptAtom::undefined(),
                          player.rootCaseSensitive()));
        break;
    case 1:
        call.result = ScriptAtom::fromBool(call.argumentCount >= 1 &&
                                           object->unwatch(objectNativesNameAtom(player, call.argument(0))));
        break;
    case 2: {
        bool added = false;
        if (call.argumentCount >= 3) {
            const ScriptAtom name = objectNativesNameAtom(player, call.argument(0));
            added = name.tag() == ScriptAtom::kNameTag &&
                    object->addProperty(name, call.argument(1), call.argument(2), 0);
        }
        call.result = ScriptAtom::fromBool(added);
        break;
    }
    case 3:
        storeResult(call, call.thisAtom);
        break;
    case 4:
        storeResult(call,
                    ScriptAtom::fromCString(object->isFunction() ? "[type Function]" : "[object Object]",
                                            &player, player.rootContentVersion()));
        break;
    case 5:
    case 7: {
        ScriptVariable* slot =
            call.argumentCount > 0 ? ownVariableNamed(player, object, call.argument(0)) : nullptr;
        const uint32_t excluded = method == 5 ? kVarHiddenFrom6 : kVarHidden;
        call.result = ScriptAtom::fromBool(slot && !(slot->flags() & excluded));
        break;
    }
    case 6: {
        ScriptObject* other = call.argumentCount > 0 ? player.atomToObject(call.argument(0)) : nullptr;
        bool found = false;
        ScriptObject* p = other ? other->getProtoObject() : nullptr;
        for (int32_t steps = 0; p && !found && steps < ScriptObject::kMaxPrototypeSteps; ++steps) {
            found = p == object;
            p = p->getProtoObject();
        }
        call.result = ScriptAtom::fromBool(found);
        break;
    }
    case 8: {
        if (call.argumentCount < 2) return;
        const ScriptAtom klass = call.argument(1).unboxed();
        ScriptObject* classObject = klass.asObject();
        if (!klass.isUndefined() && !klass.isNull() && !(classObject && classObject->isFunction())) {
            call.result = ScriptAtom::fromBool(false);
            return;
        }
        const std::string name = player.atomToText(call.argument(0));
        call.result = ScriptAtom::fromBool(player.registerClass(name.c_str(), classObject));
        break;
    }
    case 10:
    case 11:
        callOrApply(player, call, method == 11);
        break;
    case 12:
        broadcastMessage(player, call, object);
        break;
    default:
        break;
    }
}

void legacyNumberNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    switch (call.nativeData) {
    case 0:
    case 1: {
        ScriptObject* object = player.atomToObject(call.thisAtom);
        if (!object || object->kind() != kNumberKind || !object->nativeData()) return;
        RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
        const double value = *reinterpret_cast<const double*>(object->nativeData());
        if (call.nativeData == 0) {
            call.result = ScriptAtom::fromNumber(value, player.collector());
            return;
        }
        int32_t radix = 10;
        if (call.argumentCount > 0) {
            const double r = player.atomToNumber(call.argument(0), false);
            radix = r >= 2 && r < 37 ? int32_t(r) : 10;
        }
        std::string text;
        if (radix == 10)
            text = numberToText(value);
        else
            text = intToText(doubleToInt32(value), radix).value_or(numberToText(value));
        storeResult(call, ScriptAtom::fromCString(text.c_str(), &player, player.rootContentVersion()));
        return;
    }
    case 2: {
        const double value = call.argumentCount > 0 ? player.atomToNumber(call.argument(0), false) : 0.0;
        if (!call.construct) {
            call.result = ScriptAtom::fromNumber(value, player.collector());
            return;
        }
        ScriptObject* self = call.thisAtom.unboxed().asObject();
        if (!self) return;
        auto* block = new uint8_t[sizeof(double)]();
        *reinterpret_cast<double*>(block) = value;
        self->setNativeData(reinterpret_cast<uintptr_t>(block));
        self->setKind(kNumberKind);
        self->setNativeFinalizer(freeNativeData);
        player.debuggerObjectCreated(self);
        return;
    }
    default:
        return;
    }
}

void legacyBooleanNatives(LegacyPlayer& player, LegacyNativeCall& call) {
    switch (call.nativeData) {
    case 0:
    case 1: {
        ScriptObject* object = player.atomToObject(call.thisAtom);
        if (!object || object->kind() != kBooleanKind) return;
        const bool value = object->nativeData() != 0;
        if (call.nativeData == 0)
            call.result = ScriptAtom::fromBool(value);
        else
            storeResult(call, ScriptAtom::fromCString(value ? "true" : "false", &player,
                                                      player.rootContentVersion()));
        return;
    }
    case 2: {
        const bool value = call.argumentCount > 0 && player.atomToBoolean(call.argument(0));
        if (!call.construct) {
            if (call.argumentCount > 0) call.result = ScriptAtom::fromBool(value);
            return;
        }
        ScriptObject* self = call.thisAtom.unboxed().asObject();
        if (!self) return;
        self->setNativeData(value ? 1 : 0);
        self->setKind(kBooleanKind);
        player.debuggerObjectCreated(self);
        return;
    }
    default:
        return;
    }
}

} // namespace player
