#include "vm/classes/NamespaceClass.h"

#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

NamespaceClass::NamespaceClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->setNamespaceClass(this);
    makePlainPrototype();
}

Atom NamespaceClass::call(int32_t argc, Atom* argv) {
    if (argc == 1 && atomIsNamespace(argv[1])) return argv[1];
    return construct(argc, argv);
}

Atom NamespaceClass::construct(int32_t argc, Atom* argv) {
    QvmCore* c = core();
    Namespace* ns;
    if (argc == 0) {
        ns = c->namespaceFromAtom(pointerAtom(c->kstr_empty, kStringType), Namespace::kPublic);
    } else if (argc == 1) {
        ns = c->namespaceFromAtom(argv[1], Namespace::kPublic);
    } else {
        const Atom prefix = argv[1], uri = argv[2];
        String* p = c->atomToString(prefix);
        if (p->length() != 0 && c->atomToString(uri)->length() == 0)
            toplevel()->raiseTypeError1(kXmlPrefixWithoutNamespaceError, p);
        ns = c->namespaceFromPrefixAndUri(prefix, uri, Namespace::kPublic);
    }
    return pointerAtom(ns, kNamespaceType);
}

} // namespace qvmplus
