#include "vm/classes/E4XNode.h"

#include <vector>

#include "gc/GCSampler.h"
#include "vm/core/QvmCore.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

bool isEmptyStringAtom(Atom a) {
    return atomIsString(a) && static_cast<String*>(atomPtr(a))->length() == 0;
}

bool samePrefix(Atom a, Atom b) {
    if (a == b) return true;
    return atomIsString(a) && atomIsString(b) &&
           String::equals(static_cast<String*>(atomPtr(a)), static_cast<String*>(atomPtr(b)));
}

bool sameValue(const String* a, const String* b) {
    return a == b || (a && b && String::equals(a, b));
}

uint64_t stringSize(const String* s) {
    return s ? s->memorySize() : 0;
}

// The namespace object, its prefix when it is a String, and its URI.
uint64_t namespaceSize(const Namespace* ns) {
    if (!ns) return 0;
    uint64_t n = ns->memorySize() + stringSize(ns->uri());
    if (atomIsString(ns->prefix())) n += stringSize(static_cast<String*>(atomPtr(ns->prefix())));
    return n;
}

} // namespace

// ---- E4XNode

E4XNode::~E4XNode() {
    name_.clear();
    aux_ = nullptr;
    parent_ = nullptr;
}

uint64_t E4XNode::allocationSize(size_t bytes) {
    if (bytes <= HXgc::GC::kLargestSmallObject)
        return HXgc::GC::kSizeClasses[HXgc::GC::kSizeClassIndex[(bytes + 7) >> 3]];
    return bytes;
}

void E4XNode::raiseCycle(QvmCore* core, Toplevel* toplevel) {
    if (toplevel) toplevel->raiseTypeError(kXmlCyclicalLoopError);
    core->raiseErrorOfClass(ErrorClass::kTypeError, kXmlCyclicalLoopError);
}

bool E4XNode::readName(const E4XNode* node, Multiname& out, Namespace* publicNamespace) {
    if (!node) return false;
    if (E4XNodeAux* aux = node->aux_) {
        if (!aux->name) return false;
        out = Multiname(aux->name, aux->ns, true);
    } else {
        if (!node->name_) return false;
        out = Multiname(node->name_, publicNamespace, false);
    }
    if (node->kind() == kAttribute) out.setFlags(out.flags() | Multiname::kAttribute);
    return true;
}

void E4XNode::assignName(QvmCore* core, String* name, Namespace* ns) {
    if (name && !name->isInterned()) name = core->internStringObject(name);
    if (E4XNodeAux* aux = aux_) {
        aux->name = name;
        aux->ns = ns;
        return;
    }
    if (!name && !ns) {
        name_.clear();
        return;
    }
    if (!ns || ns->isPublicNamespace() || (isEmptyStringAtom(ns->prefix()) && ns->uri()->length() == 0)) {
        name_ = name;
        return;
    }
    E4XNodeAux* aux = E4XNodeAux::create(core->gc(), name, ns, nullptr);
    name_.clear();
    aux_ = aux;
}

void E4XNode::assignNameFromMultiname(QvmCore* core, const Multiname* name) {
    if (!name) {
        name_.clear();
        if (E4XNodeAux* aux = aux_) {
            aux->name.clear();
            aux->ns.clear();
        }
        return;
    }
    assignName(core, name->getName(), name->namespaceCount() > 0 ? name->namespaceAt(0) : nullptr);
}

String* E4XNode::kindName(const E4XNode* node, QvmCore* core) {
    if (!node) return nullptr;
    switch (node->kind()) {
    case kAttribute:
        return core->kstr_attribute;
    case kText:
    case kCData:
        return core->kstr_text;
    case kComment:
        return core->kstr_comment;
    case kProcessingInstruction:
        return core->kstr_processing_instruction;
    case kElement:
        return core->kstr_element;
    default:
        return nullptr;
    }
}

int32_t E4XNode::childIndex() const {
    E4XNode* p = parent_;
    if (!p || kind() == kAttribute) return -1;
    for (uint32_t i = 0, n = p->contentLength(); i < n; ++i)
        if (p->childAt(i) == this) return int32_t(i);
    return -1;
}

