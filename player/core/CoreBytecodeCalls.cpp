// The bytecode half of a legacy call: a frame is bound for the function
// (its arguments, registers, activation, this, super and scope chain, as
// the function's header asks), the body is queued on the frame's action
// list, and since this player runs no legacy bytecode the frame is popped
// again at once. The caller gets one result either way: the constructed
// object, else undefined (the body that would have supplied a return value
// is discarded with the frame).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/content/ScriptThread.h"
#include "player/core/ActionContext.h"
#include "player/core/CorePlayer.h"
#include "player/display/ActionList.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptFunction.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/ScriptVariable.h"

namespace player {

namespace {

// The header of a function's code: its parameters, the second form's
// register count and flags, and where the body lies.
struct FunctionHeader {
    struct Parameter {
        uint8_t registerNumber = 0;
        const char* name = nullptr;
    };
    std::vector<Parameter> parameters;
    uint8_t registerCount = 0;
    uint16_t flags = 0;
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
};

// Reads the header within the function's own bytes; false when it runs
// past them or a name is not ended.
bool readHeader(const ScriptFunction& function, FunctionHeader& header) {
    const uint8_t* code = function.code();
    const int32_t length = function.codeLength();
    int32_t at = 0;
    auto u8 = [&](uint8_t& out) {
        if (at + 1 > length) return false;
        out = code[at++];
        return true;
    };
    auto u16 = [&](uint16_t& out) {
        if (at + 2 > length) return false;
        out = uint16_t(code[at] | (code[at + 1] << 8));
        at += 2;
        return true;
    };
    auto name = [&](const char*& out) {
        const void* end = at < length ? std::memchr(code + at, 0, size_t(length - at)) : nullptr;
        if (!end) return false;
        out = reinterpret_cast<const char*>(code + at);
        at = int32_t(static_cast<const uint8_t*>(end) - code) + 1;
        return true;
    };
    uint16_t count = 0;
    if (!u16(count)) return false;
    if (function.secondForm() && !(u8(header.registerCount) && u16(header.flags))) return false;
    header.parameters.resize(count);
    for (FunctionHeader::Parameter& parameter : header.parameters) {
        if (function.secondForm() && !u8(parameter.registerNumber)) return false;
        if (!name(parameter.name)) return false;
    }
    uint16_t size = 0;
    if (!u16(size)) return false;
    header.body = code + at;
    header.bodyLength = std::min<int32_t>(size, length - at);
    return true;
}

} // namespace

int32_t CorePlayer::callBytecodeFunction(ScriptFunction* function, ScriptAtom thisAtom, ScriptObject* holder,
                                         ScriptThread* caller, uint32_t n, bool construct) {
    QuillonStack& stack = legacy().operandStack();
    auto give = [&](ScriptAtom result) { stack.push(construct ? thisAtom : result); };
    FunctionHeader header;
    if (!readHeader(*function, header)) {
        quitting().flagContentError();
        for (uint32_t i = 0; i < n && stack.size() > 0; ++i) stack.pop();
        give(ScriptAtom::undefined());
        return 0;
    }
    LegacyDisplayView* view = legacy().displayView();

    // The code's version decides the scoping and the target.
    ScriptThread* own = function->definingTimeline();
    const int32_t version = own ? (own->hasPlayer() ? own->contentVersion() : 5) : rootContentVersion();
    ScopeChainLink* captured = function->scope();
    ScriptThread* target = nullptr;
    if (version >= contentversion::kLexicalScopes) {
        target = captured ? captured->firstTimeline(&legacy()) : nullptr;
        if (!target) target = caller;
    } else {
        if (ScriptObjectHandle* handle = thisAtom.unboxed().asHandle())
            if (ScriptObject* object = handle->resolve(&legacy(), true)) target = object->displayTimeline();
        if (!target) target = caller;
        if (!target && captured) target = captured->firstTimeline(&legacy());
    }

    auto* frame = new ActionContext(this, int32_t(n));
    frame->actions = ActionList::create(legacy().collector());
    frame->wantsActivation = function->wantsActivation() ? 1 : 0;
    frame->callKind = construct ? ActionContext::kConstruct : ActionContext::kCall;
    frame->setFunction(function);
    legacy_.pushActionContext(frame);
    ScriptObject* activation = frame->wantsActivation ? frame->ensureActivation() : nullptr;
    if (activation) activation->setActivationMarker(true);

    // The scope chain: lexical from version 6, else _global, the target's
    // object and the activation, innermost first.
    if (version >= contentversion::kLexicalScopes) {
        frame->setScope(activation ? activation->pushScopeLink(captured, 0, 0) : captured);
    } else {
        if (ScriptObject* global = legacy().globalObject())
            frame->setScope(global->pushScopeLink(nullptr, 0, 0));
        if (ScriptObject* object = target && view ? view->objectOf(target) : nullptr)
            frame->setScope(object->pushScopeLink(frame->scope, 0, 0));
        if (activation) frame->setScope(activation->pushScopeLink(frame->scope, 0, 0));
    }
    frame->takeRegisters(header.registerCount);

    const uint16_t flags = function->secondForm() ? header.flags : 0;
    ScriptObject* thisObject = nullptr;
    ScriptAtom thisValue = ScriptAtom::undefined();
    if (!(flags & ScriptFunction::kSuppressThis)) {
        thisValue = thisAtom;
        if (ScriptObject* object = thisAtom.unboxed().asObject()) {
            thisObject = object->innermostObject();
            thisValue = thisObject ? ScriptAtom::fromObjectPointer(thisObject) : ScriptAtom::undefined();
        } else if (ScriptObjectHandle* handle = thisAtom.unboxed().asHandle()) {
            thisObject = handle->resolve(&legacy(), true);
        }
    }
    const uint32_t hidden = kVarHidden | kVarPermanent;
    if (activation && !(flags & ScriptFunction::kPreloadThis))
        activation->setVariable(names_[kThisName], thisValue, hidden);
    if (activation && !(flags & (ScriptFunction::kPreloadArguments | ScriptFunction::kSuppressArguments)))
        activation->addArgumentsProperty();

    // The arguments, first popped first, into the frame's copies, then to
    // their registers or the activation.
    QuillonStack& copies = legacy_.argumentCopyStack();
    for (uint32_t i = 0; i < n; ++i) {
        ScriptAtom value = stack.size() > 0 ? stack.pop() : ScriptAtom::undefined();
        if (ScriptAtom* slot = copies.slot(uint32_t(frame->argumentBase) + i))
            ScriptAtom::assignCounted(slot, value);
    }
    ScriptAtom* registers = frame->registers();
    for (size_t i = 0; i < header.parameters.size(); ++i) {
        const FunctionHeader::Parameter& parameter = header.parameters[i];
        const bool given = i < n;
        const ScriptAtom value =
            given ? *copies.slot(uint32_t(frame->argumentBase) + uint32_t(i)) : ScriptAtom::undefined();
        if (registers && parameter.registerNumber != 0 && parameter.registerNumber < frame->registerCount) {
            if (given) ScriptAtom::assignCounted(&registers[parameter.registerNumber], value);
        } else if (activation) {
            activation->setVariable(legacy().nameToAtom(parameter.name), value, 0);
        }
    }

    // super: one view of this, and one more per prototype step to where
    // the function was found.
    ScriptAtom superValue = ScriptAtom::undefined();
    if (version >= contentversion::kLexicalScopes && thisObject &&
        !(flags & ScriptFunction::kSuppressSuper)) {
        ScriptObject* superView = legacy().createScriptObject(4);
        superView->setSuperBase(ScriptAtom::fromObjectPointer(thisObject));
        int32_t steps = 0;
        for (ScriptObject* at = thisObject;
             holder && at && at != holder && steps < ScriptObject::kMaxPrototypeSteps;
             at = at->getProtoObject(), ++steps) {
            ScriptObject* outer = legacy().createScriptObject(4);
            outer->setSuperBase(ScriptAtom::fromObjectPointer(superView));
            superView = outer;
        }
        superValue = ScriptAtom::fromObjectPointer(superView);
        if (activation && !(flags & ScriptFunction::kPreloadSuper))
            activation->setVariable(names_[kSuperName], superValue, hidden);
    }

    // The preloaded registers from register 1, while registers are left.
    uint32_t next = 1;
    auto preload = [&](uint16_t flag, auto&& value) {
        if (!(flags & flag) || !registers || next >= frame->registerCount) return;
        ScriptAtom atom = value();
        ScriptAtom::assignCounted(&registers[next++], atom);
    };
    preload(ScriptFunction::kPreloadThis, [&] { return thisValue; });
    RCScriptAtom arguments;
    preload(ScriptFunction::kPreloadArguments, [&] {
        ScriptAtom made = frame->makeArgumentsObject();
        arguments.set(made);
        ScriptAtom::release(&made);
        return arguments.get();
    });
    preload(ScriptFunction::kPreloadSuper, [&] { return superValue; });
    preload(ScriptFunction::kPreloadRoot, [&] {
        ScriptAtom root = ScriptAtom::undefined();
        if (target) legacy().rootObjectAtom(target, nullptr, legacy().ignoreLockRoot(), &root);
        return root;
    });
    preload(ScriptFunction::kPreloadParent, [&] {
        ScriptAtom parent = ScriptAtom::undefined();
        if (target) legacy().parentObjectAtom(target, true, nullptr, &parent);
        return parent;
    });
    preload(ScriptFunction::kPreloadGlobal, [&] {
        ScriptObject* global = legacy().globalObject();
        return global ? ScriptAtom::fromObjectPointer(global) : ScriptAtom::undefined();
    });

    // The body is queued for the target under the function's context; it
    // is discarded with the frame, which nothing else would pop.
    QueuedAction* body =
        frame->actions
            ? frame->actions->queueAction(&displayHost_, header.body, 0, target, QueuedAction::kPlainBlock,
                                          const_cast<SecurityContext*>(function->securityContext()), function,
                                          header.bodyLength)
            : nullptr;
    RCScriptAtom result;
    if (body && legacy_.bytecodeRunner_) {
        frame->executing = 1;
        frame->contentVersion = uint8_t(std::clamp(version, 0, 255));
        result.set(legacy_.bytecodeRunner_(*frame, *body));
        frame->executing = 0;
    }
    // The result goes on the stack before the frame's objects are let go.
    give(result.get());
    legacy_.popActionContext();
    return body ? 1 : 0;
}

} // namespace player
