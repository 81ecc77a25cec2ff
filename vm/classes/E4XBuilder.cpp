// Tree construction from XML text, and the text forms of the XML and
// XMLList conversions.
#include "vm/classes/E4XBuilder.h"

#include <vector>

#include "vm/classes/XMLParser.h"
#include "vm/classes/XMLTag.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// Above this level an end tag without the prefix closes a prefixed element
// only in the default XML namespace.
constexpr uint32_t kStrictEndTagSwitch = 14;
// Texts this short are interned, so that repeated short texts share one
// string.
constexpr int32_t kInternedTextLength = 31;

bool isSpace(char16_t c) {
    return XMLParser::isWhitespace(c);
}

String* prefixText(const Namespace* ns) {
    return ns && ns->hasNamedPrefix() ? static_cast<String*>(atomPtr(ns->prefix())) : nullptr;
}

bool uriEquals(const Namespace* ns, const Namespace* other) {
    String* a = ns ? ns->uri() : nullptr;
    String* b = other ? other->uri() : nullptr;
    const int32_t la = a ? a->length() : 0, lb = b ? b->length() : 0;
    if (la == 0 || lb == 0) return la == lb;
    return a == b || String::equals(a, b);
}

// Whether s is "/" + (prefix ":")? + local.
bool isEndTagOf(const String* s, const String* prefix, const String* local) {
    const int32_t pl = prefix ? prefix->length() + 1 : 0;
    if (s->length() != 1 + pl + local->length() || s->codeUnitAt(0) != '/') return false;
    if (prefix) {
        for (int32_t i = 0; i < prefix->length(); ++i)
            if (s->codeUnitAt(1 + i) != prefix->codeUnitAt(i)) return false;
        if (s->codeUnitAt(pl) != ':') return false;
    }
    for (int32_t i = 0; i < local->length(); ++i)
        if (s->codeUnitAt(1 + pl + i) != local->codeUnitAt(i)) return false;
    return true;
}

bool isXmlnsName(const String* name) {
    return name->length() >= 5 && name->matchesLatin1NoCaseAt("xmlns", 5, 0);
}

} // namespace

void raiseXmlTypeError(QvmCore* core, Toplevel* toplevel, int32_t id, String* a1, String* a2) {
    if (toplevel) {
        if (a2) toplevel->raiseTypeError2(id, a1, a2);
        if (a1) toplevel->raiseTypeError1(id, a1);
        toplevel->raiseTypeError(id);
    }
    core->raiseErrorOfClass(ErrorClass::kTypeError, id, a1, a2);
}

// ---- Names and attributes from text

namespace {

// The declaration of prefix (null: the default declaration) held by n.
Namespace* declarationIn(const E4XNode* n, const String* prefix) {
    for (uint32_t i = 0, c = n->namespaceCount(); i < c; ++i) {
        Namespace* ns = n->namespaceList()->list.get(i);
        if (!prefix) {
            if (!ns->hasNamedPrefix()) return ns;
        } else if (ns->hasNamedPrefix() && String::equals(prefixText(ns), prefix)) {
            return ns;
        }
    }
    return nullptr;
}

} // namespace

Namespace* E4XNode::resolveNamePrefix(E4XNode* node, QvmCore* core, Toplevel* toplevel, String*& name,
                                      bool forAttribute, const E4XDeclaringScope* scope) {
    const int32_t colon = name->indexOfCharCode(':', 0, name->length());
    if (colon == 0) raiseXmlTypeError(core, toplevel, kXmlBadQNameError, name);
    String* prefix = nullptr;
    if (colon > 0) {
        prefix = core->internSubstring(name, 0, colon);
        name = core->internSubstring(name, colon + 1, name->length());
    }
    if (!prefix && forAttribute) return nullptr;

    if (!scope) {
        for (const E4XNode* n = node; n; n = n->parent())
            if (Namespace* ns = declarationIn(n, prefix)) return ns;
    } else {
        if (Namespace* ns = declarationIn(node, prefix)) return ns;
        if (node->kind() == kAttribute && node->parent())
            if (Namespace* ns = declarationIn(node->parent(), prefix)) return ns;
        for (size_t i = scope->count; i-- > 0;)
            if (Namespace* ns = declarationIn(scope->elements[i], prefix)) return ns;
    }
    if (!prefix) return nullptr;
    if (prefix->matchesLatin1("xml", 3))
        return core->namespaceFromPrefixAndUri(core->kstr_empty->atom(), core->kstr_xml_uri->atom(),
                                               Namespace::kPublic);
    raiseXmlTypeError(core, toplevel, kXmlPrefixNotBoundError, prefix, name);
}