int32_t E4XNode::indexOfNamespace(Namespace* ns) const {
    if (!ns) return -1;
    const bool anyPrefix = ns->prefix() == undefinedAtom;
    for (uint32_t i = 0, n = namespaceCount(); i < n; ++i) {
        Namespace* entry = namespaceList()->list.get(i);
        if (!Namespace::sameUri(entry, ns)) continue;
        if (anyPrefix) return int32_t(i);
        if (isEmptyStringAtom(entry->prefix())) return -1;
        if (samePrefix(entry->prefix(), ns->prefix())) return int32_t(i);
    }
    return -1;
}

void E4XNode::detachChildAt(uint32_t index) {
    if (index >= childCount()) return;
    if (E4XNode* child = childAt(index)) child->setParent(nullptr);
    removeChildAt(index);
}

bool E4XNode::hasSimpleContent() const {
    const int32_t k = kind();
    if (k == kComment || k == kProcessingInstruction) return false;
    for (uint32_t i = 0, n = contentLength(); i < n; ++i) {
        E4XNode* child = childAt(i);
        if (child && child->kind() == kElement) return false;
    }
    return true;
}

bool E4XNode::hasComplexContent() const {
    if (kind() != kElement) return false;
    for (uint32_t i = 0, n = contentLength(); i < n; ++i) {
        E4XNode* child = childAt(i);
        if (child && child->kind() == kElement) return true;
    }
    return false;
}

bool E4XNode::hasNotificationInChain() const {
    for (const E4XNode* n = this; n; n = n->parent_)
        if (n->notification()) return true;
    return false;
}

bool E4XNode::isSelfOrAncestor(const E4XNode* node) const {
    if (!node) return false;
    for (const E4XNode* n = this; n; n = n->parent_)
        if (n == node) return true;
    return false;
}

void E4XNode::collectInScopeNamespaces(QvmCore*, RCList<Namespace>& list) const {
    for (const E4XNode* n = this; n; n = n->parent_) {
        for (uint32_t i = 0, c = n->namespaceCount(); i < c; ++i) {
            Namespace* candidate = n->namespaceList()->list.get(i);
            const bool anyPrefix = candidate->prefix() == undefinedAtom;
            bool held = false;
            for (uint32_t j = 0, m = list.length(); j < m && !held; ++j) {
                Namespace* entry = list.get(j);
                held = anyPrefix ? Namespace::sameUri(entry, candidate)
                                 : samePrefix(entry->prefix(), candidate->prefix());
            }
            if (!held) list.add(candidate);
        }
    }
}

uint64_t E4XNode::ownMemorySize() const {
    if (E4XNodeAux* aux = aux_) {
        uint64_t n = allocationSize(sizeof(E4XNodeAux)) + stringSize(aux->name) + namespaceSize(aux->ns);
        if (ScriptObject* f = aux->notification) n += f->memorySize();
        return n;
    }
    return stringSize(name_);
}

uint64_t E4XLeafNode::ownMemorySize() const {
    return E4XNode::ownMemorySize() + stringSize(value_);
}

// Iterative, so that a deep tree cannot overflow the native stack.
uint64_t E4XNode::memorySize() const {
    uint64_t total = 0;
    std::vector<const E4XNode*> pending{this};
    while (!pending.empty()) {
        const E4XNode* n = pending.back();
        pending.pop_back();
        total += n->ownMemorySize();
        for (uint32_t i = 0, c = n->attributeCount(); i < c; ++i)
            if (E4XNode* a = n->attributeAt(i)) total += a->ownMemorySize();
        for (uint32_t i = 0, c = n->childCount(); i < c; ++i)
            if (E4XNode* child = n->childAt(i)) pending.push_back(child);
    }
    return total;
}

uint64_t E4XNode::treeMemorySize() const {
    const E4XNode* root = this;
    while (root->parent_) root = root->parent_;
    return root->memorySize();
}

