// The script methods of XML: queries that give lists, names and namespaces,
// and the changes to names, namespaces and children with their reports to
// the notification functions.
#include <vector>

#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/QNameObject.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

XMLObject* asXML(Atom a) {
    ScriptObject* o = atomIsObject(a) ? QvmCore::atomToScriptObject(a) : nullptr;
    return dynamic_cast<XMLObject*>(o);
}

QNameObject* asQName(Atom a) {
    ScriptObject* o = atomIsObject(a) ? QvmCore::atomToScriptObject(a) : nullptr;
    return dynamic_cast<QNameObject*>(o);
}

bool isCanonicalIndex(String* s, uint32_t* index) {
    const int32_t n = s ? s->length() : 0;
    if (n == 0 || n > 10 || (n > 1 && s->codeUnitAt(0) == u'0')) return false;
    uint64_t v = 0;
    for (int32_t i = 0; i < n; i++) {
        const char16_t c = s->codeUnitAt(i);
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + uint64_t(c - u'0');
    }
    if (v >= 0xFFFFFFFFull) return false;
    *index = uint32_t(v);
    return true;
}

} // namespace

E4XValue XMLObject::valueOf(Atom value, std::vector<E4XNode*>& storage) {
    if (XMLObject* x = asXML(value)) return E4XValue::ofNode(x->node());
    storage.clear();
    if (lists() && lists()->listNodes(value, &storage))
        return E4XValue::ofList(storage.data(), uint32_t(storage.size()));
    return E4XValue::ofAtom(value);
}

// ---- Queries

bool XMLObject::hasOwnProperty(Atom p) {
    return hasPropertyByName(p);
}

Atom XMLObject::name() {
    Multiname m;
    if (!readName(m)) return nullObjectAtom;
    ClassClosure* q = xmlClass()->qnameClass();
    if (!q) return nullObjectAtom;
    return QNameObject::create(q, m)->atom();
}

Atom XMLObject::children() {
    return getPropertyByName(core()->internFromLatin1("*", 1)->atom());
}

Atom XMLObject::child(Atom propertyName) {
    uint32_t index;
    if (propertyName > undefinedAtom && isCanonicalIndex(core()->atomToString(propertyName), &index)) {
        E4XNode* c = index < node()->childCount() ? node()->childAt(index) : nullptr;
        return makeList(nullptr, &c, c ? 1 : 0, nullptr);
    }
    return getPropertyByName(propertyName);
}

Atom XMLObject::attributes() {
    return getPropertyByName(core()->internFromLatin1("@*", 2)->atom());
}

Atom XMLObject::attribute(Atom attributeName) {
    Toplevel* t = toplevel();
    // The attribute QName of the argument (1010 for null, undefined,
    // Booleans and numbers); without a QName class, the name made here.
    if (t->qnameClass()) return getPropertyByName(t->toAttributeName(attributeName));
    if (attributeName <= undefinedAtom || atomIsBoolean(attributeName) || atomIsNumber(attributeName))
        t->raiseTypeError(kConvertUndefinedToObjectError);
    Multiname m;
    if (QNameObject* q = asQName(attributeName)) {
        m = q->name();
        m.setFlags(m.flags() | Multiname::kAttribute);
    } else {
        String* s = core()->internStringObject(atomIsNamespace(attributeName)
                                                   ? static_cast<Namespace*>(atomPtr(attributeName))->uri()
                                                   : core()->atomToString(attributeName));
        m = Multiname(s, publicNamespace());
        m.setFlags(Multiname::kAttribute);
    }
    return getPropertyByMultiname(m);
}

Atom XMLObject::descendants(Atom name) {
    Multiname m;
    bind(name, m);
    return getDescendants(m);
}

