#include "vm/classes/XMLObject.h"

#include <vector>

#include "vm/classes/E4XPrinter.h"
#include "vm/classes/XMLClass.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/BindingHelpers.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

XMLObject* XMLObject::create(XMLClass* cls, E4XNode* node) {
    VTable* ivtable = cls->ivtable();
    return new (allocate(ivtable, sizeof(XMLObject))) XMLObject(ivtable, cls->prototype(), cls, node);
}

XMLObject::XMLObject(VTable* ivtable, ScriptObject* delegate, XMLClass* cls, E4XNode* node)
    : ScriptObject(ivtable, delegate) {
    node_ = node;
    class_ = cls;
    // Allocation samples taken while the namespace is stored count as "XML".
    QvmCore* c = core();
    CallStackEntry entry;
    entry.enterPseudo(c, c->pseudoFrameName("XML"));
    publicNamespace_ = c->currentPublicNamespace();
    entry.exit();
}

XMLObject::~XMLObject() {
    publicNamespace_.clear();
    class_.clear();
    node_ = nullptr;
}

bool XMLObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        node_.trace(gc);
        publicNamespace_.trace(gc);
        class_.trace(gc);
    }
    return more;
}

XMLObject* XMLObject::wrap(E4XNode* node) {
    return create(class_, node);
}

// ---- Names

void XMLObject::bind(Atom name, Multiname& m) {
    toplevel()->bindRuntimeName(name, &m);
}

void XMLObject::coerce(const Multiname& m, Multiname& pattern) {
    toplevel()->resolveXmlMultiname(m, &pattern);
}