// Every descendant (children, not attributes) is detached from its parent
// and loses its children; attributes stay on their elements. With a memory
// sampler attached each node of the tree, attributes included, is reported
// freed. Iterative, so that depth cannot overflow the native stack.
void E4XNode::dispose() {
    std::vector<E4XNode*> descendants;
    for (size_t next = 0;; ++next) {
        const E4XNode* n = next == 0 ? this : descendants[next - 1];
        for (uint32_t i = 0, c = n->childCount(); i < c; ++i)
            if (E4XNode* child = n->childAt(i)) descendants.push_back(child);
        if (next == descendants.size()) break;
    }
    HXgc::GC* gc = HXgc::GC::collectorOf(this);
    auto report = [gc](E4XNode* n) {
        if (!gc->sampler) return;
        for (uint32_t i = 0, c = n->attributeCount(); i < c; ++i)
            if (E4XNode* a = n->attributeAt(i))
                gc->sampler->recordDeallocation(a, size_t(a->ownMemorySize()));
        gc->sampler->recordDeallocation(n, size_t(n->ownMemorySize()));
    };
    for (size_t i = descendants.size(); i-- > 0;) {
        E4XNode* n = descendants[i];
        report(n);
        n->setParent(nullptr);
        n->clearChildren();
    }
    report(this);
}

E4XNode* E4XNode::deepCopy(QvmCore* core, Toplevel* toplevel, Namespace* publicNamespace,
                           const E4XCopyOptions& options) const {
    core->checkStack(toplevel);
    HXgc::GC* gc = core->gc();
    E4XNode* copy = cloneEmpty(gc);
    Multiname name;
    if (readName(this, name, publicNamespace)) copy->assignName(core, name.getName(), name.singleNamespace());
    if (kind() != kElement) return copy;

    auto* from = static_cast<const ElementE4XNode*>(this);
    auto* to = static_cast<ElementE4XNode*>(copy);
    if (NamespaceList* list = from->namespaces_) {
        NamespaceList* target = to->namespacesFor(list->list.capacity());
        for (uint32_t i = 0, n = list->list.length(); i < n; ++i) target->list.add(list->list.get(i));
    }
    const uint32_t attributes = from->attributeCount();
    if (attributes) to->attributesFor(attributes);
    for (uint32_t i = 0; i < attributes; ++i) {
        E4XNode* a = from->attributeAt(i)->deepCopy(core, toplevel, publicNamespace, options);
        a->setParent(to);
        to->addAttribute(a);
    }
    const uint32_t children = from->childCount();
    if (children > 1) to->makeChildList(children);
    for (uint32_t i = 0; i < children; ++i) {
        E4XNode* child = from->childAt(i);
        if (!child) {
            // A reserved slot stays a slot in the copy.
            to->childListForUpdate();
            to->children_->list.add(nullptr);
            continue;
        }
        if (child->kind() == kComment && options.ignoreComments) continue;
        if (child->kind() == kProcessingInstruction && options.ignoreProcessingInstructions) continue;
        to->appendChild(child->deepCopy(core, toplevel, publicNamespace, options));
    }
    return copy;
}

bool E4XNode::deepEquals(Toplevel* toplevel, QvmCore* core, const E4XNode* other) const {
    core->checkStack(toplevel);
    if (this == other) return true;
    if (!other || kind() != other->kind()) return false;

    Namespace* publicNamespace = core->currentPublicNamespace();
    Multiname a;
    Multiname b;
    const bool named = readName(this, a, publicNamespace);
    if (named != readName(other, b, publicNamespace)) return false;
    if (named && !Multiname::matches(&a, &b)) return false;

    if (attributeCount() != other->attributeCount() || childCount() != other->childCount() ||
        !sameValue(value(), other->value()))
        return false;

    for (uint32_t i = 0, n = attributeCount(); i < n; ++i) {
        const E4XNode* mine = attributeAt(i);
        bool found = false;
        for (uint32_t j = 0; j < n && !found; ++j)
            found = mine->deepEquals(toplevel, core, other->attributeAt(j));
        if (!found) return false;
    }
    for (uint32_t i = 0, n = contentLength(); i < n; ++i) {
        const E4XNode* mine = childAt(i);
        const E4XNode* theirs = other->childAt(i);
        if (!mine || !theirs) {
            if (mine != theirs) return false;
            continue;
        }
        if (!mine->deepEquals(toplevel, core, theirs)) return false;
    }
    return true;
}

// ---- ElementE4XNode

ElementE4XNode::NodeList* ElementE4XNode::makeChildList(uint32_t capacity) {
    NodeList* list = NodeList::create(HXgc::GC::collectorOf(this), capacity);
    if (E4XNode* single = singleChild_) list->list.add(single);
    children_ = list;
    singleChild_ = nullptr;
    return list;
}