Atom XMLObject::nodesMatching(Atom name, int32_t kinds) {
    Multiname m;
    if (kinds > 0) bind(name, m);
    std::vector<E4XNode*> found;
    E4XNode* n = node();
    const bool none = kinds == E4XNode::kProcessingInstruction && m.isAttribute();
    for (uint32_t i = 0; i < n->childCount() && !none; i++) {
        E4XNode* c = n->childAt(i);
        if (!c) continue;
        if (kinds == 0) {
            if (c->kind() & E4XNode::kTextOrCData) found.push_back(c);
        } else if (kinds == -1) {
            if (c->kind() == E4XNode::kComment) found.push_back(c);
        } else if (c->kind() == kinds) {
            // Matched without the E4X coercion: a plain name meets the
            // current public namespace only.
            Multiname cn;
            const bool named = E4XNode::readName(c, cn, publicNamespace());
            if ((m.isAnyName() && !m.isQualified()) || (named && Multiname::matches(&m, &cn)))
                found.push_back(c);
        }
    }
    return makeList(nullptr, found.data(), uint32_t(found.size()), this);
}

Atom XMLObject::elements(Atom name) {
    return nodesMatching(name, E4XNode::kElement);
}
Atom XMLObject::processingInstructions(Atom name) {
    return nodesMatching(name, E4XNode::kProcessingInstruction);
}
Atom XMLObject::text() {
    return nodesMatching(undefinedAtom, 0);
}
Atom XMLObject::comments() {
    return nodesMatching(undefinedAtom, -1);
}

// ---- Names and namespaces

namespace {

ArrayObject* newArray(Toplevel* t) {
    auto* cls = static_cast<ArrayClass*>(t->arrayClass());
    return cls ? cls->newArray() : nullptr;
}

void collect(QvmCore* c, const E4XNode* n, RCList<Namespace>& list) {
    n->collectInScopeNamespaces(c, list);
}

} // namespace

Atom XMLObject::inScopeNamespaces() {
    QvmCore* c = core();
    ScopedList<RCList<Namespace>> list(c->gc(), 128);
    collect(c, node(), list);
    ArrayObject* a = newArray(toplevel());
    if (!a) return nullObjectAtom;
    if (list.length() == 0) {
        Atom p = c->currentPublicNamespace()->atom();
        a->push(&p, 1);
    }
    for (uint32_t i = 0; i < list.length(); i++) {
        Atom ns = list.get(i)->atom();
        a->push(&ns, 1);
    }
    return a->atom();
}

Atom XMLObject::namespaceDeclarations() {
    QvmCore* c = core();
    ArrayObject* a = newArray(toplevel());
    if (!a) return nullObjectAtom;
    E4XNode* n = node();
    if (n->kind() != E4XNode::kElement) return a->atom();
    ScopedList<RCList<Namespace>> above(c->gc(), 128);
    if (n->parent()) collect(c, n->parent(), above);
    auto* e = static_cast<ElementE4XNode*>(n);
    for (uint32_t i = 0; i < e->namespaceCount(); i++) {
        Namespace* ns = e->namespaceAt(i);
        bool declaredAbove = false;
        if (ns->hasNamedPrefix()) {
            for (uint32_t k = 0; k < above.length() && !declaredAbove; k++)
                declaredAbove =
                    above.get(k)->prefix() == ns->prefix() && String::equals(above.get(k)->uri(), ns->uri());
        } else {
            declaredAbove = !ns->uri() || ns->uri()->length() == 0;
            for (uint32_t k = 0; k < above.length() && !declaredAbove; k++)
                declaredAbove = String::equals(above.get(k)->uri(), ns->uri());
        }
        if (declaredAbove) continue;
        Atom v = ns->atom();
        a->push(&v, 1);
    }
    return a->atom();
}

Atom XMLObject::_namespace(Atom prefix, int32_t hasPrefix) {
    QvmCore* c = core();
    ScopedList<RCList<Namespace>> list(c->gc(), 128);
    collect(c, node(), list);
    if (hasPrefix) {
        String* p = c->internStringObject(c->atomToString(prefix));
        for (uint32_t i = 0; i < list.length(); i++) {
            Atom pa = list.get(i)->prefix();
            if (atomIsString(pa) && c->internStringObject(static_cast<String*>(atomPtr(pa))) == p)
                return list.get(i)->atom();
        }
        return undefinedAtom;
    }
    if (node()->kind() & E4XNode::kLeafButAttribute) return nullObjectAtom;
    Multiname m;
    // A node without a name (an attribute made through the any name) has no
    // namespace of its own.
    if (!readName(m) || !m.singleNamespace()) return nullObjectAtom;
    String* uri = m.singleNamespace()->uri();
    for (uint32_t i = 0; i < list.length(); i++)
        if (String::equals(list.get(i)->uri(), uri)) return list.get(i)->atom();
    return c->namespaceFromAtom(uri ? uri->atom() : c->kstr_empty->atom(), 0)->atom();
}