bool XMLObject::isIndexName(const Multiname& pattern, uint32_t* index) const {
    if (pattern.isAttribute() || !pattern.getName()) return false;
    String* s = pattern.getName();
    // A canonical array index: digits without a leading zero (but "0").
    const int32_t n = s->length();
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

bool XMLObject::nodeMatches(const Multiname& pattern, const E4XNode* n) const {
    Multiname name;
    const bool named = (n->kind() == E4XNode::kElement || n->kind() == E4XNode::kAttribute ||
                        n->kind() == E4XNode::kProcessingInstruction) &&
                       E4XNode::readName(n, name, publicNamespace_);
    if (named) {
        if (name.isAttribute() != pattern.isAttribute()) return false;
    } else if (n->kind() == E4XNode::kAttribute && pattern.isAttribute()) {
        return false; // an unnamed attribute never matches an attribute pattern
    }
    if (pattern.isAnyName() && !pattern.isQualified()) return true;
    if (!named) return false;
    return Multiname::matches(&pattern, &name);
}

XMLListMaker* XMLObject::lists() const {
    return class_->listMaker();
}

Atom XMLObject::makeList(const Multiname* targetProperty, E4XNode* const* nodes, uint32_t count,
                         XMLObject* targetObject) {
    XMLListMaker* maker = lists();
    // Without the list class there is no list to give.
    if (!maker) return undefinedAtom;
    return maker->makeList(targetObject, targetProperty, nodes, count);
}

String* XMLObject::stringOf(Atom value) {
    return core()->atomToString(value);
}

// ---- Reading, writing, deleting, testing

Atom XMLObject::getPropertyByMultiname(const Multiname& m) {
    Multiname pattern;
    coerce(m, pattern);
    uint32_t index;
    if (isIndexName(pattern, &index)) return index == 0 ? atom() : undefinedAtom;
    std::vector<E4XNode*> found;
    E4XNode* n = node_;
    if (pattern.isAttribute()) {
        found.reserve(n->attributeCount());
        for (uint32_t i = 0; i < n->attributeCount(); i++)
            if (nodeMatches(pattern, n->attributeAt(i))) found.push_back(n->attributeAt(i));
    } else {
        if (pattern.isAnyName()) found.reserve(n->childCount());
        for (uint32_t i = 0; i < n->childCount(); i++)
            if (E4XNode* c = n->childAt(i); c && nodeMatches(pattern, c)) found.push_back(c);
    }
    return makeList(&pattern, found.data(), uint32_t(found.size()), this);
}

void XMLObject::setPropertyByMultiname(const Multiname& m, Atom value) {
    QvmCore* c = core();
    Toplevel* t = toplevel();
    Multiname pattern;
    coerce(m, pattern);
    uint32_t index;
    if (isIndexName(pattern, &index)) t->raiseTypeError(kXmlIndexedAssignmentError);
    E4XNode* n = node_;
    if (n->kind() != E4XNode::kElement) return;

    // The value as it is stored: text, a copied node or copied list nodes.
    std::vector<E4XNode*> listItems;
    const bool isList = lists() && lists()->listNodes(value, &listItems);
    const uint32_t listCount = uint32_t(listItems.size());
    ScriptObject* o = atomIsObject(value) ? QvmCore::atomToScriptObject(value) : nullptr;
    auto* xml = dynamic_cast<XMLObject*>(o);
    String* text = nullptr;
    E4XNode* copied = nullptr;
    std::vector<E4XNode*> copiedItems;
    ElementE4XNode* volatile holder = nullptr;
    E4XCopyOptions options{class_->settings().ignoreComments(),
                           class_->settings().ignoreProcessingInstructions()};
    if (isList) {
        if (listCount == 1 && (listItems[0]->kind() & (E4XNode::kAttribute | E4XNode::kText))) {
            text = wrap(listItems[0])->toPrimitiveStringHint();
        } else {
            // The copies hang under a holder that the stack keeps alive while
            // later allocations may collect; insertion gives them their parent.
            holder = ElementE4XNode::create(c->gc(), nullptr);
            for (uint32_t i = 0; i < listCount; i++) {
                E4XNode* copy = listItems[i]->deepCopy(c, t, publicNamespace_, options);
                holder->appendChild(copy);
                copiedItems.push_back(copy);
            }
        }
    } else if (xml) {
        if (xml->node_->kind() & (E4XNode::kAttribute | E4XNode::kText))
            text = xml->toPrimitiveStringHint();
        else
            copied = xml->node_->deepCopy(c, t, publicNamespace_, options);
    } else {
        text = stringOf(value);
    }

    if (pattern.isAttribute()) {
        String* s = text;
        if (!s) {
            s = c->internFromLatin1("", 0);
            std::vector<E4XNode*>& items = copiedItems;
            for (size_t i = 0; i < items.size(); i++) {
                if (i) s = c->joinStrings(s, c->internFromLatin1(" ", 1));
                s = c->joinStrings(s, wrap(items[i])->toPrimitiveStringHint());
            }
            if (copied) s = wrap(copied)->toPrimitiveStringHint();
        }
        E4XNode* first = nullptr;
        for (uint32_t i = 0; i < n->attributeCount();) {
            E4XNode* a = n->attributeAt(i);
            if (!nodeMatches(pattern, a)) {
                i++;
            } else if (!first) {
                first = a;
                i++;
            } else {
                Multiname own;
                E4XNode::readName(a, own, publicNamespace_);
                deletePropertyByMultiname(own);
            }
        }
        String* local = pattern.getName();
        Atom localAtom = local ? local->atom() : nullStringAtom;
        if (!first) {
            E4XNode* a = AttributeE4XNode::create(c->gc(), n, s);
            a->assignName(c, local, pattern.namespaceCount() == 1 ? pattern.namespaceAt(0) : nullptr);
            n->addAttribute(a);
            notifyChange(c->kstr_attributeAdded, localAtom, s->atom());
        } else {
            String* old = first->value();
            first->setValue(s);
            notifyChange(c->kstr_attributeChanged, localAtom, old ? old->atom() : undefinedAtom);
        }
        return;
    }

    if (pattern.getName() && !QvmCore::isValidXmlName(pattern.getName())) return;
    const bool primitive = !isList && !xml && !pattern.isAnyName();
    const bool notify = n->hasNotificationInChain();
    int32_t i = -1;
    for (int32_t k = int32_t(n->childCount()) - 1; k >= 0; k--) {
        E4XNode* ch = n->childAt(uint32_t(k));
        if (!ch || !nodeMatches(pattern, ch)) continue;
        if (i != -1) {
            E4XNode* later = n->childAt(uint32_t(i));
            n->detachChildAt(uint32_t(i));
            if (notify && later && later->kind() == E4XNode::kElement)
                notifyChildChange(c->kstr_nodeRemoved, wrap(later)->atom(), nullptr);
        }
        i = k;
    }
    if (i == -1) {
        i = int32_t(n->contentLength());
        if (primitive) {
            E4XNode* e = ElementE4XNode::create(c->gc(), n);
            Namespace* ns = pattern.namespaceCount() == 1   ? pattern.namespaceAt(0)
                            : pattern.namespaceCount() == 0 ? nullptr
                                                            : t->defaultXmlNamespace();
            e->assignName(c, pattern.getName(), ns);
            n->replaceChildAt(c, t, uint32_t(i), E4XValue::ofNode(e), undefinedAtom, this);
            if (ns) e->addInScopeNamespace(c, ns, publicNamespace_);
        }
    }
    if (primitive) {
        E4XNode* e = n->childAt(uint32_t(i));
        if (!e) return;
        Atom d = undefinedAtom;
        if (e->hasNotificationInChain() && e->childCount()) {
            XMLObject* E = wrap(e);
            for (uint32_t k = 0; k < e->childCount(); k++)
                if (E4XNode* ch = e->childAt(k); ch && ch->kind() == E4XNode::kElement)
                    E->notifyChildChange(c->kstr_nodeRemoved, wrap(ch)->atom(), nullptr);
            if (E4XNode* f = e->childAt(0)) d = wrap(f)->atom();
        }
        e->clearChildren();
        if (text->length() == 0) return;
        e->replaceChildAt(c, t, 0, E4XValue::ofAtom(text->atom()), d, wrap(e));
        return;
    }
    E4XValue v = copied ? E4XValue::ofNode(copied)
                 : text ? E4XValue::ofAtom(text->atom())
                        : E4XValue::ofList(copiedItems.data(), uint32_t(copiedItems.size()));
    E4XNode* r = n->replaceChildAt(c, t, uint32_t(i), v, undefinedAtom, this);
    if (n->hasNotificationInChain() && uint32_t(i) < n->contentLength()) {
        if (E4XNode* now = n->childAt(uint32_t(i)))
            notifyChildChange(r ? c->kstr_nodeChanged : c->kstr_nodeAdded, wrap(now)->atom(), r);
    }
}

bool XMLObject::deletePropertyByMultiname(const Multiname& m) {
    QvmCore* c = core();
    Multiname pattern;
    coerce(m, pattern);
    uint32_t index;
    if (isIndexName(pattern, &index)) return true;
    E4XNode* n = node_;
    if (pattern.isAttribute()) {
        for (uint32_t i = 0; i < n->attributeCount();) {
            E4XNode* a = n->attributeAt(i);
            if (!nodeMatches(pattern, a)) {
                i++;
                continue;
            }
            a->setParent(nullptr);
            n->attributeList()->list.removeAt(i);
            Multiname name;
            const bool named = E4XNode::readName(a, name, publicNamespace_);
            notifyChange(c->kstr_attributeRemoved, named ? name.getName()->atom() : undefinedAtom,
                         a->value() ? a->value()->atom() : undefinedAtom);
        }
        return true;
    }
    const bool notify = n->hasNotificationInChain();
    for (uint32_t i = 0; i < n->childCount();) {
        E4XNode* ch = n->childAt(i);
        if (!ch || !nodeMatches(pattern, ch)) {
            i++;
            continue;
        }
        n->detachChildAt(i);
        if (notify && ch->kind() == E4XNode::kElement)
            notifyChildChange(c->kstr_nodeRemoved, wrap(ch)->atom(), nullptr);
    }
    return true;
}

bool XMLObject::hasPropertyByMultiname(const Multiname& m) {
    Multiname pattern;
    coerce(m, pattern);
    uint32_t index;
    if (isIndexName(pattern, &index)) return index == 0;
    E4XNode* n = node_;
    if (pattern.isAttribute()) {
        for (uint32_t i = 0; i < n->attributeCount(); i++) {
            Multiname name;
            if (E4XNode::readName(n->attributeAt(i), name, publicNamespace_) &&
                nodeMatches(pattern, n->attributeAt(i)))
                return true;
        }
        return false;
    }
    for (uint32_t i = 0; i < n->childCount(); i++)
        if (E4XNode* ch = n->childAt(i); ch && nodeMatches(pattern, ch)) return true;
    return false;
}

Atom XMLObject::getPropertyByName(Atom name) {
    Multiname m;
    bind(name, m);
    return getPropertyByMultiname(m);
}
void XMLObject::setPropertyByName(Atom name, Atom value) {
    Multiname m;
    bind(name, m);
    setPropertyByMultiname(m, value);
}
bool XMLObject::deletePropertyByName(Atom name) {
    Multiname m;
    bind(name, m);
    return deletePropertyByMultiname(m);
}
bool XMLObject::hasPropertyByName(Atom name) {
    Multiname m;
    bind(name, m);
    return hasPropertyByMultiname(m);
}

Atom XMLObject::getPropertyByIndex(uint32_t index) {
    return index == 0 ? atom() : undefinedAtom;
}
void XMLObject::setPropertyByIndex(uint32_t, Atom) {
    toplevel()->raiseTypeError(kXmlIndexedAssignmentError);
}
bool XMLObject::deletePropertyByIndex(uint32_t) {
    return true;
}
bool XMLObject::hasPropertyByIndex(uint32_t index) {
    return index == 0;
}

Atom XMLObject::getDescendants(const Multiname& m) {
    Multiname pattern;
    coerce(m, pattern);
    std::vector<E4XNode*> found;
    // Document order, a node before its descendants; an explicit stack keeps
    // deep trees off the machine stack.
    std::vector<std::pair<E4XNode*, uint32_t>> stack{{node_, 0}};
    if (pattern.isAttribute())
        for (uint32_t i = 0; i < node_->attributeCount(); i++)
            if (nodeMatches(pattern, node_->attributeAt(i))) found.push_back(node_->attributeAt(i));
    while (!stack.empty()) {
        auto& [n, next] = stack.back();
        if (next >= n->childCount()) {
            stack.pop_back();
            continue;
        }
        E4XNode* ch = n->childAt(next++);
        if (!ch) continue;
        if (pattern.isAttribute()) {
            for (uint32_t i = 0; i < ch->attributeCount(); i++)
                if (nodeMatches(pattern, ch->attributeAt(i))) found.push_back(ch->attributeAt(i));
        } else if (nodeMatches(pattern, ch)) {
            found.push_back(ch);
        }
        stack.push_back({ch, 0});
    }
    return makeList(nullptr, found.data(), uint32_t(found.size()), nullptr);
}

Atom XMLObject::callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv) {
    Atom f = undefinedAtom;
    if (ScriptObject* d = getDelegate()) f = d->getPropertyByMultiname(m);
    if (f == undefinedAtom) {
        f = getPropertyByMultiname(m);
        std::vector<E4XNode*> nodes;
        const bool empty = f == undefinedAtom || (lists() && lists()->listNodes(f, &nodes) && nodes.empty());
        // An element with simple content answers String methods with its text.
        ClassClosure* stringClass = toplevel()->stringClass();
        if (empty && node_->hasSimpleContent() && stringClass) {
            Toplevel* t = toplevel();
            Atom s = toPrimitiveStringHint()->atom();
            VTable* vt = stringClass->ivtable();
            const uint32_t binding = lookupTraitsBinding(t, vt->traits(), &m);
            return callPropertyByBinding(t, s, &m, argc, argv, vt, binding);
        }
    }
    argv[0] = atom();
    if (atomIsObject(f)) return QvmCore::atomToScriptObject(f)->call(argc, argv);
    toplevel()->raiseTypeErrorNamed(kNotAFunctionError, "value");
}

