// The native half of vantel.events:Event: the state of one event (its
// interned type, its two flags, the phase and targets the dispatch writes,
// and the three bytes its listeners set) and the natives of the script
// class. Every event class of the player library derives from it.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class String;

class EventObject : public ScriptObject {
public:
    static constexpr uint32_t kCapturingPhase = 1;
    static constexpr uint32_t kAtTarget = 2;
    static constexpr uint32_t kBubblingPhase = 3;

    EventObject(VTable* ivtable, ScriptObject* delegate);
    ~EventObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives of Event

    // TypeError 2007 naming type when it is null.
    void ctor(String* type, bool bubbles, bool cancelable);
    String* get_type();
    bool get_bubbles() const { return bubbles_ != 0; }
    bool get_cancelable() const { return cancelable_ != 0; }
    Atom get_target() const;
    Atom get_currentTarget() const;
    uint32_t get_eventPhase() const { return phase_; }
    void stopPropagation() { stopPropagation_ = 1; }
    void stopImmediatePropagation() { stopImmediately_ = 1; }
    void preventDefault() {
        if (cancelable_) defaultPrevented_ = 1;
    }
    bool isDefaultPrevented() const { return defaultPrevented_ != 0; }

    // ---- What the dispatch reads and writes

    // The interned type, null before the constructor native ran.
    String* typeString() const;
    ScriptObject* target() const { return target_.get(); }
    ScriptObject* currentTarget() const { return currentTarget_.get(); }
    void setTarget(ScriptObject* object) { target_.setIn(this, object); }
    void setCurrentTarget(ScriptObject* object) { currentTarget_.setIn(this, object); }
    void setPhase(uint32_t phase) { phase_ = phase; }
    bool bubbles() const { return bubbles_ != 0; }
    bool cancelable() const { return cancelable_ != 0; }
    bool propagationStopped() const { return stopPropagation_ != 0; }
    bool immediatePropagationStopped() const { return stopImmediately_ != 0; }
    bool defaultPrevented() const { return defaultPrevented_ != 0; }

private:
    HXgc::GCAtomSlot type_;
    HXgc::GCRCMember<ScriptObject> target_;
    HXgc::GCRCMember<ScriptObject> currentTarget_;
    uint32_t phase_ = kAtTarget;
    uint8_t bubbles_ = 0;
    uint8_t cancelable_ = 0;
    uint8_t stopPropagation_ = 0;
    uint8_t stopImmediately_ = 0;
    uint8_t defaultPrevented_ = 0;
};

class EventClass : public ClassClosure {
public:
    explicit EventClass(VTable* cvtable) : ClassClosure(cvtable, EventObject::createFor) {}
};

} // namespace qvmplus