void ElementE4XNode::takeAttributesFromTag(QvmCore* core, Toplevel* toplevel, const XMLTag& tag,
                                           Namespace* publicNamespace, const E4XDeclaringScope* scope) {
    clearAttributesAndNamespaces();
    uint32_t ordinary = 0;
    uint32_t index = 0;
    String* name = nullptr;
    String* value = nullptr;
    while (tag.nextAttribute(index, name, value)) {
        if (isXmlnsName(name) && (name->length() == 5 || name->codeUnitAt(5) == ':')) {
            Atom prefix = core->kstr_empty->atom();
            if (name->length() > 5) {
                if (name->length() == 6) raiseXmlTypeError(core, toplevel, kXmlBadQNameError, name);
                prefix = core->internSubstring(name, 6, name->length())->atom();
            }
            Namespace* ns = core->namespaceFromPrefixAndUri(prefix, core->internStringObject(value)->atom(),
                                                            Namespace::kPublic);
            addInScopeNamespace(core, ns, publicNamespace);
        } else {
            ordinary += 1;
        }
    }
    if (!ordinary) return;

    attributesFor(ordinary);
    index = 0;
    while (tag.nextAttribute(index, name, value)) {
        if (isXmlnsName(name) && (name->length() == 5 || name->codeUnitAt(5) == ':')) continue;
        AttributeE4XNode* attribute = AttributeE4XNode::create(core->gc(), this, value);
        String* local = name;
        Namespace* ns = resolveNamePrefix(attribute, core, toplevel, local, true, scope);
        attribute->assignName(core, core->internStringObject(local), ns ? ns : publicNamespace);
        Multiname added;
        readName(attribute, added, publicNamespace);
        for (uint32_t i = 0, n = attributeCount(); i < n; ++i) {
            Multiname held;
            if (readName(attributeAt(i), held, publicNamespace) && Multiname::matches(&held, &added))
                raiseXmlTypeError(core, toplevel, kXmlDuplicateAttributeError, added.getName(), tag.value);
        }
        addAttribute(attribute);
    }
}

// ---- The builder

E4XBuilder::E4XBuilder(QvmCore* core, Toplevel* toplevel, const XMLSettings& settings,
                       Namespace* publicNamespace)
    : core_(core), toplevel_(toplevel), settings_(settings),
      publicNamespace_(publicNamespace ? publicNamespace : core->currentPublicNamespace()) {}

void E4XBuilder::raise(int32_t id, String* a1, String* a2) const {
    raiseXmlTypeError(core_, toplevel_, id, a1, a2);
}

String* E4XBuilder::localNameOf(const E4XNode* node) const {
    Multiname m;
    return E4XNode::readName(node, m, publicNamespace_) ? m.getName() : core_->kstr_empty;
}

bool E4XBuilder::endTagMatches(const E4XNode* current, String* tag, Namespace* defaultNamespace) const {
    Multiname name;
    if (!E4XNode::readName(current, name, publicNamespace_)) return false;
    Namespace* ns = name.singleNamespace();
    if (isEndTagOf(tag, prefixText(ns), name.getName())) return true;

    const CompatibilityFlags* flags = flags_ ? flags_ : core_->currentCompatibilityFlags();
    Namespace* dxns = defaultNamespace ? defaultNamespace : core_->currentDefaultXmlNamespace();
    const bool unprefixed = isEndTagOf(tag, nullptr, name.getName());
    if (flags && flags->isSet(kStrictEndTagSwitch)) return unprefixed && uriEquals(ns, dxns);
    return unprefixed || !uriEquals(ns, dxns);
}

