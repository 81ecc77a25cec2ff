#include "player/legacy/ScriptFunction.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "gc/GC.h"
#include "player/legacy/ConstantNameTable.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScopeChainLink.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

ScriptFunction* ScriptFunction::create(LegacyPlayer* player, ScriptThread* timeline, const uint8_t* code,
                                       int32_t length, bool secondForm, ScopeChainLink* scope) {
    if (!player || length < 0 || length > kMaxCodeLength || (!code && length > 0)) return nullptr;
    auto* copy = static_cast<uint8_t*>(std::malloc(size_t(length > 0 ? length : 1)));
    if (!copy) return nullptr;
    if (length > 0) std::memcpy(copy, code, size_t(length));
    auto* function =
        new (allocate(player->collector(), sizeof(ScriptFunction))) ScriptFunction(player, secondForm);
    function->code_.adopt(copy, length);
    LegacyDisplayView* view = player->displayView();
    if (ScriptObject* owner = timeline && view ? view->objectOf(timeline) : nullptr)
        HXgc::GC::slotBarrierStore(&function->timeline_, owner->handle(player));
    if (scope) {
        HXgc::RCObject::incrementRef(scope);
        HXgc::GC::slotBarrierStore(&function->scope_, scope);
    }
    function->setSecurityContext(player->currentSecurityContext());
    ScriptObject* prototype = player->createScriptObject(kMinimumCapacity);
    const uint32_t hidden = kVarHidden | kVarPermanent;
    prototype->setVariable(player->constructorAtom(), ScriptAtom::fromObjectPointer(function), hidden);
    function->setVariable(player->prototypeAtom(), ScriptAtom::fromObjectPointer(prototype), hidden);
    return function;
}

ScriptFunction::ScriptFunction(LegacyPlayer* player, bool secondForm)
    : ScriptObject(player, kMinimumCapacity), code_(player->collector()), secondForm_(secondForm ? 1 : 0) {}

ScriptFunction::~ScriptFunction() {
    if (ScopeChainLink* scope = scope_) {
        scope_ = nullptr;
        HXgc::RCObject::decrementRef(scope);
    }
    timeline_ = nullptr;
}

bool ScriptFunction::gcTrace(HXgc::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    gc->tracePointer(timeline_);
    gc->tracePointer(scope_);
    return false;
}

ScriptThread* ScriptFunction::definingTimeline() const {
    LegacyPlayer* owner = player();
    ScriptObject* object = owner && timeline_ ? timeline_->resolve(owner, true) : nullptr;
    return object ? object->displayTimeline() : nullptr;
}

} // namespace player
