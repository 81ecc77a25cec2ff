#include "player/core/EventObject.h"

#include "player/core/TextEventObject.h"

#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

EventObject::EventObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate) {}

EventObject::~EventObject() {
    type_ = 0;
    target_.clear();
    currentTarget_.clear();
    phase_ = 0;
    bubbles_ = cancelable_ = stopPropagation_ = stopImmediately_ = defaultPrevented_ = 0;
}

ScriptObject* EventObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(EventObject))) EventObject(cls->ivtable(), cls->prototype());
}

bool EventObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        type_.trace(gc);
        target_.trace(gc);
        currentTarget_.trace(gc);
    }
    return more;
}

void EventObject::ctor(String* type, bool bubbles, bool cancelable) {
    if (!type) toplevel()->raiseNullArgumentError("type");
    type_.setIn(this, (type->isInterned() ? type : core()->internStringObject(type))->atom());
    bubbles_ = bubbles ? 1 : 0;
    cancelable_ = cancelable ? 1 : 0;
}

String* EventObject::typeString() const {
    return type_.get() ? reinterpret_cast<String*>(type_.get() & ~uintptr_t(7)) : nullptr;
}

String* EventObject::get_type() {
    return type_.get() ? core()->atomToString(type_.get()) : nullptr;
}

Atom EventObject::get_target() const {
    return target_ ? target_->atom() : nullObjectAtom;
}

Atom EventObject::get_currentTarget() const {
    return currentTarget_ ? currentTarget_->atom() : nullObjectAtom;
}

} // namespace qvmplus

// ---- Text events

namespace qvmplus {

ScriptObject* TextEventObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(TextEventObject)))
        TextEventObject(cls->ivtable(), cls->prototype());
}

void TextEventObject::copyNativeData(TextEventObject* other) {
    if (!other || !other->nativeData_) return;
    attachNativeData(*other->nativeData_);
}

void TextEventObject::attachNativeData(const player::VantelKey& key) {
    auto copy = std::make_unique<player::VantelKey>(key);
    copy->securityContext = nullptr;
    nativeData_ = std::move(copy);
}

} // namespace qvmplus
