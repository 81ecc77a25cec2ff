// Turns a node and its subtree into XML text: chooses the namespace
// declarations each element carries so that the text stands on its own,
// makes up prefixes for namespaces without one, escapes text and attribute
// values, and lays the text out with the pretty-printing settings.
//
// One printer accumulates into one buffer, so an XML list can print its
// items one after another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/classes/E4XNode.h"
#include "vm/classes/XMLSettings.h"
#include "vm/core/RCList.h"

namespace qvmplus {

class E4XPrinter {
public:
    // publicNamespace names plain (unqualified) node names (null: the
    // core's public namespace).
    E4XPrinter(QvmCore* core, Toplevel* toplevel, const XMLSettings& settings,
               Namespace* publicNamespace = nullptr);

    // The text of node alone, as a new string.
    String* toXMLString(const E4XNode* node);

    // Appends node's text. declared holds the namespaces the enclosing
    // printed elements declared; an element appends those it declares
    // (callers drop them again once the node is printed).
    void printXML(const E4XNode* node, RCList<Namespace>& declared, int32_t indent);

    // A namespace with ns's URI and a prefix no entry of declared uses: the
    // empty prefix while no entry has it (unless an attribute is to carry
    // it, which needs a named prefix), else the first free one of "aaa" to
    // "zzz".
    Namespace* makeUpPrefix(Namespace* ns, const RCList<Namespace>& declared, bool forAttribute = false);

    const std::u16string& buffer() const { return out_; }
    void clear() { out_.clear(); }
    String* takeString();

private:
    void printElement(const E4XNode* element, RCList<Namespace>& declared, int32_t indent);
    // The entry of declared that names ns's URI in a tag, made up (and
    // appended) when there is none; null for the empty URI without one (no
    // prefix).
    Namespace* prefixFor(Namespace* ns, RCList<Namespace>& declared, bool forAttribute);
    void write(const char* ascii);
    void write(const String* s);
    void writeSpaces(int32_t n) { out_.append(size_t(n), u' '); }
    void writeEscapedText(const String* s, bool trim);
    void writeEscapedAttribute(const String* s);
    void writePrefixed(Namespace* ns, const String* local);

    QvmCore* core_;
    Toplevel* toplevel_;
    const XMLSettings& settings_;
    Namespace* publicNamespace_;
    std::u16string out_;
    std::vector<Namespace*> attributeNs_;
};

} // namespace qvmplus
