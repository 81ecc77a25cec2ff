#include "api/net/NetStreamPlayOptionsObject.h"

namespace qvmplus {

NetStreamPlayOptionsObject::NetStreamPlayOptionsObject(VTable* ivtable, ScriptObject* prototype)
    : QvmBridgeObject(ivtable, prototype) {
    deepCopy_ = kCopyValues;
}

ScriptObject* NetStreamPlayOptionsObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(NetStreamPlayOptionsObject)))
        NetStreamPlayOptionsObject(cls->ivtable(), cls->prototype());
}

} // namespace qvmplus
