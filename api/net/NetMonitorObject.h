// The native half of vantel.net:NetMonitor: the NetStreams of the
// player's connections whose content the caller may access.
#pragma once

#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ArrayObject;

class NetMonitorObject : public EventDispatcherObject {
public:
    NetMonitorObject(VTable* ivtable, ScriptObject* prototype) : EventDispatcherObject(ivtable, prototype) {}
    static ScriptObject* createFor(ClassClosure* cls);
    // The streams as an Array (the script makes the vector).
    ArrayObject* streamsOfCaller();
};

class NetMonitorClass : public ClassClosure {
public:
    explicit NetMonitorClass(VTable* cvtable) : ClassClosure(cvtable, NetMonitorObject::createFor) {}
};

} // namespace qvmplus
