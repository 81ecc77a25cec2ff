// The script methods of XMLList: collecting from the items into new lists,
// tests and conversions of the whole list, normalize and parent, and the
// methods of a one-item list, which pass the call on to its item.
#include "vm/classes/E4XNode.h"
#include "vm/classes/XMLListObject.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

bool isElement(const E4XNode* n) {
    return n && n->kind() == E4XNode::kElement;
}

} // namespace

// ---- Tests and conversions

bool XMLListObject::propertyIsEnumerable(Atom name) {
    const double d = core()->atomToNumber(name);
    return d >= 0 && d < double(length());
}

bool XMLListObject::hasSimpleContent() const {
    const uint32_t n = length();
    if (n == 0) return true;
    if (n == 1) return nodeAt(0)->hasSimpleContent();
    for (uint32_t i = 0; i < n; i++)
        if (isElement(nodeAt(i))) return false;
    return true;
}

bool XMLListObject::hasComplexContent() const {
    const uint32_t n = length();
    if (n == 0) return false;
    if (n == 1) return nodeAt(0)->hasComplexContent();
    for (uint32_t i = 0; i < n; i++)
        if (isElement(nodeAt(i))) return true;
    return false;
}

bool XMLListObject::contains(Atom value) {
    for (uint32_t i = 0; i < length(); i++)
        if (core()->equals(itemAt(i)->atom(), value) == trueAtom) return true;
    return false;
}

// ---- Reads through the list itself

namespace {

Atom listOrNull(Atom a) {
    return asXMLListObject(a) ? a : nullObjectAtom;
}

} // namespace

Atom XMLListObject::attribute(Atom name) {
    return listOrNull(getPropertyByName(toplevel()->toAttributeName(name)));
}

Atom XMLListObject::attributes() {
    return listOrNull(
        getPropertyByName(toplevel()->toAttributeName(core()->internFromLatin1("*", 1)->atom())));
}

Atom XMLListObject::children() {
    return listOrNull(getPropertyByName(core()->internFromLatin1("*", 1)->atom()));
}

Atom XMLListObject::descendants(Atom name) {
    Multiname m;
    toplevel()->bindRuntimeName(name, &m);
    return getDescendants(m);
}

// ---- Collecting

Atom XMLListObject::child(Atom name) {
    XMLListObject* r = newList(atom(), nullptr);
    for (uint32_t i = 0; i < length(); i++) r->appendNonEmptyList(itemAt(i)->child(name));
    return r->atom();
}

Atom XMLListObject::elements(Atom name) {
    Multiname m;
    toplevel()->bindRuntimeName(name, &m);
    XMLListObject* r = newList(atom(), &m);
    for (uint32_t i = 0; i < length(); i++)
        if (isElement(nodeAt(i))) r->appendNonEmptyList(itemAt(i)->elements(name));
    return r->atom();
}

Atom XMLListObject::comments() {
    XMLListObject* r = newList(atom(), nullptr);
    for (uint32_t i = 0; i < length(); i++)
        if (isElement(nodeAt(i))) r->appendNonEmptyList(itemAt(i)->comments());
    return r->atom();
}

Atom XMLListObject::text() {
    XMLListObject* r = newList(atom(), nullptr);
    for (uint32_t i = 0; i < length(); i++)
        if (isElement(nodeAt(i))) r->appendNonEmptyList(itemAt(i)->text());
    return r->atom();
}

Atom XMLListObject::processingInstructions(Atom name) {
    XMLListObject* r = newList(atom(), nullptr);
    for (uint32_t i = 0; i < length(); i++)
        if (isElement(nodeAt(i))) r->appendNonEmptyList(itemAt(i)->processingInstructions(name));
    return r->atom();
}

// ---- Edits and parent

XMLListObject* XMLListObject::normalize() {
    QvmCore* c = core();
    for (uint32_t i = 0; i < length();) {
        E4XNode* n = nodeAt(i);
        if (isElement(n)) {
            itemAt(i)->normalize();
            i++;
            continue;
        }
        if (!(n->kind() & E4XNode::kTextOrCData)) {
            i++;
            continue;
        }
        for (E4XNode* next = nodeAt(i + 1); next && (next->kind() & E4XNode::kTextOrCData);
             next = nodeAt(i + 1)) {
            String* a = n->value() ? n->value() : c->kstr_empty;
            String* b = next->value() ? next->value() : c->kstr_empty;
            n->setValue(c->joinStrings(a, b));
            deletePropertyByName(intToAtom(int32_t(i + 1)));
        }
        // A notification function may have removed item i meanwhile.
        if (nodeAt(i) != n) continue;
        if (!n->value() || n->value()->length() == 0)
            deletePropertyByName(intToAtom(int32_t(i)));
        else
            i++;
    }
    return this;
}

Atom XMLListObject::parent() {
    if (length() == 0) return undefinedAtom;
    E4XNode* p = nodeAt(0)->parent();
    for (uint32_t i = 1; i < length(); i++)
        if (nodeAt(i)->parent() != p) return undefinedAtom;
    if (!p) return undefinedAtom;
    return itemAt(0)->parent();
}

// ---- The methods of a one-item list

void XMLListObject::requireSingle(const char* method) {
    if (length() != 1)
        toplevel()->raiseTypeError1(kXmlListNotOneItemError, core()->internFromLatin1(method, -1));
}

XMLObject* XMLListObject::single(const char* method) {
    requireSingle(method);
    return itemAt(0);
}

XMLObject* XMLListObject::addNamespace(Atom ns) {
    return single("addNamespace")->addNamespace(ns);
}
XMLObject* XMLListObject::appendChild(Atom child) {
    return single("appendChild")->appendChild(child);
}
int32_t XMLListObject::childIndex() {
    requireSingle("childIndex");
    return nodeAt(0)->childIndex();
}
Atom XMLListObject::inScopeNamespaces() {
    return single("inScopeNamespaces")->inScopeNamespaces();
}
Atom XMLListObject::insertChildAfter(Atom child1, Atom child2) {
    return single("insertChildAfter")->insertChildAfter(child1, child2);
}
Atom XMLListObject::insertChildBefore(Atom child1, Atom child2) {
    return single("insertChildBefore")->insertChildBefore(child1, child2);
}
Atom XMLListObject::localName() {
    return single("localName")->localName();
}
Atom XMLListObject::name() {
    return single("name")->name();
}
Atom XMLListObject::_namespace(Atom prefix, int32_t hasPrefix) {
    return single("namespace")->_namespace(prefix, hasPrefix);
}
Atom XMLListObject::namespaceDeclarations() {
    return single("namespaceDeclarations")->namespaceDeclarations();
}
String* XMLListObject::nodeKind() {
    requireSingle("nodeKind");
    return E4XNode::kindName(nodeAt(0), core());
}
XMLObject* XMLListObject::prependChild(Atom value) {
    return single("prependChild")->prependChild(value);
}
XMLObject* XMLListObject::removeNamespace(Atom ns) {
    return single("removeNamespace")->removeNamespace(ns);
}
XMLObject* XMLListObject::replace(Atom propertyName, Atom value) {
    return single("replace")->replace(propertyName, value);
}
XMLObject* XMLListObject::setChildren(Atom value) {
    return single("setChildren")->setChildren(value);
}
void XMLListObject::setLocalName(Atom name) {
    single("setLocalName")->setLocalName(name);
}
void XMLListObject::setName(Atom name) {
    single("setName")->setName(name);
}
void XMLListObject::setNamespace(Atom ns) {
    single("setNamespace")->setNamespace(ns);
}

} // namespace qvmplus
