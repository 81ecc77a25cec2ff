// The XML printer.
#include "vm/classes/E4XPrinter.h"

#include <vector>

#include "escapes/XmlEscapes.h"
#include "vm/classes/XMLParser.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"

namespace qvmplus {

namespace {

constexpr uint32_t kListCapacity = 128;

String* namedPrefix(const Namespace* ns) {
    return ns->hasNamedPrefix() ? static_cast<String*>(atomPtr(ns->prefix())) : nullptr;
}

bool isEmptyPrefix(const Namespace* ns) {
    return atomIsString(ns->prefix()) && static_cast<String*>(atomPtr(ns->prefix()))->length() == 0;
}

bool samePrefix(const Namespace* a, const Namespace* b) {
    if (a->prefix() == b->prefix()) return true;
    return atomIsString(a->prefix()) && atomIsString(b->prefix()) &&
           String::equals(static_cast<String*>(atomPtr(a->prefix())),
                          static_cast<String*>(atomPtr(b->prefix())));
}

// Owns a local namespace list for the duration of one element.
struct LocalList {
    explicit LocalList(HXgc::GC* gc) : list(gc, kListCapacity) {}
    ~LocalList() { list.destroy(); }
    RCList<Namespace> list;
};

void truncate(RCList<Namespace>& list, uint32_t length) {
    while (list.length() > length) list.removeLast();
}

} // namespace

E4XPrinter::E4XPrinter(QvmCore* core, Toplevel* toplevel, const XMLSettings& settings,
                       Namespace* publicNamespace)
    : core_(core), toplevel_(toplevel), settings_(settings),
      publicNamespace_(publicNamespace ? publicNamespace : core->publicNamespace()) {}

String* E4XPrinter::toXMLString(const E4XNode* node) {
    out_.clear();
    LocalList declared(core_->gc());
    printXML(node, declared.list, 0);
    return takeString();
}

String* E4XPrinter::takeString() {
    String* s = core_->stringFromUTF16(out_.data(), int32_t(out_.size()));
    out_.clear();
    return s;
}

void E4XPrinter::write(const char* ascii) {
    while (*ascii) out_.push_back(char16_t(uint8_t(*ascii++)));
}

void E4XPrinter::write(const String* s) {
    if (!s) return write("null");
    const int32_t n = s->length();
    if (s->is8Bit()) {
        const uint8_t* p = s->text8();
        out_.append(p, p + n);
    } else {
        out_.append(s->text16(), size_t(n));
    }
}

void E4XPrinter::writeEscapedText(const String* s, bool trim) {
    if (!s) return write("null");
    int32_t start = 0, end = s->length();
    if (trim) {
        while (start < end && XMLParser::isWhitespace(s->codeUnitAt(start))) ++start;
        while (end > start && XMLParser::isWhitespace(s->codeUnitAt(end - 1))) --end;
    }
    if (s->is8Bit())
        escapes::appendXmlEscaped(out_, escapes::XmlEscapeKind::kElement, s->text8() + start,
                                  size_t(end - start));
    else
        escapes::appendXmlEscaped(out_, escapes::XmlEscapeKind::kElement, s->text16() + start,
                                  size_t(end - start));
}

void E4XPrinter::writeEscapedAttribute(const String* s) {
    if (!s) return write("null");
    if (s->is8Bit())
        escapes::appendXmlEscaped(out_, escapes::XmlEscapeKind::kAttribute, s->text8(), size_t(s->length()));
    else
        escapes::appendXmlEscaped(out_, escapes::XmlEscapeKind::kAttribute, s->text16(), size_t(s->length()));
}

void E4XPrinter::writePrefixed(Namespace* ns, const String* local) {
    if (String* prefix = ns ? namedPrefix(ns) : nullptr) {
        write(prefix);
        out_.push_back(':');
    }
    write(local);
}

Namespace* E4XPrinter::makeUpPrefix(Namespace* ns, const RCList<Namespace>& declared, bool forAttribute) {
    bool emptyUsed = forAttribute;
    for (uint32_t i = 0, n = declared.length(); i < n && !emptyUsed; ++i)
        emptyUsed = isEmptyPrefix(declared.get(i));
    if (!emptyUsed)
        return core_->namespaceFromPrefixAndUri(core_->kstr_empty->atom(), ns->uri()->atom(),
                                                Namespace::kPublic);

    char candidate[3];
    for (int a = 0; a < 26; ++a) {
        for (int b = 0; b < 26; ++b) {
            for (int c = 0; c < 26; ++c) {
                candidate[0] = char('a' + a);
                candidate[1] = char('a' + b);
                candidate[2] = char('a' + c);
                bool used = false;
                for (uint32_t i = 0, n = declared.length(); i < n && !used; ++i) {
                    String* p = namedPrefix(declared.get(i));
                    used = p && p->matchesLatin1(candidate, 3);
                }
                if (!used)
                    return core_->namespaceFromPrefixAndUri(core_->internFromLatin1(candidate, 3)->atom(),
                                                            ns->uri()->atom(), Namespace::kPublic);
            }
        }
    }
    // Every three-letter prefix is taken: the namespace keeps no prefix of
    // its own and becomes the default one.
    return core_->namespaceFromPrefixAndUri(core_->kstr_empty->atom(), ns->uri()->atom(), Namespace::kPublic);
}

Namespace* E4XPrinter::prefixFor(Namespace* ns, RCList<Namespace>& declared, bool forAttribute) {
    const bool emptyUri = ns->uri()->length() == 0;
    for (uint32_t i = 0, n = declared.length(); i < n; ++i) {
        Namespace* entry = declared.get(i);
        if (!Namespace::sameUri(entry, ns)) continue;
        // An unprefixed attribute is in no namespace, so an attribute in a
        // namespace needs a named prefix.
        if (forAttribute && !emptyUri && !entry->hasNamedPrefix()) continue;
        return entry;
    }
    // The empty URI is written without a prefix. (A namespace made here
    // would be held by nothing while the element is printed.)
    if (emptyUri) return nullptr;
    Namespace* made = makeUpPrefix(ns, declared, forAttribute);
    declared.add(made);
    return made;
}

void E4XPrinter::printXML(const E4XNode* node, RCList<Namespace>& declared, int32_t indent) {
    core_->checkStack(toplevel_);
    if (!node) return;
    const bool pretty = settings_.prettyLayout();
    if (pretty && indent > 0) writeSpaces(indent);
    switch (node->kind()) {
    case E4XNode::kText:
        writeEscapedText(node->value(), pretty);
        break;
    case E4XNode::kCData:
        write("<![CDATA[");
        write(node->value());
        write("]]>");
        break;
    case E4XNode::kAttribute:
        writeEscapedAttribute(node->value());
        break;
    case E4XNode::kComment:
        write("<!--");
        write(node->value());
        write("-->");
        break;
    case E4XNode::kProcessingInstruction: {
        write("<?");
        Multiname name;
        if (E4XNode::readName(node, name, publicNamespace_)) {
            write(name.getName());
            out_.push_back(' ');
        }
        write(node->value());
        write("?>");
        break;
    }
    default:
        printElement(node, declared, indent);
        break;
    }
}

void E4XPrinter::printElement(const E4XNode* element, RCList<Namespace>& declared, int32_t indent) {
    HXgc::GC* gc = core_->gc();
    const uint32_t k = declared.length();
    {
        LocalList inScope(gc);
        element->collectInScopeNamespaces(core_, inScope.list);
        for (uint32_t i = 0, n = inScope.list.length(); i < n; ++i) {
            Namespace* ns = inScope.list.get(i);
            bool held = false;
            for (uint32_t j = 0, m = declared.length(); j < m && !held; ++j)
                held = Namespace::sameUri(declared.get(j), ns) && samePrefix(declared.get(j), ns);
            if (!held) declared.add(ns);
        }
    }

    Multiname name;
    const bool named = E4XNode::readName(element, name, publicNamespace_);
    String* local = named ? name.getName() : core_->kstr_empty;
    Namespace* elementNs =
        named && name.singleNamespace() ? prefixFor(name.singleNamespace(), declared, false) : nullptr;

    const uint32_t attributes = element->attributeCount();
    // The namespace each attribute is written with (every one is held by the
    // attribute's name or by declared); used up before any child is printed.
    attributeNs_.resize(attributes);
    for (uint32_t i = 0; i < attributes; ++i) {
        Multiname an;
        Namespace* found = nullptr;
        if (E4XNode::readName(element->attributeAt(i), an, publicNamespace_) && an.singleNamespace())
            found = prefixFor(an.singleNamespace(), declared, true);
        attributeNs_[i] = found;
    }

    out_.push_back('<');
    writePrefixed(elementNs, local);
    for (uint32_t i = 0; i < attributes; ++i) {
        const E4XNode* a = element->attributeAt(i);
        Multiname an;
        if (!E4XNode::readName(a, an, publicNamespace_)) continue;
        out_.push_back(' ');
        writePrefixed(attributeNs_[i], an.getName());
        write("=\"");
        writeEscapedAttribute(a->value());
        out_.push_back('"');
    }
    // An inherited default namespace, which an empty default declaration undoes.
    bool inheritsDefault = false;
    for (uint32_t i = 0; i < k && !inheritsDefault; ++i)
        inheritsDefault = isEmptyPrefix(declared.get(i)) && declared.get(i)->uri()->length() > 0;
    for (uint32_t i = k, n = declared.length(); i < n; ++i) {
        Namespace* ns = declared.get(i);
        // A prefix cannot be bound to the empty URI; the default namespace
        // is, where it would otherwise be inherited.
        if (ns->uri()->length() == 0 && !(inheritsDefault && isEmptyPrefix(ns))) continue;
        write(" xmlns");
        if (String* prefix = namedPrefix(ns)) {
            out_.push_back(':');
            write(prefix);
        }
        write("=\"");
        write(ns->uri());
        out_.push_back('"');
    }

    const uint32_t children = element->childCount();
    if (children == 0) {
        write("/>");
        return;
    }
    out_.push_back('>');

    const E4XNode* first = element->childAt(0);
    const bool inlineForm = children < 2 && first && (first->kind() & E4XNode::kTextOrCData);
    const bool block = !inlineForm;
    const int32_t childIndent = settings_.prettyPrinting() && block ? settings_.prettyIndent() + indent : 0;

    LocalList childList(gc);
    const uint32_t total = declared.length();
    for (uint32_t i = 0; i < k; ++i) {
        Namespace* inherited = declared.get(i);
        bool redeclared = false;
        for (uint32_t j = k; j < total && !redeclared; ++j)
            redeclared = samePrefix(declared.get(j), inherited);
        if (!redeclared) childList.list.add(inherited);
    }
    for (uint32_t j = k; j < total; ++j) childList.list.add(declared.get(j));
    const uint32_t base = childList.list.length();

    const bool pretty = settings_.prettyLayout();
    for (uint32_t i = 0; i < children; ++i) {
        const E4XNode* child = element->childAt(i);
        if (!child) continue;
        if (block && pretty) out_.push_back('\n');
        printXML(child, childList.list, childIndent);
        truncate(childList.list, base);
    }
    if (block && pretty) {
        out_.push_back('\n');
        if (indent > 0) writeSpaces(indent);
    }
    write("</");
    writePrefixed(elementNs, local);
    out_.push_back('>');
}

} // namespace qvmplus
