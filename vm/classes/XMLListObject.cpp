#include "vm/classes/XMLListObject.h"

#include <algorithm>
#include <vector>

#include "gc/IMemorySampler.h"
#include "vm/classes/E4XNode.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/classes/XMLClass.h"
#include "vm/classes/XMLListClass.h"
#include "vm/classes/XMLObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

XMLListObject* asXMLListObject(Atom a) {
    ScriptObject* o = atomIsObject(a) ? QvmCore::atomToScriptObject(a) : nullptr;
    return dynamic_cast<XMLListObject*>(o);
}

XMLObject* asXMLObject(Atom a) {
    ScriptObject* o = atomIsObject(a) ? QvmCore::atomToScriptObject(a) : nullptr;
    return dynamic_cast<XMLObject*>(o);
}

namespace {

constexpr Atom kBareTag = 7;

bool isBare(Atom word) {
    return (word & kAtomKindMask) == kBareTag;
}

bool isNullish(Atom a) {
    return a <= undefinedAtom;
}

} // namespace

Atom XMLListObject::bareAtom(E4XNode* node) {
    return Atom(reinterpret_cast<uintptr_t>(node)) | kBareTag;
}

E4XNode* XMLListObject::nodeOfWord(Atom word) {
    if (isBare(word)) return reinterpret_cast<E4XNode*>(word & ~kAtomKindMask);
    XMLObject* x = asXMLObject(word);
    return x ? x->node() : nullptr;
}

// ---- Life

XMLListObject* XMLListObject::create(XMLListClass* cls, Atom targetObject, const Multiname* targetProperty) {
    VTable* ivtable = cls->ivtable();
    return new (allocate(ivtable, sizeof(XMLListObject)))
        XMLListObject(ivtable, cls->prototype(), cls, targetObject, targetProperty);
}

XMLListObject::XMLListObject(VTable* ivtable, ScriptObject* delegate, XMLListClass* cls, Atom targetObject,
                             const Multiname* targetProperty)
    : ScriptObject(ivtable, delegate), items_(HXgc::GC::collectorOf(ivtable), 0) {
    class_ = cls;
    targetObject_ = targetObject;
    setTargetProperty(targetProperty);
    constructed_ = true;
    // A sampler that asked before the item storage existed hears of it now.
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    if (memoryVisitPending_ && gc->sampler) {
        gc->sampler->storageChanged(&items_);
        ScriptObject::visitStorage(gc->sampler);
    }
}

XMLListObject::~XMLListObject() {
    items_.destroy();
    targetObject_ = nullObjectAtom;
    setTargetProperty(nullptr);
    class_.clear();
}

bool XMLListObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        if (!items_.isDestroyed()) items_.gcTrace(gc);
        targetObject_.trace(gc);
        targetName_.trace(gc);
        targetNamespace_.trace(gc);
        targetNamespaceSet_.trace(gc);
        class_.trace(gc);
    }
    return more;
}

uint64_t XMLListObject::memorySize() {
    if (!constructed_) {
        memoryVisitPending_ = true;
        return 0;
    }
    return ScriptObject::memorySize() + items_.storageSize();
}

void XMLListObject::visitStorage(HXgc::IMemorySampler* sampler) {
    if (!constructed_) {
        memoryVisitPending_ = true;
        return;
    }
    if (sampler) sampler->storageChanged(&items_);
    ScriptObject::visitStorage(sampler);
}

void XMLListObject::setTargetProperty(const Multiname* m) {
    if (!m) {
        targetProperty_ = Multiname();
        targetName_.clear();
        targetNamespace_.clear();
        targetNamespaceSet_ = nullptr;
        return;
    }
    const Multiname copy = *m;
    targetProperty_ = copy;
    targetName_ = copy.getName();
    if (copy.isNsset()) {
        targetNamespaceSet_ = copy.getNsset();
        targetNamespace_.clear();
    } else {
        targetNamespace_ = copy.singleNamespace();
        targetNamespaceSet_ = nullptr;
    }
}

XMLClass* XMLListObject::xmlClass() const {
    XMLClass* x = class_->xmlClass();
    if (!x) toplevel()->raiseTypeError(kConvertNullToObjectError);
    return x;
}

XMLObject* XMLListObject::wrap(E4XNode* node) {
    return XMLObject::create(xmlClass(), node);
}

XMLListObject* XMLListObject::newList(Atom targetObject, const Multiname* targetProperty) {
    return XMLListObject::create(class_, targetObject, targetProperty);
}

// ---- Items

E4XNode* XMLListObject::nodeAt(uint32_t index) const {
    return index < length() ? nodeOfWord(items_.get(index)) : nullptr;
}

