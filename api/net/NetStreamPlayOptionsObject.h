// The native half of vantel.net:NetStreamPlayOptions: a bridge without a
// peer of its own whose values go to the legacy side as copies (the stream
// hands its options over copied, so that what play2 started is not changed
// by later writes to the options).
#pragma once

#include "api/system/shared/QvmBridgeObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class NetStreamPlayOptionsObject : public QvmBridgeObject {
public:
    NetStreamPlayOptionsObject(VTable* ivtable, ScriptObject* prototype);
    static ScriptObject* createFor(ClassClosure* cls);
};

class NetStreamPlayOptionsClass : public ClassClosure {
public:
    explicit NetStreamPlayOptionsClass(VTable* cvtable)
        : ClassClosure(cvtable, NetStreamPlayOptionsObject::createFor) {}
};

} // namespace qvmplus