void XMLObject::setName(Atom name) {
    QvmCore* c = core();
    E4XNode* n = node();
    if (n->kind() & E4XNode::kTextCDataOrComment) return;
    if (QNameObject* q = asQName(name); q && q->get_uri() == nullObjectAtom)
        name = q->get_localName()->atom();
    ClassClosure* qc = xmlClass()->qnameClass();
    Multiname qm;
    if (QNameObject* q = asQName(name)) {
        qm = q->name();
    } else {
        String* s = name == undefinedAtom ? c->kstr_empty : c->internStringObject(c->atomToString(name));
        if (s && s->length() == 1 && s->codeUnitAt(0) == u'*')
            qm = Multiname();
        else
            qm = Multiname(s, toplevel()->defaultXmlNamespace());
    }
    (void)qc;
    String* local = qm.getName() ? qm.getName() : c->internFromLatin1("*", 1);
    if (!QvmCore::isValidXmlName(local)) toplevel()->raiseTypeError1(kXmlInvalidNameError, local);
    Multiname old;
    if (!readName(old)) return;
    if (n->kind() == E4XNode::kProcessingInstruction) {
        n->assignName(c, qm.getName(), c->currentPublicNamespace());
    } else {
        n->assignNameFromMultiname(c, &qm);
        Namespace* ns = qm.singleNamespace();
        if (ns && ns->uri() && ns->uri()->length() > 0) {
            E4XNode* target = n->kind() == E4XNode::kAttribute ? n->parent() : n;
            if (target) target->addInScopeNamespace(c, ns, publicNamespace());
        }
    }
    notifyChange(c->kstr_nameSet, name, old.getName() ? old.getName()->atom() : undefinedAtom);
}

void XMLObject::setNamespace(Atom nsValue) {
    QvmCore* c = core();
    E4XNode* n = node();
    if (n->kind() & E4XNode::kLeafButAttribute) return;
    Namespace* ns = c->namespaceFromAtom(nsValue, 0);
    Multiname old;
    if (readName(old)) n->assignName(c, old.getName(), ns);
    E4XNode* target = n->kind() == E4XNode::kAttribute ? n->parent() : n;
    if (target) target->addInScopeNamespace(c, ns, publicNamespace());
    notifyChange(c->kstr_namespaceSet, ns->atom(), undefinedAtom);
}

XMLObject* XMLObject::addNamespace(Atom nsValue) {
    QvmCore* c = core();
    Namespace* ns = atomIsNamespace(nsValue) && nsValue > undefinedAtom
                        ? static_cast<Namespace*>(atomPtr(nsValue))
                        : c->namespaceFromAtom(nsValue, 0);
    node()->addInScopeNamespace(c, ns, publicNamespace());
    notifyChange(c->kstr_namespaceAdded, ns->atom(), undefinedAtom);
    return this;
}

XMLObject* XMLObject::removeNamespace(Atom nsValue) {
    QvmCore* c = core();
    E4XNode* n = node();
    if (n->kind() != E4XNode::kElement) return this;
    Namespace* ns = atomIsNamespace(nsValue) && nsValue > undefinedAtom
                        ? static_cast<Namespace*>(atomPtr(nsValue))
                        : c->namespaceFromAtom(nsValue, 0);
    auto* e = static_cast<ElementE4XNode*>(n);
    // A namespace the element's or an attribute's name uses stays.
    auto inUse = [&](const E4XNode* named) {
        Multiname m;
        if (!E4XNode::readName(named, m, publicNamespace()) || !m.singleNamespace()) return false;
        String* uri = m.singleNamespace()->uri();
        for (uint32_t i = 0; i < e->namespaceCount(); i++)
            if (String::equals(e->namespaceAt(i)->uri(), uri)) return e->namespaceAt(i) == ns;
        return false;
    };
    if (inUse(e)) return this;
    for (uint32_t i = 0; i < e->attributeCount(); i++)
        if (inUse(e->attributeAt(i))) return this;
    const int32_t at = e->indexOfNamespace(ns);
    if (at != -1) e->removeNamespaceAt(uint32_t(at));
    for (uint32_t i = 0; i < e->childCount(); i++)
        if (E4XNode* ch = e->childAt(i); ch && ch->kind() == E4XNode::kElement)
            wrap(ch)->removeNamespace(nsValue);
    notifyChange(c->kstr_namespaceRemoved, ns->atom(), undefinedAtom);
    return this;
}

