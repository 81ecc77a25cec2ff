#include "vm/classes/QNameObject.h"

#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

QNameObject* make(ClassClosure* cls, const Multiname& name) {
    VTable* ivtable = cls->ivtable();
    return new (ScriptObject::allocate(ivtable, sizeof(QNameObject)))
        QNameObject(ivtable, cls->prototype(), name);
}

} // namespace

QNameObject* QNameObject::create(ClassClosure* cls, const Multiname& name) {
    return make(cls, name);
}

QNameObject* QNameObject::create(ClassClosure* cls, Atom n, bool attribute) {
    Multiname m;
    QvmCore* core = cls->core();
    ScriptObject* o = atomIsObject(n) ? QvmCore::atomToScriptObject(n) : nullptr;
    if (auto* q = dynamic_cast<QNameObject*>(o)) {
        m = q->name_;
    } else {
        String* s = n == undefinedAtom ? core->internFromLatin1("", 0)
                                       : core->internStringObject(core->atomToString(n));
        if (s && s->length() == 1 && s->codeUnitAt(0) == u'*') {
            m = Multiname();
        } else {
            // The default namespace as the running code's API version sees it.
            Namespace* ns = cls->toplevel()->defaultXmlNamespace();
            m = Multiname(s, core->versionedNamespace(ns, core->currentApiVersion()));
        }
    }
    if (attribute) m.setFlags(m.flags() | Multiname::kAttribute);
    return make(cls, m);
}

QNameObject* QNameObject::create(ClassClosure* cls, Namespace* ns, Atom n, bool attribute) {
    QvmCore* core = cls->core();
    String* local;
    ScriptObject* o = atomIsObject(n) ? QvmCore::atomToScriptObject(n) : nullptr;
    if (auto* q = dynamic_cast<QNameObject*>(o))
        local = q->name_.getName();
    else if (n == undefinedAtom)
        local = core->internFromLatin1("", 0);
    else
        local = core->internStringObject(core->atomToString(n));
    if (local && local->length() == 1 && local->codeUnitAt(0) == u'*') local = nullptr;
    Multiname m;
    m.setName(local);
    int32_t flags = attribute ? Multiname::kAttribute : 0;
    if (ns) {
        m.setNamespace(core->canonicalNamespace(ns));
        flags |= Multiname::kQualified;
    }
    m.setFlags(flags);
    return make(cls, m);
}

QNameObject::QNameObject(VTable* ivtable, ScriptObject* delegate, const Multiname& name)
    : ScriptObject(ivtable, delegate) {
    store(name);
}

QNameObject::~QNameObject() {
    localName_.clear();
    ns_.clear();
    nsset_ = nullptr;
    name_ = Multiname();
}

bool QNameObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        localName_.trace(gc);
        ns_.trace(gc);
        nsset_.trace(gc);
    }
    return more;
}

void QNameObject::store(const Multiname& name) {
    name_ = name;
    localName_ = name.getName();
    if (name.isNsset())
        nsset_ = name.getNsset();
    else
        ns_ = name.singleNamespace();
}

String* QNameObject::get_localName() const {
    if (!name_.getName() && !name_.isRuntimeName()) return core()->internFromLatin1("*", 1);
    return name_.getName();
}

Atom QNameObject::get_uri() const {
    if (name_.isAnyNamespace()) return nullObjectAtom;
    if (name_.isNsset() && name_.namespaceCount() > 1) return core()->internFromLatin1("", 0)->atom();
    Namespace* ns = name_.namespaceAt(0);
    return ns && ns->uri() ? ns->uri()->atom() : nullStringAtom;
}

Atom QNameObject::enumName(int32_t index) {
    if (index == 1) return core()->internFromLatin1("uri", 3)->atom();
    if (index == 2) return core()->internFromLatin1("localName", 9)->atom();
    return nullObjectAtom;
}

Atom QNameObject::enumValue(int32_t index) {
    if (index == 1) return get_localName()->atom();
    if (index == 2) return get_uri();
    return nullStringAtom;
}

int32_t QNameObject::enumNextIndex(int32_t index) {
    return index < 2 ? index + 1 : 0;
}

bool QNameObject::equals(const QNameObject* a, const QNameObject* b) {
    QvmCore* core = a->core();
    return a->get_uri() == b->get_uri() &&
           core->internStringObject(a->get_localName()) == core->internStringObject(b->get_localName());
}

} // namespace qvmplus
