// The native half of vantel.events:ThrottleEvent: the event's state only;
// its state name and frame rate are script slots.
#pragma once

#include "player/core/EventObject.h"

namespace qvmplus {

class ThrottleEventObject : public EventObject {
public:
    using EventObject::EventObject;
    static ScriptObject* createFor(ClassClosure* cls) {
        return new (allocate(cls->ivtable(), sizeof(ThrottleEventObject)))
            ThrottleEventObject(cls->ivtable(), cls->prototype());
    }
};

class ThrottleEventClass : public ClassClosure {
public:
    explicit ThrottleEventClass(VTable* cvtable) : ClassClosure(cvtable, ThrottleEventObject::createFor) {}
};

} // namespace qvmplus
