#include "player/core/ActionContext.h"

#include "gc/GC.h"
#include "player/core/CorePlayer.h"
#include "player/display/ActionList.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"

namespace player {

ActionContext::ActionContext(CorePlayer* owner, int32_t count)
    : HXgc::GCRoot(owner->legacy().collector(), true), player(owner),
      outer(owner->legacy().currentActionContext()), argumentCount(count < 0 ? 0 : count) {
    if (argumentCount > 0)
        argumentBase = int32_t(owner->legacy().argumentCopyStack().pushUndefined(uint32_t(argumentCount)));
}

ActionContext::~ActionContext() {
    ScriptAtom::release(&arguments);
    if (activation) ScriptAtom::release(ScriptAtom::fromObjectPointer(activation));
    if (function) ScriptAtom::release(ScriptAtom::fromObjectPointer(function));
    setScope(nullptr);
    // The body goes with the frame: nothing runs it later.
    if (actions && ownsActions) actions->clear();
    actions = nullptr;
}

bool ActionContext::gcTrace(HXgc::GC* gc, size_t) {
    if (arguments.isCounted()) gc->tracePointer(arguments.pointerValue());
    if (activation) gc->tracePointer(activation);
    if (function) gc->tracePointer(function);
    if (scope) gc->tracePointer(scope);
    if (actions) gc->tracePointer(actions);
    return false;
}

ScriptObject* ActionContext::ensureActivation() {
    if (!activation) {
        activation = player->legacy().createScriptObject(4);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(activation));
    }
    return activation;
}

void ActionContext::takeRegisters(uint8_t count) {
    if (registerBase >= 0 || count == 0) return;
    registerBase = int32_t(player->legacy().registerStack().pushUndefined(count));
    registerCount = count;
}

ScriptAtom* ActionContext::registers() {
    return registerBase >= 0 ? player->legacy().registerStack().slot(uint32_t(registerBase)) : nullptr;
}

void ActionContext::setFunction(ScriptObject* f) {
    if (f) ScriptAtom::retain(ScriptAtom::fromObjectPointer(f));
    if (function) ScriptAtom::release(ScriptAtom::fromObjectPointer(function));
    function = f;
}

void ActionContext::setScope(ScopeChainLink* chain) {
    if (chain) HXgc::RCObject::incrementRef(chain);
    if (ScopeChainLink* old = scope) {
        scope = nullptr;
        HXgc::RCObject::decrementRef(old);
    }
    scope = chain;
}

ScriptAtom ActionContext::makeArgumentsObject() {
    ScriptObject* array = player->legacy().createArray(uint32_t(argumentCount > 4 ? argumentCount + 1 : 4));
    if (!array) return ScriptAtom::undefined();
    ScriptAtom result = ScriptAtom::undefined();
    ScriptAtom::assignCounted(&result, ScriptAtom::fromObjectPointer(array));
    const uint32_t flags = kVarHidden | kVarPermanent;
    array->setVariable(player->legacy().nameToAtom("callee"),
                       function ? ScriptAtom::fromObjectPointer(function) : ScriptAtom::null(), flags);
    ScriptObject* calling = outer ? outer->function : nullptr;
    array->setVariable(player->legacy().nameToAtom("caller"),
                       calling ? ScriptAtom::fromObjectPointer(calling) : ScriptAtom::null(), flags);
    QuillonStack& copies = player->legacy().argumentCopyStack();
    for (int32_t i = 0; i < argumentCount && argumentBase >= 0; ++i) {
        const ScriptAtom* value = copies.slot(uint32_t(argumentBase + i));
        array->appendElement(value ? *value : ScriptAtom::undefined());
    }
    return result;
}

namespace {

// The accessors of "arguments" (native data 0 reads, 1 writes): a read of a
// frame that has none makes it from the frame's arguments; a write stores
// the value given; both answer the frame's value.
void legacyArgumentsHook(LegacyPlayer& player, LegacyNativeCall& call) {
    ActionContext* frame = static_cast<PlayerLegacy&>(player).currentActionContext();
    if (!frame) return;
    if (call.nativeData == 1) {
        ScriptAtom::assignCounted(&frame->arguments, call.argument(0).unboxed());
    } else if (frame->arguments.isUndefined()) {
        frame->arguments = frame->makeArgumentsObject();
    }
    ScriptAtom::assignCounted(&call.result, frame->arguments);
}

} // namespace

NativeBlock::NativeFunction PlayerLegacy::argumentsHook() {
    return legacyArgumentsHook;
}

} // namespace player