ElementE4XNode::NodeList* ElementE4XNode::attributesFor(uint32_t capacity) {
    if (!attributes_) attributes_ = NodeList::create(HXgc::GC::collectorOf(this), capacity);
    return attributes_;
}

ElementE4XNode::NamespaceList* ElementE4XNode::namespacesFor(uint32_t capacity) {
    if (!namespaces_) namespaces_ = NamespaceList::create(HXgc::GC::collectorOf(this), capacity);
    return namespaces_;
}

void ElementE4XNode::removeNamespaceAt(uint32_t i) {
    if (i < namespaceCount()) namespaces_->list.removeAt(i);
}

void ElementE4XNode::clearAttributesAndNamespaces() {
    attributes_ = nullptr;
    namespaces_ = nullptr;
}

uint32_t ElementE4XNode::childCount() const {
    if (NodeList* list = children_) return list->list.length();
    return singleChild_ ? 1 : 0;
}

E4XNode* ElementE4XNode::childAt(uint32_t i) const {
    if (NodeList* list = children_) return i < list->list.length() ? list->list.get(i) : nullptr;
    return i == 0 ? static_cast<E4XNode*>(singleChild_) : nullptr;
}

void ElementE4XNode::clearChildren() {
    singleChild_ = nullptr;
    children_ = nullptr;
}

void ElementE4XNode::childListForUpdate() {
    if (!children_) makeChildList(singleChild_ ? 2 : 1);
}

void ElementE4XNode::setChildAt(uint32_t i, E4XNode* node) {
    if (i == 0 && !children_ && singleChild_) {
        singleChild_ = node;
        return;
    }
    childListForUpdate();
    GCList<E4XNode>& list = children_->list;
    // Growing through setLength clears the entries in between.
    if (i >= list.length()) list.setLength(i + 1);
    list.set(i, node);
}

void ElementE4XNode::insertChildAt(uint32_t i, E4XNode* node) {
    childListForUpdate();
    children_->list.insert(i, node, 1);
}

void ElementE4XNode::removeChildAt(uint32_t i) {
    childListForUpdate();
    if (i < children_->list.length()) children_->list.removeAt(i);
}

void ElementE4XNode::addAttribute(E4XNode* node) {
    attributesFor(1)->list.add(node);
}

void ElementE4XNode::appendChild(E4XNode* node) {
    if (!node) return;
    node->setParent(this);
    if (!children_ && !singleChild_) {
        singleChild_ = node;
        return;
    }
    childListForUpdate();
    children_->list.add(node);
}

void ElementE4XNode::setNotification(QvmCore* core, ScriptObject* f, Namespace* publicNamespace) {
    if (E4XNodeAux* a = aux()) {
        a->notification = f;
        return;
    }
    E4XNodeAux* record = E4XNodeAux::create(core->gc(), plainName(), publicNamespace, f);
    name_.clear();
    aux_ = record;
}

ScriptObject* ElementE4XNode::notification() const {
    E4XNodeAux* a = aux();
    return a ? static_cast<ScriptObject*>(a->notification) : nullptr;
}

void ElementE4XNode::insertChildren(QvmCore* core, Toplevel* toplevel, uint32_t index, const E4XValue& value,
                                    E4XNotifier* notifier) {
    uint32_t count = 1;
    if (value.isList()) {
        count = value.count();
        if (count == 0) return;
    } else if (value.isNode() && isSelfOrAncestor(value.node())) {
        raiseCycle(core, toplevel);
    }
    if (!value.isList()) {
        // Converted before the slot is reserved, so that a conversion that
        // raises leaves no empty child; the slot is reserved where the
        // replace fills it (an index beyond the end means the end).
        const E4XValue v = value.isNode()
                               ? value
                               : E4XValue::ofAtom(pointerAtom(core->atomToString(value.atom()), kStringType));
        if (!children_ && !singleChild_) makeChildList(count);
        if (index > contentLength()) index = contentLength();
        insertChildAt(index, nullptr);
        replaceChildAt(core, toplevel, index, v, 0, notifier);
        return;
    }
    if (!children_ && !singleChild_) makeChildList(count);
    for (uint32_t i = 0; i < count; ++i) {
        E4XNode* node = value.nodeAt(i);
        if (!node) continue;
        if (isSelfOrAncestor(node)) raiseCycle(core, toplevel);
        node->setParent(this);
        insertChildAt(index + i, node);
    }
}

