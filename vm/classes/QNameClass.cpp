#include "vm/classes/QNameClass.h"

#include "vm/classes/QNameObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"

namespace qvmplus {

namespace {

bool isQName(Atom a) {
    return atomIsObject(a) && dynamic_cast<QNameObject*>(QvmCore::atomToScriptObject(a)) != nullptr;
}

} // namespace

QNameClass::QNameClass(VTable* cvtable) : ClassClosure(cvtable) {
    makePlainPrototype();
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