// ---- String value and enumeration

String* XMLObject::toPrimitiveStringHint() {
    QvmCore* c = core();
    E4XNode* n = node_;
    if (n->kind() & (E4XNode::kAttribute | E4XNode::kTextOrCData)) {
        String* v = n->value();
        return v ? v : c->internFromLatin1("", 0);
    }
    if (n->hasSimpleContent()) {
        String* s = c->internFromLatin1("", 0);
        for (uint32_t i = 0; i < n->childCount(); i++) {
            E4XNode* ch = n->childAt(i);
            if (!ch || (ch->kind() & E4XNode::kCommentOrInstruction)) continue;
            if (ch->value()) s = c->joinStrings(s, ch->value());
        }
        return s;
    }
    return toXMLString();
}

String* XMLObject::toXMLString() {
    E4XPrinter printer(core(), toplevel(), class_->settings(), publicNamespace_);
    return printer.toXMLString(node_);
}

Atom XMLObject::enumName(int32_t index) {
    return index == 1 ? core()->internIntText(0)->atom() : nullStringAtom;
}
Atom XMLObject::enumValue(int32_t index) {
    return index == 1 ? atom() : undefinedAtom;
}
int32_t XMLObject::enumNextIndex(int32_t index) {
    return index == 0 ? 1 : 0;
}