// ---- Children

Atom XMLObject::prepareChildValue(Atom value) {
    CompatibilityFlags* flags = core()->currentCompatibilityFlags();
    // Old content turns Strings into XML; newer content inserts them as text.
    if (!(flags && flags->isSet(0))) {
        XMLObject* x = asXML(value);
        if (!x && !isList(value)) value = xmlClass()->toXML(core()->atomToString(value)->atom());
    }
    if (flags && flags->isSet(20)) {
        if (XMLObject* x = asXML(value)) {
            E4XNode* p = x->node()->parent();
            const int32_t i = x->node()->childIndex();
            if (p && i != -1) p->detachChildAt(uint32_t(i));
        }
    }
    return value;
}

XMLObject* XMLObject::appendChild(Atom child) {
    Atom v = prepareChildValue(child);
    E4XNode* n = node();
    if (n->kind() != E4XNode::kElement) return this;
    std::vector<E4XNode*> storage;
    n->insertChildren(core(), toplevel(), n->contentLength(), valueOf(v, storage), this);
    notifyChildChange(core()->kstr_nodeAdded, v, nullptr);
    return this;
}

XMLObject* XMLObject::prependChild(Atom value) {
    Atom v = prepareChildValue(value);
    std::vector<E4XNode*> storage;
    node()->insertChildren(core(), toplevel(), 0, valueOf(v, storage), this);
    notifyChildChange(core()->kstr_nodeAdded, v, nullptr);
    return this;
}

Atom XMLObject::insertAt(Atom child1, Atom child2, bool after) {
    E4XNode* n = node();
    if (n->kind() != E4XNode::kElement) return undefinedAtom;
    Atom v = prepareChildValue(child2);
    uint32_t index;
    if (child1 <= undefinedAtom) {
        index = after ? 0 : n->contentLength();
    } else {
        E4XNode* ref = nullptr;
        if (XMLObject* x = asXML(child1)) {
            ref = x->node();
        } else {
            std::vector<E4XNode*> nodes;
            if (lists() && lists()->listNodes(child1, &nodes) && nodes.size() == 1) ref = nodes[0];
        }
        if (!ref) return undefinedAtom;
        uint32_t i = 0;
        while (i < n->childCount() && n->childAt(i) != ref) i++;
        if (i == n->childCount()) return undefinedAtom;
        index = after ? i + 1 : i;
    }
    std::vector<E4XNode*> storage;
    n->insertChildren(core(), toplevel(), index, valueOf(v, storage), this);
    notifyChildChange(core()->kstr_nodeAdded, v, nullptr);
    return atom();
}

Atom XMLObject::insertChildBefore(Atom child1, Atom child2) {
    return insertAt(child1, child2, false);
}
Atom XMLObject::insertChildAfter(Atom child1, Atom child2) {
    return insertAt(child1, child2, true);
}