XMLObject* XMLListObject::itemAt(uint32_t index) {
    if (index >= length()) return nullptr;
    const Atom word = items_.get(index);
    if (!isBare(word)) return asXMLObject(word);
    XMLObject* x = wrap(nodeOfWord(word));
    // Wrapping may run a collection but cannot change the list.
    items_.set(index, x->atom());
    return x;
}

void XMLListObject::appendNode(E4XNode* node) {
    items_.add(bareAtom(node));
    targetsStale_ = true;
}

void XMLListObject::appendValue(Atom value) {
    if (XMLListObject* l = asXMLListObject(value)) {
        if (l->targetObject_.get() != targetObject_.get()) targetObject_ = l->targetObject_.get();
        if (l != this) setTargetProperty(&l->targetProperty_);
        targetsStale_ = false;
        const uint32_t n = l->length();
        items_.ensureCapacityExtra(length(), n);
        for (uint32_t i = 0; i < n; i++) items_.add(l->items_.get(i));
        return;
    }
    if (asXMLObject(value)) {
        targetsStale_ = true;
        items_.add(value);
    }
}

void XMLListObject::refreshTargets() {
    if (!targetsStale_ || length() == 0) return;
    E4XNode* n = nodeAt(length() - 1);
    if (E4XNode* p = n->parent()) {
        XMLObject* t = asXMLObject(targetObject_.get());
        if (t && t->node() != p) targetObject_ = wrap(p)->atom();
    } else {
        targetObject_ = nullObjectAtom;
    }
    if (n->kind() != E4XNode::kProcessingInstruction) {
        Multiname name;
        if (E4XNode::readName(n, name, core()->currentPublicNamespace())) setTargetProperty(&name);
    }
    targetsStale_ = false;
}

Atom XMLListObject::resolveValue() {
    if (length() > 0) return atom();
    core()->checkStack(toplevel());
    refreshTargets();
    const Atom target = targetObject_.get();
    if (isNullish(target) || targetProperty_.isAttribute() || targetProperty_.isAnyName())
        return nullObjectAtom;
    ScriptObject* base = nullptr;
    XMLListObject* baseList = asXMLListObject(target);
    if (asXMLObject(target)) {
        base = QvmCore::atomToScriptObject(target);
    } else if (baseList) {
        const Atom r = baseList->resolveValue();
        baseList = asXMLListObject(r);
        base = baseList;
    }
    if (!base) return nullObjectAtom;
    const Multiname name = targetProperty_;
    // The name's words stay alive through the target property's references
    // unless the steps below replace them: hold the base's result instead.
    const Atom t = base->getPropertyByMultiname(name);
    XMLListObject* found = asXMLListObject(t);
    if (!found) return nullObjectAtom;
    if (found->length() == 0) {
        if (baseList && baseList->length() > 1) toplevel()->raiseTypeError(kXmlListAssignmentError);
        base->setPropertyByMultiname(name, core()->kstr_empty->atom());
        return base->getPropertyByMultiname(name);
    }
    return t;
}

// ---- Names

bool XMLListObject::isIndexName(const Multiname& m, uint32_t* index) const {
    if (m.isAttribute() || !m.getName()) return false;
    return m.getName()->toArrayIndex(*index);
}

Atom XMLListObject::getPropertyByName(Atom name) {
    Multiname m;
    toplevel()->bindRuntimeName(name, &m);
    return getPropertyByMultiname(m);
}

void XMLListObject::setPropertyByName(Atom name, Atom value) {
    Multiname m;
    toplevel()->bindRuntimeName(name, &m);
    setPropertyByMultiname(m, value);
}

bool XMLListObject::deletePropertyByName(Atom name) {
    Multiname m;
    toplevel()->bindRuntimeName(name, &m);
    return deletePropertyByMultiname(m);
}

bool XMLListObject::hasPropertyByName(Atom name) {
    Multiname m;
    toplevel()->bindRuntimeName(name, &m);
    return hasPropertyByMultiname(m);
}

// ---- Reading and testing

Atom XMLListObject::getPropertyByIndex(uint32_t index) {
    XMLObject* x = itemAt(index);
    return x ? x->atom() : undefinedAtom;
}

bool XMLListObject::hasPropertyByIndex(uint32_t index) {
    return index < length();
}