// ---- Methods

XMLObject* XMLObject::copyNode() {
    E4XCopyOptions options{class_->settings().ignoreComments(),
                           class_->settings().ignoreProcessingInstructions()};
    return wrap(node_->deepCopy(core(), toplevel(), publicNamespace_, options));
}

String* XMLObject::nodeKind() {
    return E4XNode::kindName(node_, core());
}

Atom XMLObject::localName() {
    Multiname name;
    return readName(name) && name.getName() ? name.getName()->atom() : nullObjectAtom;
}

bool XMLObject::contains(Atom value) {
    if (value == atom()) return true;
    ScriptObject* o = atomIsObject(value) ? QvmCore::atomToScriptObject(value) : nullptr;
    auto* other = dynamic_cast<XMLObject*>(o);
    return other && node_->deepEquals(toplevel(), core(), other->node_);
}

bool XMLObject::propertyIsEnumerable(Atom p) {
    String* s = core()->internStringObject(core()->atomToString(p));
    return s && s == core()->internIntText(0);
}

XMLObject* XMLObject::parentObject() {
    E4XNode* p = node_->parent();
    return p ? wrap(p) : nullptr;
}

Atom XMLObject::parent() {
    XMLObject* p = parentObject();
    return p ? p->atom() : undefinedAtom;
}

