// The native half of the test library's Probe class.
#pragma once

#include <cstdint>

#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class ProbeObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls) {
        return new (allocate(cls->ivtable(), sizeof(ProbeObject)))
            ProbeObject(cls->ivtable(), cls->prototype());
    }
    int32_t ping(int32_t n) {
        pings++;
        made = made || constructedHere;
        lastResult = n + 1;
        return lastResult;
    }
    // Set by the factory: the receiver of ping is an instance it made.
    bool constructedHere = true;
    static inline int pings = 0;
    static inline bool made = false;
    static inline int32_t lastResult = 0;
};

class ProbeClass : public ClassClosure {
public:
    explicit ProbeClass(VTable* cvtable) : ClassClosure(cvtable, ProbeObject::createFor) {}
};

} // namespace qvmplus
