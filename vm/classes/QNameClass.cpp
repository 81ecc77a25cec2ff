#include "vm/classes/QNameClass.h"

#include "vm/classes/QNameObject.h"
#include "vm/classes/RegisteredClasses.h"
#include "vm/classes/XMLListClass.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

QNameObject* asQName(Atom a) {
    return atomIsObject(a) ? dynamic_cast<QNameObject*>(QvmCore::atomToScriptObject(a)) : nullptr;
}

bool isQName(Atom a) {
    return asQName(a) != nullptr;
}

bool readQName(Atom v, Multiname* m) {
    QNameObject* q = asQName(v);
    if (!q) return false;
    *m = q->name();
    return true;
}

Atom attributeName(ClassClosure* cls, Atom v) {
    if (QNameObject* q = asQName(v)) {
        if (q->name().isAttribute()) return v;
        Multiname m = q->name();
        m.setFlags(m.flags() | Multiname::kAttribute);
        return QNameObject::create(cls, m)->atom();
    }
    if (atomIsNamespace(v)) {
        String* uri = static_cast<Namespace*>(atomPtr(v))->uri();
        v = uri ? uri->atom() : cls->core()->kstr_empty->atom();
    }
    return QNameObject::create(cls, v, true)->atom();
}

const Toplevel::QNameOps kQNameOps = {readQName, attributeName};

} // namespace

QNameClass::QNameClass(VTable* cvtable) : ClassClosure(cvtable) {
    makePlainPrototype();
    toplevel()->setQNameClass(this, &kQNameOps);
    registerClassObject(this, RegisteredClass::kQName);
    joinXmlClasses(toplevel());
}

QNameClass::~QNameClass() {
    length_ = nullObjectAtom;
}

Atom QNameClass::call(int32_t argc, Atom* argv) {
    if (argc == 1 && isQName(argv[1])) return argv[1];
    return construct(argc, argv);
}

Atom QNameClass::construct(int32_t argc, Atom* argv) {
    if (argc == 0) return QNameObject::create(this, undefinedAtom, false)->atom();
    if (argc == 1) {
        if (isQName(argv[1])) return argv[1];
        return QNameObject::create(this, argv[1], false)->atom();
    }
    Atom nsValue = argv[1];
    if (nsValue == undefinedAtom) return QNameObject::create(this, argv[2], false)->atom();
    Namespace* ns = nullptr;
    if (nsValue > undefinedAtom)
        ns = atomIsNamespace(nsValue) ? static_cast<Namespace*>(atomPtr(nsValue))
                                      : core()->namespaceFromAtom(nsValue, 0);
    return QNameObject::create(this, ns, argv[2], false)->atom();
}

} // namespace qvmplus