Atom XMLObject::notification() {
    ScriptObject* f = node_->notification();
    return f ? f->atom() : nullObjectAtom;
}

void XMLObject::setNotification(Atom f) {
    ScriptObject* fn = nullptr;
    if (!(f == nullObjectAtom || f == undefinedAtom)) {
        ClassClosure* function = toplevel()->functionClass();
        fn = atomIsObject(f) ? QvmCore::atomToScriptObject(f) : nullptr;
        if (!fn || !function || !fn->isSubtypeOf(function->ivtable()->traits()))
            toplevel()->raiseArgumentErrorNamed(kInvalidArgumentValueError, "f");
    }
    node_->setNotification(core(), fn, publicNamespace_);
}

void XMLObject::setLocalName(Atom name) {
    E4XNode* n = node_;
    if (n->kind() & E4XNode::kTextCDataOrComment) return;
    ScriptObject* o = atomIsObject(name) ? QvmCore::atomToScriptObject(name) : nullptr;
    String* s = nullptr;
    if (o) {
        Multiname m;
        bind(name, m);
        s = m.getName();
    }
    if (!s) s = core()->internStringObject(core()->atomToString(name));
    if (!s || !QvmCore::isValidXmlName(s)) toplevel()->raiseTypeError1(kXmlInvalidNameError, s);
    Multiname old;
    const bool named = readName(old);
    n->assignName(core(), s, named ? old.namespaceAt(0) : nullptr);
    notifyChange(core()->kstr_nameSet, s->atom(),
                 named && old.getName() ? old.getName()->atom() : undefinedAtom);
}

// ---- Change notification

void XMLObject::notifyChange(String* eventName, Atom value, Atom detail) {
    if (!node_->hasNotificationInChain()) return;
    dispatchNotification(node_, wrap(node_)->atom(), eventName, value, detail);
}

void XMLObject::notifyChildChange(String* eventName, Atom value, E4XNode* detailNode) {
    if (!node_->hasNotificationInChain()) return;
    ScriptObject* o = atomIsObject(value) ? QvmCore::atomToScriptObject(value) : nullptr;
    const bool isXml = dynamic_cast<XMLObject*>(o) != nullptr;
    if (!isXml && !isList(value)) return;
    Atom detail = detailNode ? wrap(detailNode)->atom() : undefinedAtom;
    dispatchNotification(node_, wrap(node_)->atom(), eventName, value, detail);
}

void XMLObject::textSet(E4XNode* text, String* value, Atom detail) {
    // The text node is the target; the new text is the value.
    if (!text->hasNotificationInChain()) return;
    dispatchNotification(text, wrap(text)->atom(), core()->kstr_textSet,
                         value ? value->atom() : nullStringAtom, detail);
}

void XMLObject::dispatchNotification(E4XNode* from, Atom target, String* eventName, Atom value, Atom detail) {
    // The walk reads each parent after the call before it, so a function
    // that detaches the node ends the walk instead of reaching a stale node.
    // The functions are called on the global object of the toplevel.
    ScriptEnv* env = toplevel()->builtinScriptEnv();
    const Atom receiver = env && env->global() ? env->global()->atom() : nullObjectAtom;
    for (E4XNode* n = from; n; n = n->parent()) {
        ScriptObject* f = n->notification();
        if (!f) continue;
        Atom argv[6] = {receiver, wrap(n)->atom(), eventName->atom(), target, value, detail};
        f->call(5, argv);
    }
}

} // namespace qvmplus
