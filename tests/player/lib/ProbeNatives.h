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

class ProbeBaseObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls) {
        return new (allocate(cls->ivtable(), sizeof(ProbeBaseObject)))
            ProbeBaseObject(cls->ivtable(), cls->prototype());
    }
};

class ProbeBaseClass : public ClassClosure {
public:
    explicit ProbeBaseClass(VTable* cvtable) : ClassClosure(cvtable, ProbeBaseObject::createFor) {}
};

// Fields past its base's native part, each filled with a pattern that no
// script value written over it leaves in place.
class ProbeLeafObject : public ProbeBaseObject {
public:
    static constexpr uint64_t kPattern = 0x5a5a'a5a5'5a5a'a5a5u;
    ProbeLeafObject(VTable* vtable, ScriptObject* delegate) : ProbeBaseObject(vtable, delegate) {
        for (uint64_t& f : fields) f = kPattern;
    }
    static ScriptObject* createFor(ClassClosure* cls) {
        return new (allocate(cls->ivtable(), sizeof(ProbeLeafObject)))
            ProbeLeafObject(cls->ivtable(), cls->prototype());
    }
    bool fieldsIntact() {
        bool intact = true;
        for (uint64_t f : fields) intact = intact && f == kPattern;
        checks++;
        intactChecks += intact ? 1 : 0;
        return intact;
    }
    uint64_t fields[6];
    static inline int checks = 0;
    static inline int intactChecks = 0;
};

class ProbeLeafClass : public ClassClosure {
public:
    explicit ProbeLeafClass(VTable* cvtable) : ClassClosure(cvtable, ProbeLeafObject::createFor) {}
};

} // namespace qvmplus