XMLObject* XMLObject::replace(Atom propertyName, Atom value) {
    QvmCore* c = core();
    Toplevel* t = toplevel();
    E4XNode* n = node();
    if (n->kind() != E4XNode::kElement) return this;
    Atom v;
    std::vector<E4XNode*> storage;
    std::vector<E4XNode*> copies;
    E4XValue prepared;
    if (XMLObject* x = asXML(value)) {
        v = x->copyNode()->atom();
        prepared = valueOf(v, storage);
    } else if (isList(value)) {
        // The deep copy is what goes in and what the notification reports;
        // it holds the copied nodes until they are inserted.
        v = lists()->copyList(value);
        lists()->listNodes(v, &copies);
        prepared = E4XValue::ofList(copies.data(), uint32_t(copies.size()));
    } else {
        v = c->atomToString(value)->atom();
        CompatibilityFlags* flags = c->currentCompatibilityFlags();
        if (!(flags && flags->isSet(0))) v = xmlClass()->toXML(v);
        prepared = valueOf(v, storage);
    }
    uint32_t index;
    if (propertyName > undefinedAtom && isCanonicalIndex(c->atomToString(propertyName), &index)) {
        E4XNode* prev = n->replaceChildAt(c, t, index, prepared, 0, this);
        notifyChildChange(c->kstr_nodeChanged, v, prev);
        return this;
    }
    Multiname q;
    if (QNameObject* qo = asQName(propertyName)) {
        q = qo->name();
    } else {
        String* s = propertyName == undefinedAtom ? c->kstr_empty
                                                  : c->internStringObject(c->atomToString(propertyName));
        if (!(s && s->length() == 1 && s->codeUnitAt(0) == u'*')) q = Multiname(s, t->defaultXmlNamespace());
    }
    const bool notify = n->hasNotificationInChain();
    int32_t found = -1;
    for (int32_t k = int32_t(n->childCount()) - 1; k >= 0; k--) {
        E4XNode* ch = n->childAt(uint32_t(k));
        if (!ch) continue;
        Multiname cn;
        const bool named = ch->kind() == E4XNode::kElement && E4XNode::readName(ch, cn, publicNamespace());
        const bool match = named ? Multiname::matches(&q, &cn) : (q.isAnyName() && !q.isQualified());
        if (!match) continue;
        if (found != -1) {
            E4XNode* later = n->childAt(uint32_t(found));
            n->detachChildAt(uint32_t(found));
            if (notify && later && later->kind() == E4XNode::kElement)
                notifyChildChange(c->kstr_nodeRemoved, wrap(later)->atom(), nullptr);
        }
        found = k;
    }
    if (found == -1) return this;
    E4XNode* prev = n->replaceChildAt(c, t, uint32_t(found), prepared, 0, this);
    notifyChildChange(prev ? c->kstr_nodeChanged : c->kstr_nodeAdded, v, prev);
    return this;
}

XMLObject* XMLObject::setChildren(Atom value) {
    setPropertyByName(core()->internFromLatin1("*", 1)->atom(), value);
    return this;
}

XMLObject* XMLObject::normalize() {
    QvmCore* c = core();
    E4XNode* n = node();
    const bool notify = n->hasNotificationInChain();
    // Indexes are re-read against the current count at every step, so a
    // notification function that removes children ends the scan early
    // instead of reaching past the end.
    for (uint32_t i = 0; i < n->contentLength();) {
        E4XNode* ch = n->childAt(i);
        if (!ch) {
            i++;
            continue;
        }
        if (ch->kind() == E4XNode::kElement) {
            wrap(ch)->normalize();
            i++;
            continue;
        }
        if (!(ch->kind() & E4XNode::kTextOrCData)) {
            i++;
            continue;
        }
        String* old = ch->value();
        for (E4XNode* next = n->childAt(i + 1); next && (next->kind() & E4XNode::kTextOrCData);
             next = n->childAt(i + 1)) {
            ch->setValue(c->joinStrings(ch->value() ? ch->value() : c->kstr_empty,
                                        next->value() ? next->value() : c->kstr_empty));
            n->detachChildAt(i + 1);
            if (notify) notifyChildChange(c->kstr_nodeRemoved, wrap(next)->atom(), nullptr);
        }
        String* now = ch->value();
        bool removed = false;
        if (!now || now->length() == 0 || now->isWhitespace()) {
            n->detachChildAt(i);
            removed = true;
            if (notify) notifyChildChange(c->kstr_nodeRemoved, wrap(ch)->atom(), nullptr);
        }
        if (notify && now != old)
            wrap(ch)->notifyChange(c->kstr_textSet, now ? now->atom() : nullStringAtom,
                                   old ? old->atom() : undefinedAtom);
        if (!removed) i++;
    }
    return this;
}

} // namespace qvmplus
