#include "player/legacy/ScopeChainLink.h"

#include <new>

#include "gc/GC.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

ScopeChainLink* ScopeChainLink::create(LegacyPlayer* player, ScriptObject* object, ScopeChainLink* next,
                                       int32_t a, int32_t b) {
    HXgc::GC* gc = player->collector();
    ScriptObjectHandle* handle = object->handle(player);
    void* memory =
        gc->allocate(sizeof(ScopeChainLink), HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers |
                                                 HXgc::GC::kExact | HXgc::GC::kFinalize | HXgc::GC::kZero);
    return new (memory) ScopeChainLink(handle, object, next, a, b);
}

ScopeChainLink::ScopeChainLink(ScriptObjectHandle* handle, ScriptObject* object, ScopeChainLink* next,
                               int32_t a, int32_t b)
    : handle_(handle), object_(object), next_(nullptr), a_(a), b_(b) {
    HXgc::RCObject::incrementRef(object);
    if (next) {
        HXgc::RCObject::incrementRef(next);
        HXgc::GC::slotBarrierStore(&next_, next);
    }
}

ScopeChainLink::~ScopeChainLink() {
    if (ScriptObject* object = object_) {
        object_ = nullptr;
        HXgc::RCObject::decrementRef(object);
    }
    if (ScopeChainLink* next = next_) {
        next_ = nullptr;
        HXgc::RCObject::decrementRef(next);
    }
    handle_ = nullptr;
}

bool ScopeChainLink::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(handle_);
    gc->tracePointer(object_);
    gc->tracePointer(next_);
    return false;
}

int32_t ScopeChainLink::length() const {
    int32_t n = 0;
    for (const ScopeChainLink* link = this; link; link = link->next_) ++n;
    return n;
}

ScriptThread* ScopeChainLink::firstTimeline(LegacyPlayer* player) const {
    LegacyDisplayView* view = player->displayView();
    for (const ScopeChainLink* link = this; link; link = link->next_) {
        ScriptObject* object = link->handle_ ? link->handle_->resolve(player) : nullptr;
        ScriptThread* timeline = object ? object->displayTimeline() : nullptr;
        if (timeline && !(view && view->levelOf(timeline) == LegacyPlayer::kGlobalLevel)) return timeline;
    }
    return nullptr;
}

} // namespace player