E4XNode* ElementE4XNode::replaceChildAt(QvmCore* core, Toplevel* toplevel, uint32_t index,
                                        const E4XValue& value, Atom detail, E4XNotifier* notifier) {
    // The cycle is found before a slot is reserved, so that a refused
    // replace leaves no empty child behind.
    const bool nodeValue = value.isNode() && value.node()->kind() != kAttribute;
    if (nodeValue && isSelfOrAncestor(value.node())) raiseCycle(core, toplevel);
    if (value.isList())
        for (uint32_t i = 0; i < value.count(); ++i)
            if (isSelfOrAncestor(value.nodeAt(i))) raiseCycle(core, toplevel);

    // Text is made before anything changes too.
    String* text = nullptr;
    if (!nodeValue && !value.isList()) {
        text = value.isNode() ? value.node()->value() : core->atomToString(value.atom());
        if (!text) text = core->kstr_empty;
    }

    if (index >= contentLength()) {
        index = contentLength();
        childListForUpdate();
        children_->list.add(nullptr);
    }
    E4XNode* previous = childAt(index);

    if (nodeValue) {
        E4XNode* node = value.node();
        // The previous child is let go first, so that replacing a child by
        // itself keeps its parent.
        if (previous) previous->setParent(nullptr);
        node->setParent(this);
        setChildAt(index, node);
        return previous;
    }
    if (value.isList()) {
        if (previous) previous->setParent(nullptr);
        removeChildAt(index);
        insertChildren(core, toplevel, index, value, notifier);
        return previous;
    }

    TextE4XNode* node = TextE4XNode::create(core->gc(), this, text);
    if (previous) previous->setParent(nullptr);
    setChildAt(index, node);
    if (notifier && node->hasNotificationInChain()) {
        Atom was = detail;
        if (previous) {
            String* v = previous->value();
            was = v ? pointerAtom(v, kStringType) : nullStringAtom;
        }
        notifier->textSet(node, text, was);
    }
    return previous;
}

void ElementE4XNode::addInScopeNamespace(QvmCore* core, Namespace* ns, Namespace* publicNamespace) {
    if (!ns || ns->prefix() == undefinedAtom) return;
    Multiname own;
    const bool named = readName(this, own, publicNamespace);
    Namespace* ownNs = named ? own.singleNamespace() : nullptr;
    if (isEmptyStringAtom(ns->prefix()) && ownNs && ownNs->uri()->length() == 0) return;

    int32_t match = -1;
    for (uint32_t i = 0, n = namespaceCount(); i < n; ++i)
        if (samePrefix(namespaces_->list.get(i)->prefix(), ns->prefix())) match = int32_t(i);
    if (match < 0 || !Namespace::sameUri(namespaces_->list.get(uint32_t(match)), ns)) {
        if (match >= 0) namespaces_->list.removeAt(uint32_t(match));
        namespacesFor(1)->list.add(ns);
    }

    // A name written with the prefix keeps its URI and loses the prefix.
    auto unprefixed = [core](Namespace* of) { return core->newNamespace(of->uri(), Namespace::kPublic); };
    if (ownNs && samePrefix(ownNs->prefix(), ns->prefix()))
        assignName(core, own.getName(), unprefixed(ownNs));
    for (uint32_t i = 0, n = attributeCount(); i < n; ++i) {
        E4XNode* a = attributeAt(i);
        Multiname an;
        if (!readName(a, an, publicNamespace)) continue;
        Namespace* ans = an.singleNamespace();
        if (ans && samePrefix(ans->prefix(), ns->prefix()))
            a->assignName(core, an.getName(), unprefixed(ans));
    }
}

uint64_t ElementE4XNode::ownMemorySize() const {
    uint64_t n = E4XNode::ownMemorySize() + allocationSize(sizeof(ElementE4XNode));
    for (uint32_t i = 0, c = namespaceCount(); i < c; ++i) n += namespaceSize(namespaces_->list.get(i));
    return n;
}

} // namespace qvmplus