Atom XMLListObject::getPropertyByMultiname(const Multiname& m) {
    uint32_t index;
    if (isIndexName(m, &index)) return getPropertyByIndex(index);
    XMLListObject* r = newList(atom(), &m);
    for (uint32_t i = 0; i < length(); i++) {
        E4XNode* n = nodeAt(i);
        if (!n || n->kind() != E4XNode::kElement) continue;
        const Atom v = itemAt(i)->getPropertyByMultiname(m);
        if (XMLObject* x = asXMLObject(v)) {
            if (x->contentLength() != 0) r->appendValue(v);
        } else if (XMLListObject* l = asXMLListObject(v); l && l->length() > 0) {
            r->appendValue(v);
        }
    }
    return r->atom();
}

bool XMLListObject::hasPropertyByMultiname(const Multiname& m) {
    uint32_t index;
    if (isIndexName(m, &index)) return index < length();
    for (uint32_t i = 0; i < length(); i++) {
        E4XNode* n = nodeAt(i);
        if (n && n->kind() == E4XNode::kElement && itemAt(i)->hasPropertyByMultiname(m)) return true;
    }
    return false;
}

Atom XMLListObject::getDescendants(const Multiname& m) {
    XMLListObject* r = newList(nullObjectAtom, nullptr);
    for (uint32_t i = 0; i < length(); i++) {
        E4XNode* n = nodeAt(i);
        if (!n || n->kind() != E4XNode::kElement) continue;
        r->appendNonEmptyList(itemAt(i)->getDescendants(m));
    }
    return r->atom();
}

void XMLListObject::appendNonEmptyList(Atom r) {
    if (XMLListObject* l = asXMLListObject(r); l && l->length() > 0) appendValue(r);
}

// ---- Deleting

bool XMLListObject::deletePropertyByMultiname(const Multiname& m) {
    uint32_t index;
    if (isIndexName(m, &index)) return deletePropertyByIndex(index);
    for (uint32_t i = 0; i < length(); i++) {
        E4XNode* n = nodeAt(i);
        if (n && n->kind() == E4XNode::kElement) itemAt(i)->deletePropertyByMultiname(m);
    }
    return true;
}

bool XMLListObject::deletePropertyByIndex(uint32_t index) {
    if (index >= length()) return true;
    QvmCore* c = core();
    XMLObject* x = itemAt(index);
    if (XMLObject* p = x->parentObject()) {
        if (x->node()->kind() == E4XNode::kAttribute) {
            Multiname name;
            if (x->readName(name)) p->deletePropertyByMultiname(name);
        } else if (const int32_t q = x->node()->childIndex(); q >= 0) {
            E4XNode* pn = p->node();
            E4XNode* child = pn->childAt(uint32_t(q));
            pn->detachChildAt(uint32_t(q));
            if (child && child->kind() == E4XNode::kElement && pn->hasNotificationInChain())
                p->notifyChildChange(c->kstr_nodeRemoved, wrap(child)->atom(), nullptr);
        }
    }
    // A notification function may have shortened the list meanwhile.
    if (index < length()) items_.removeAt(index);
    return true;
}

// ---- Writing

void XMLListObject::setPropertyByMultiname(const Multiname& m, Atom value) {
    uint32_t index;
    if (isIndexName(m, &index)) return setPropertyByIndex(index, value);
    if (length() > 1) toplevel()->raiseTypeError(kXmlListAssignmentError);
    if (length() == 0) {
        const Atom r = resolveValue();
        XMLListObject* l = asXMLListObject(r);
        if (!l || l->length() != 1) return;
        appendValue(r);
    }
    itemAt(0)->setPropertyByMultiname(m, value);
}