E4XNode* E4XBuilder::build(String* text, Namespace* defaultNamespace) {
    if (!text) return nullptr;
    HXgc::GC* gc = core_->gc();

    XMLParser parser(core_, text, flags_);
    parser.setIgnoreWhitespace(settings_.ignoreWhitespace());
    parser.setTrimText(true);

    E4XNode* root = nullptr;
    E4XNode* current = nullptr;
    if (defaultNamespace) {
        Namespace* ns = core_->canonicalNamespace(core_->namespaceFromPrefixAndUri(
            core_->kstr_empty->atom(), defaultNamespace->uri()->atom(), Namespace::kPublic));
        ElementE4XNode* wrapper = ElementE4XNode::create(gc, nullptr);
        wrapper->addInScopeNamespace(core_, ns, publicNamespace_);
        wrapper->assignName(core_, core_->kstr_parent, ns);
        root = current = wrapper;
    }

    // A leaf or element goes to current, or becomes the root.
    auto place = [&](E4XNode* node) {
        if (!root) {
            root = node;
        } else {
            if (!current) raise(kXmlMarkupAfterRootError);
            current->appendChild(node);
        }
    };

    // The open elements that declare namespaces, outermost first (the nodes
    // are held by the tree under construction).
    std::vector<E4XNode*> declaring;
    if (root && root->namespaceCount()) declaring.push_back(root);
    auto scopeAbove = [&declaring]() {
        E4XDeclaringScope scope;
        scope.elements = declaring.data();
        scope.count = declaring.size();
        return scope;
    };

    XMLTag tag(gc);
    for (;;) {
        tag.clear();
        const int32_t result = parser.getNext(tag);
        if (result == XMLParser::kEnd) break;
        if (result != XMLParser::kOk) raise(XMLParser::errorIdFor(result));
        switch (tag.type) {
        case XMLTag::kElementType: {
            String* written = tag.value;
            if (written->length() > 0 && written->codeUnitAt(0) == '/') {
                if (!current) raise(kXmlMarkupAfterRootError);
                const bool matches = endTagMatches(current, written, defaultNamespace);
                if (!matches) {
                    if (current == root) raise(kXmlMarkupAfterRootError);
                    String* local = localNameOf(current);
                    raise(kXmlUnmatchedEndTagError, local, local);
                }
                if (defaultNamespace && current == root) raise(kXmlMarkupAfterRootError);
                if (current != root) {
                    if (!declaring.empty() && declaring.back() == current) declaring.pop_back();
                    current = current->parent();
                }
                break;
            }
            ElementE4XNode* element = ElementE4XNode::create(gc, nullptr);
            place(element);
            if (!tag.empty) current = element;
            const E4XDeclaringScope scope = scopeAbove();
            element->takeAttributesFromTag(core_, toplevel_, tag, publicNamespace_, &scope);
            String* local = written;
            Namespace* ns = E4XNode::resolveNamePrefix(element, core_, toplevel_, local, false, &scope);
            if (!tag.empty && element->namespaceCount()) declaring.push_back(element);
            element->assignName(core_, core_->internStringObject(local), ns ? ns : publicNamespace_);
            break;
        }
        case XMLTag::kTextType: {
            String* value = tag.value;
            if (value->length() <= kInternedTextLength) value = core_->internStringObject(value);
            place(TextE4XNode::create(gc, nullptr, value));
            break;
        }
        case XMLTag::kCDataType:
            place(CDATAE4XNode::create(gc, nullptr, tag.value));
            break;
        case XMLTag::kInstructionType: {
            if (settings_.ignoreProcessingInstructions()) break;
            String* value = tag.value;
            const int32_t n = value->length();
            const int32_t space = value->indexOfCharCode(' ', 0, n);
            String* name = value;
            String* content = core_->kstr_empty;
            if (space >= 0) {
                name = value->substringInt(0, space);
                int32_t start = space + 1;
                while (start < n && isSpace(value->codeUnitAt(start))) ++start;
                if (start < n) content = value->substringInt(start, n);
            }
            PIE4XNode* pi = PIE4XNode::create(gc, nullptr, content);
            pi->assignName(core_, core_->internStringObject(name), publicNamespace_);
            place(pi);
            break;
        }
        case XMLTag::kCommentType:
            if (settings_.ignoreComments()) break;
            place(CommentE4XNode::create(gc, nullptr, tag.value));
            break;
        default: // DOCTYPE and XML declarations are skipped wherever they stand
            break;
        }
    }
    if (current && current != root) {
        String* local = localNameOf(current);
        raise(kXmlUnmatchedEndTagError, local, local);
    }
    return root;
}

E4XNode* E4XBuilder::xmlNodeFromText(String* text, Namespace* defaultNamespace) {
    E4XNode* wrapper = build(text, defaultNamespace ? defaultNamespace : core_->publicNamespace());
    const uint32_t count = wrapper->childCount();
    if (count == 0) return TextE4XNode::create(core_->gc(), nullptr, core_->kstr_empty);
    E4XNode* chosen = nullptr;
    if (count == 1) {
        chosen = wrapper->childAt(0);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            E4XNode* child = wrapper->childAt(i);
            if (!child) continue;
            if (child->kind() == E4XNode::kElement) {
                if (chosen) raise(kXmlMarkupAfterRootError);
                chosen = child;
            } else if (child->kind() == E4XNode::kText && !child->value()->isWhitespace()) {
                raise(kXmlMarkupAfterRootError);
            }
        }
        if (!chosen) raise(kXmlMarkupAfterRootError);
    }
    chosen->setParent(nullptr);
    return chosen;
}

E4XNode* E4XBuilder::xmlListNodesFromText(String* text, Namespace* defaultNamespace) {
    Namespace* dxns = defaultNamespace ? defaultNamespace : core_->publicNamespace();
    const int32_t n = text ? text->length() : 0;
    if (n >= 5 && text->matchesLatin1At("<>", 2, 0) && text->matchesLatin1At("</>", 3, n - 3))
        text = text->substringInt(2, n - 3);
    E4XNode* wrapper = build(text ? text : core_->kstr_empty, dxns);
    for (uint32_t i = 0, c = wrapper->childCount(); i < c; ++i) {
        E4XNode* child = wrapper->childAt(i);
        if (!child) continue;
        child->setParent(nullptr);
        child->addInScopeNamespace(core_, dxns, publicNamespace_);
    }
    return wrapper;
}

} // namespace qvmplus
