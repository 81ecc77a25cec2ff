// Legacy function calls: the one entry point through which player code
// invokes legacy functions, with its deferral, recursion limit and the
// native path; pushing arguments and broadcastMessage.
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "player/content/ClipActions.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/StringRep16.h"
#include "player/security/SecurityContextScope.h"

#include "player/geometry/TagBuffer.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptFunction.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/ScriptVariable.h"

namespace player {

PendingLegacyCall::~PendingLegacyCall() {
    for (ScriptAtom& a : arguments) ScriptAtom::release(&a);
}

bool PendingLegacyCall::gcTrace(HXgc::GC* gc, size_t) {
    for (ScriptObjectHandle* h : {thisObject, caller, function})
        if (h) gc->tracePointer(h);
    auto trace = [gc](ScriptAtom a) {
        const uint32_t tag = a.tag();
        if (tag != ScriptAtom::kIntegerTag && tag != ScriptAtom::kConstantTag && a.word() > 7)
            gc->tracePointer(a.pointerValue());
    };
    trace(name);
    for (ScriptAtom a : arguments) trace(a);
    return false;
}

namespace {

// Pops n arguments and pushes the undefined result of a call that was not
// made.
int32_t failCall(QuillonStack& stack, int32_t n) {
    for (int32_t i = 0; i < n && stack.size() > 0; ++i) stack.pop();
    stack.push(ScriptAtom::undefined());
    return 0;
}

ScriptObjectHandle* handleFor(LegacyPlayer* player, ScriptObject* object) {
    return object ? ScriptObjectHandle::create(player, object) : nullptr;
}

} // namespace

void PlayerLegacy::addPendingCall(std::unique_ptr<PendingLegacyCall> call) {
    pendingCalls_.push_back(std::move(call));
}

void PlayerLegacy::cancelPendingTimerCalls(const void* timer) {
    for (auto& call : pendingCalls_)
        if (call->kind == PendingLegacyCall::kIntervalCall && call->timer == timer) call->cancelled = true;
}

bool PlayerLegacy::defersLegacyCalls() const {
    return actionsBusy_ && player_.settings().manager();
}

void PlayerLegacy::setNativeCallDepth(int32_t depth) {
    if (depth >= int32_t(player_.recursionLimit_)) {
        scriptAborted_ = 1;
        return;
    }
    nativeDepth_ = uint16_t(depth < 0 ? 0 : depth);
    if (legacyCallDepth() == 0) player_.releaseRetiredBuffers();
}

void PlayerContentHost::retireFileBuffer(TagBuffer* buffer) {
    if (!buffer) return;
    if (player_.legacy_.legacyCallDepth() == 0) {
        buffer->release();
        return;
    }
    player_.retiredBuffers_.push_back(buffer);
}

void CorePlayer::releaseRetiredBuffers() {
    std::vector<TagBuffer*> buffers;
    buffers.swap(retiredBuffers_);
    for (TagBuffer* buffer : buffers) buffer->release();
}

bool PlayerLegacy::resolveFunction(ScriptObject* thisObject, ScriptThread* caller, ScriptAtom name,
                                   ScriptObject* function, int32_t lookupFlags, bool construct,
                                   ScriptAtom& functionAtom, ScriptAtom& thisAtom, ScriptObject** holder) {
    functionAtom = thisAtom = ScriptAtom::undefined();
    *holder = nullptr;
    if (function) {
        functionAtom = ScriptAtom::fromObjectPointer(function);
        thisAtom = thisObject ? ScriptAtom::fromObjectPointer(thisObject) : ScriptAtom::undefined();
        return true;
    }
    StringRep16* text = name.unboxed().isStringLike() ? name.unboxed().asString() : nullptr;
    if (!text || text->isEmpty()) {
        functionAtom = thisObject ? ScriptAtom::fromObjectPointer(thisObject) : ScriptAtom::undefined();
        return true;
    }
    if (!thisObject) {
        ScriptAtom owner = ScriptAtom::undefined();
        if (!getVariableByPath(caller, name, &functionAtom, &owner, uint32_t(lookupFlags))) return false;
        thisAtom = owner;
        return true;
    }
    thisAtom = ScriptAtom::fromObjectPointer(thisObject);
    const uint32_t options = construct ? 0u : uint32_t(LegacyPlayer::kReportHolder);
    ScriptObject* found = nullptr;
    const int32_t hit = rootCaseSensitive()
                            ? getScopedVariable7(thisObject, name, &functionAtom, options, &found)
                            : getScopedVariable(thisObject, name, &functionAtom, options, &found);
    *holder = found;
    return hit == 1;
}

int32_t PlayerLegacy::callLegacyFunction(ScriptObject* thisObject, ScriptThread* caller, ScriptAtom name,
                                         int32_t argumentCount, bool construct, ScriptObject* function,
                                         int32_t lookupFlags, int32_t mode) {
    QuillonStack& stack = operandStack();
    if (scriptAborted_) return 0;
    if (argumentCount < 0) argumentCount = 0;

    // Deferred while the actions manager is busy.
    if (defersLegacyCalls()) {
        if (pendingCalls_.size() >= kMaxPendingCalls) return failCall(stack, argumentCount);
        auto call = std::make_unique<PendingLegacyCall>(collector());
        call->thisObject = handleFor(this, thisObject);
        call->function = handleFor(this, function);
        call->name = name;
        call->argumentCount = argumentCount;
        call->construct = construct;
        call->lookupFlags = lookupFlags;
        for (int32_t i = 0; i < argumentCount && stack.size() > 0; ++i) {
            ScriptAtom a = stack.pop();
            ScriptAtom::retain(a);
            call->arguments.push_back(a);
        }
        addPendingCall(std::move(call));
        stack.push(ScriptAtom::undefined());
        return 0;
    }

    ScriptAtom functionAtom, thisAtom;
    ScriptObject* holder = nullptr;
    const bool found = resolveFunction(thisObject, caller, name, function, lookupFlags, construct,
                                       functionAtom, thisAtom, &holder);
    if (frameDepth_ >= player_.recursionLimit_ || nativeDepth_ >= player_.recursionLimit_) {
        scriptAborted_ = 1;
        return failCall(stack, argumentCount);
    }
    ScriptObject* callee = found ? functionAtom.unboxed().asObject() : nullptr;
    if (!callee) return failCall(stack, argumentCount);

    SecurityContextScope calleeScope(&player_.security_,
                                     const_cast<SecurityContext*>(callee->securityContext()));
    // Calling a super view calls the constructor of the class above: the
    // "__constructor__" of the view's holder (the wrapped view, else the
    // wrapped object's prototype), with the view as this; a native one
    // runs as a construction.
    bool forceConstruct = false;
    if (callee->isSuperView()) {
        ScriptObject* wrapped = callee->ownerObject();
        ScriptObject* owner = !wrapped                 ? nullptr
                              : wrapped->isSuperView() ? wrapped
                                                       : wrapped->getProtoObject();
        ScriptVariable* slot =
            owner ? owner->findVariable(player_.nameAtom(CorePlayer::kConstructorHiddenName)) : nullptr;
        if (ScriptObject* constructor = slot ? slot->value.unboxed().asObject() : nullptr) {
            thisAtom = ScriptAtom::fromObjectPointer(callee);
            callee = constructor;
            functionAtom = ScriptAtom::fromObjectPointer(constructor);
            forceConstruct = true;
        }
    }

    if (construct && !function) {
        ScriptObject* made = createScriptObject(4);
        thisAtom = ScriptAtom::fromObjectPointer(made);
        if (ScriptVariable* prototype = callee->findVariable(prototypeAtom()))
            made->setProtoVariable(prototype->value.unboxed());
        if (!rootCaseSensitive()) made->setVariable(constructorAtom(), functionAtom, 0x101);
        made->setVariable(player_.nameAtom(CorePlayer::kConstructorHiddenName), functionAtom, 0x81);
    }
    // Constructing the caller timeline's object: the timeline's object gets
    // its handle and its construct actions go first (they are queued, so
    // the timeline is still there for the constructor), then the values of
    // its initialisation object, which the constructor finds set. The
    // class of a placed clip runs on the clip's own object (mode 1 with its
    // function given), with or without the construct flag.
    if (mode == 1 && caller) {
        if (LegacyDisplayView* view = displayView())
            if (ScriptObject* object = view->objectOf(caller)) object->handle(this);
        caller->fireEvent(clipevent::kConstruct, 0, false);
        player_.applyInitialValues(caller);
    }

    // Only the values that are there; the byte size checked in size_t.
    const uint32_t n = std::min<uint32_t>(uint32_t(argumentCount), stack.size());
    if (size_t(n) > SIZE_MAX / sizeof(ScriptAtom)) {
        player_.quitting().flagContentError();
        return failCall(stack, int32_t(n));
    }

    NativeBlock::NativeFunction native =
        callee->nativeBlock() ? callee->nativeBlock()->nativeFunction : nullptr;
    if (!native) {
        auto* bytecode = dynamic_cast<ScriptFunction*>(callee);
        if (!bytecode) return failCall(stack, int32_t(n));
        return player_.callBytecodeFunction(bytecode, thisAtom, holder, caller, n, construct);
    }

    // Up to 32 arguments on the C stack, more on the collector's temporary
    // stack (both are scanned by the collector).
    std::array<ScriptAtom, 32> local;
    HXgc::GC::TempStackCookie cookie;
    ScriptAtom* arguments = local.data();
    if (n > local.size())
        arguments =
            static_cast<ScriptAtom*>(collector()->pushTempStack(uint32_t(n * sizeof(ScriptAtom)), cookie));
    for (uint32_t i = 0; i < n; ++i) arguments[i] = stack.pop();

    LegacyNativeCall call;
    call.caller = caller;
    call.argumentCount = int32_t(n);
    call.arguments = arguments;
    call.construct = construct || forceConstruct;
    // A native sees what a super view stands for.
    if (ScriptObject* self = thisAtom.unboxed().asObject(); self && self->isSuperView()) {
        ScriptObject* inner = self->innermostObject();
        thisAtom = inner ? ScriptAtom::fromObjectPointer(inner) : ScriptAtom::undefined();
    }
    call.thisAtom = thisAtom;
    call.nativeData = callee->nativeData();
    call.function = callee;
    // A native that would reach the limit aborts the script and does not
    // run; one that runs gives back exactly the depth it found, whatever
    // the limit became meanwhile.
    const uint16_t depthBefore = nativeDepth_;
    setNativeCallDepth(int32_t(depthBefore) + 1);
    if (nativeDepth_ == depthBefore) {
        call.construct = false;
        call.result = ScriptAtom::undefined();
    } else {
        // Through the legacy floor's dispatch, which keeps its own call
        // depth; a call it refuses yields undefined.
        if (!callNative(callee, call)) {
            call.construct = false;
            call.result = ScriptAtom::undefined();
        }
        nativeDepth_ = depthBefore;
        if (legacyCallDepth() == 0) player_.releaseRetiredBuffers();
    }
    stack.push(call.construct ? call.thisAtom : call.result);
    if (cookie.gc) cookie.gc->restoreTempStack(cookie.savedTop);
    return 0;
}

void PlayerLegacy::pushArgument(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    if (v.kind() == ScriptAtom::kHandle) {
        ScriptObject* object = v.asHandle()->resolve(this);
        operandStack().push(object ? ScriptAtom::fromObjectPointer(object) : ScriptAtom::null());
        return;
    }
    if (ScriptObject* object = v.asObject()) {
        operandStack().push(canScriptAccess(object) ? v : ScriptAtom::null());
        return;
    }
    operandStack().push(value);
}

bool PlayerLegacy::broadcastMessage(ScriptObject* object, ScriptAtom message, const ScriptAtom* arguments,
                                    int32_t argumentCount, bool restricted) {
    (void)restricted;
    // An aborted script's calls leave the stack as it is: push nothing.
    if (scriptAborted_) return false;
    for (int32_t i = argumentCount - 1; i >= 0; --i) pushArgument(arguments[i]);
    pushArgument(message);
    const int32_t queued = callLegacyFunction(object, nullptr, nameToAtom("broadcastMessage"),
                                              argumentCount + 1, false, nullptr, 0, 2);
    if (queued == 1) runPendingActions();
    const ScriptAtom result = operandStack().pop();
    return result.word() == ScriptAtom::kTrueWord;
}

bool PlayerLegacy::broadcastToGlobal(const char* path, ScriptAtom eventName, const ScriptAtom* arguments,
                                     int32_t argumentCount, bool restricted, bool sameView,
                                     DisplayList* view) {
    // The handlers may change the table: the globals are held for the walk.
    const std::vector<ScriptObject*> globals = legacyGlobals();
    std::vector<std::unique_ptr<RCScriptAtom>> held;
    for (ScriptObject* global : globals)
        held.push_back(std::make_unique<RCScriptAtom>(ScriptAtom::fromObjectPointer(global)));
    bool answered = false;
    for (ScriptObject* global : globals) {
        auto* context = const_cast<SecurityContext*>(global->securityContext());
        // All content of this system is on the stage list: a domain with a
        // context takes part only when the stage is the view asked for.
        if (sameView && context && view != player_.stage_) continue;
        SecurityContextScope scope(&player_.security_, context);
        ScriptObject* target = global;
        for (const char* part = path; target && part && *part;) {
            const char* dot = std::strchr(part, '.');
            const std::string name = dot ? std::string(part, size_t(dot - part)) : std::string(part);
            ScriptVariable* variable = target->findVariable(nameToAtom(name.c_str()));
            target = variable ? variable->value.unboxed().asObject() : nullptr;
            part = dot ? dot + 1 : nullptr;
        }
        if (target && broadcastMessage(target, eventName, arguments, argumentCount, restricted))
            answered = true;
    }
    return answered;
}

} // namespace player