void XMLListObject::setPropertyByIndex(uint32_t index, Atom value) {
    QvmCore* c = core();
    Toplevel* t = toplevel();
    refreshTargets();

    // The XML object or list the assignment writes into; none without a target.
    Atom r = undefinedAtom;
    const Atom target = targetObject_.get();
    if (!isNullish(target)) {
        if (asXMLObject(target))
            r = target;
        else if (XMLListObject* l = asXMLListObject(target))
            r = l->resolveValue();
        else
            return;
        if (isNullish(r)) return;
    }

    if (index >= length()) {
        if (XMLListObject* l = asXMLListObject(r)) {
            if (l->length() != 1) return;
            r = l->itemAt(0)->atom();
        }
        XMLObject* rx = asXMLObject(r);
        if (rx && rx->node()->kind() != E4XNode::kElement) return;
        E4XNode* parent = rx ? rx->node() : nullptr;
        const Multiname tp = targetProperty_;
        E4XNode* y;
        XMLObject* vx = asXMLObject(value);
        if (tp.isAttribute()) {
            // Without a target element there is nothing to add the attribute to.
            if (!rx) return;
            XMLListObject* existing = asXMLListObject(rx->getPropertyByMultiname(tp));
            if (existing && existing->length() > 0) return;
            y = AttributeE4XNode::create(c->gc(), parent, nullptr);
            y->assignNameFromMultiname(c, &tp);
            rx->notifyChange(c->kstr_attributeAdded, tp.getName() ? tp.getName()->atom() : nullStringAtom,
                             undefinedAtom);
        } else if (tp.isAnyName()) {
            y = TextE4XNode::create(c->gc(), parent, nullptr);
        } else if (vx && (vx->node()->kind() & (E4XNode::kAttribute | E4XNode::kText))) {
            y = TextE4XNode::create(c->gc(), parent, nullptr);
        } else {
            y = ElementE4XNode::create(c->gc(), parent);
            y->assignNameFromMultiname(c, &tp);
        }
        index = length();
        if (y->kind() != E4XNode::kAttribute && parent) {
            const uint32_t content = parent->contentLength();
            uint32_t j = content;
            if (index > 0 && content > 0) {
                E4XNode* previous = nodeAt(index - 1);
                uint32_t k = 0;
                while (k < content - 1 && parent->childAt(k) != previous) k++;
                j = k + 1;
            } else if (content == 0) {
                j = 0;
            }
            parent->insertChildAt(j, y);
        }
        if (y->kind() != E4XNode::kAttribute) {
            Multiname name;
            XMLListObject* vl = asXMLListObject(value);
            if (vx && vx->readName(name))
                y->assignNameFromMultiname(c, &name);
            else if (vl && (vl->targetProperty_.isRuntimeName() || vl->targetProperty_.getName()))
                y->assignNameFromMultiname(c, &vl->targetProperty_);
        }
        items_.add(bareAtom(y));
        targetsStale_ = true;
    }

    // The value as text, unless it is XML that can stand in the tree.
    {
        XMLObject* vx = asXMLObject(value);
        XMLListObject* vl = asXMLListObject(value);
        constexpr int32_t kTextual = E4XNode::kAttribute | E4XNode::kText;
        if ((!vx && !vl) || (vx && (vx->node()->kind() & kTextual)) ||
            (vl && vl->length() == 1 && (vl->nodeAt(0)->kind() & kTextual)))
            value = c->atomToString(value)->atom();
    }

    E4XNode* n = nodeAt(index);
    if (n->kind() == E4XNode::kAttribute) {
        XMLObject* x = itemAt(index);
        XMLObject* p = x->parentObject();
        if (!p) {
            // An attribute no longer on an element takes the text itself.
            n->setValue(c->atomToString(value));
            return;
        }
        Multiname z;
        if (!x->readName(z)) return;
        p->setPropertyByMultiname(z, value);
        XMLListObject* now = asXMLListObject(p->getPropertyByMultiname(z));
        if (now && now->length() > 0 && index < length()) items_.set(index, now->items_.get(0));
        return;
    }

    if (XMLListObject* v = asXMLListObject(value)) {
        XMLListObject* copy = newList(nullObjectAtom, nullptr);
        copy->items_.ensureCapacity(v->length());
        for (uint32_t j = 0; j < v->length(); j++) copy->items_.add(v->items_.get(j));
        E4XNode* p = n->parent();
        const int32_t q = p ? n->childIndex() : -1;
        bool notify = false;
        XMLObject* x0 = nullptr;
        XMLObject* px = nullptr;
        if (q >= 0) {
            std::vector<E4XNode*> nodes;
            nodes.reserve(copy->length());
            for (uint32_t j = 0; j < copy->length(); j++) nodes.push_back(copy->nodeAt(j));
            px = wrap(p);
            p->replaceChildAt(c, t, uint32_t(q), E4XValue::ofList(nodes.data(), uint32_t(nodes.size())),
                              undefinedAtom, px);
            for (uint32_t j = 0; j < copy->length(); j++)
                if (E4XNode* now = p->childAt(uint32_t(q) + j)) copy->items_.set(j, bareAtom(now));
            notify = p->hasNotificationInChain();
            if (notify) x0 = itemAt(index);
        }
        if (index < length()) items_.removeAt(index);
        for (uint32_t j = 0; j < copy->length(); j++) {
            const Atom word = copy->items_.get(j);
            items_.insert(std::min(index + j, length()), &word, 1);
            if (!notify || copy->nodeAt(j)->parent() != p) continue;
            if (j == 0) {
                if (copy->nodeAt(0) != x0->node())
                    px->notifyChildChange(c->kstr_nodeChanged, copy->itemAt(0)->atom(), x0->node());
            } else {
                px->notifyChildChange(c->kstr_nodeAdded, copy->itemAt(j)->atom(), nullptr);
            }
        }
        return;
    }

    if (!asXMLObject(value) && n->kind() == E4XNode::kElement) {
        itemAt(index)->setPropertyByName(c->internFromLatin1("*", 1)->atom(), value);
        return;
    }

    if (E4XNode* p = n->parent()) {
        const int32_t q = n->childIndex();
        if (q >= 0) {
            XMLObject* vx = asXMLObject(value);
            XMLObject* px = wrap(p);
            p->replaceChildAt(c, t, uint32_t(q), vx ? E4XValue::ofNode(vx->node()) : E4XValue::ofAtom(value),
                              undefinedAtom, px);
            value = wrap(p->childAt(uint32_t(q)))->atom();
            if (p->hasNotificationInChain()) px->notifyChildChange(c->kstr_nodeAdded, value, nullptr);
        }
    }
    if (index >= length()) return;
    if (asXMLObject(value))
        items_.set(index, value);
    else
        items_.set(index, xmlClass()->toXML(value));
}

