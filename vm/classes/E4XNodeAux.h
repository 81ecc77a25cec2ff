// The name record a node uses when its name is in a namespace, or when an
// element carries a notification function: local name, namespace and
// function, all counted. Once a node has one it keeps it.
#pragma once

#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TraceFields.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class E4XNodeAux : public HXgc::GCFinalizedObject {
public:
    static E4XNodeAux* create(HXgc::GC* gc, String* name, Namespace* ns, ScriptObject* notification) {
        return makeExact<E4XNodeAux>(gc, name, ns, notification);
    }
    ~E4XNodeAux() override {
        name.clear();
        ns.clear();
        notification.clear();
    }

    HXgc::GCRCMember<String> name;
    HXgc::GCRCMember<Namespace> ns;
    HXgc::GCRCMember<ScriptObject> notification;

    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, name, notification, ns)

private:
    E4XNodeAux(String* n, Namespace* s, ScriptObject* f) {
        name = n;
        ns = s;
        notification = f;
    }
    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);
};

} // namespace qvmplus