// ---- Calls

Atom XMLListObject::callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv) {
    Atom f = undefinedAtom;
    if (ScriptObject* d = getDelegate()) f = d->getPropertyByMultiname(m);
    if (f == undefinedAtom) {
        f = getPropertyByMultiname(m);
        XMLListObject* l = asXMLListObject(f);
        if (l && l->length() == 0 && length() == 1) return itemAt(0)->callPropertyByMultiname(m, argc, argv);
    }
    argv[0] = atom();
    if (atomIsObject(f) && !isNullish(f)) return QvmCore::atomToScriptObject(f)->call(argc, argv);
    toplevel()->raiseTypeErrorNamed(kNotAFunctionError, "value");
}

// ---- Enumeration and text

int32_t XMLListObject::enumNextIndex(int32_t index) {
    return uint32_t(index) < length() ? index + 1 : 0;
}

Atom XMLListObject::enumName(int32_t index) {
    if (index < 1 || uint32_t(index) > length()) return nullStringAtom;
    return core()->internIntText(index - 1)->atom();
}

Atom XMLListObject::enumValue(int32_t index) {
    if (index < 1 || uint32_t(index) > length()) return undefinedAtom;
    return itemAt(uint32_t(index - 1))->atom();
}

String* XMLListObject::toPrimitiveStringHint() {
    QvmCore* c = core();
    if (!hasSimpleContent()) return toXMLString();
    String* s = c->kstr_empty;
    for (uint32_t i = 0; i < length(); i++) {
        E4XNode* n = nodeAt(i);
        if (!n || (n->kind() & E4XNode::kCommentOrInstruction)) continue;
        s = c->joinStrings(s, itemAt(i)->toPrimitiveStringHint());
    }
    return s;
}

String* XMLListObject::toXMLString() {
    QvmCore* c = core();
    String* s = c->kstr_empty;
    if (length() == 0) return s;
    String* lineFeed = c->internFromLatin1("\n", 1);
    // Each item prints exactly as its own XML text would.
    E4XPrinter printer(c, toplevel(), xmlClass()->settings(), c->currentPublicNamespace());
    for (uint32_t i = 0; i < length(); i++) {
        if (i) s = c->joinStrings(s, lineFeed);
        const Atom word = items_.get(i);
        String* text =
            isBare(word) ? printer.toXMLString(nodeOfWord(word)) : asXMLObject(word)->toXMLString();
        s = c->joinStrings(s, text);
    }
    return s;
}

void XMLListObject::printTo(PrintWriter& writer) {
    writer.writeString(toXMLString());
}

// ---- Equality and copies

Atom XMLListObject::equalsValue(Atom value) {
    QvmCore* c = core();
    if (value == undefinedAtom && length() == 0) return trueAtom;
    XMLListObject* other = asXMLListObject(value);
    if (!other) return length() == 1 ? c->equals(itemAt(0)->atom(), value) : falseAtom;
    if (other->length() != length()) return falseAtom;
    for (uint32_t i = 0; i < length(); i++) {
        if (items_.get(i) == other->items_.get(i)) continue;
        if (c->equals(itemAt(i)->atom(), other->itemAt(i)->atom()) == falseAtom) return falseAtom;
    }
    return trueAtom;
}

XMLListObject* XMLListObject::deepCopy() {
    refreshTargets();
    XMLListObject* r = newList(targetObject_.get(), &targetProperty_);
    r->items_.ensureCapacity(length());
    for (uint32_t i = 0; i < length(); i++) r->items_.add(itemAt(i)->copyNode()->atom());
    return r;
}

} // namespace qvmplus
