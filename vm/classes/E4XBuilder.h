// Builds the node tree of an XML value from XML text: matches end tags to
// start tags, resolves prefixes against the declarations in scope, turns
// xmlns attributes into in-scope namespaces, applies the settings in force,
// and raises the tokenizer's errors and its own well-formedness errors as
// TypeErrors. Also the text forms of the XML and XMLList conversions, which
// unwrap the tree built with a default namespace.
//
// Errors go through the toplevel when one is given, else through the core.
// Nodes made before an error are left to the collector.
#pragma once

#include <cstdint>

#include "vm/classes/E4XNode.h"
#include "vm/classes/XMLSettings.h"

namespace qvmplus {

class CompatibilityFlags;
class String;

class E4XBuilder {
public:
    // publicNamespace names unqualified nodes (null: the core's current
    // public namespace).
    E4XBuilder(QvmCore* core, Toplevel* toplevel, const XMLSettings& settings,
               Namespace* publicNamespace = nullptr);

    // The compatibility switches that choose the end-tag comparison (null,
    // the default: those of the running code).
    void setCompatibilityFlags(const CompatibilityFlags* flags) { flags_ = flags; }

    // The tree of text. With a default namespace: a parentless wrapper
    // element "parent" in that namespace's URI whose children are the
    // top-level nodes of the text. Without one: the first node the text
    // makes (a text whose first node is not a non-empty element may have no
    // further token: TypeError 1088). A null text gives null.
    E4XNode* build(String* text, Namespace* defaultNamespace);

    // The node of XML(text): the only top-level node of the text, else its
    // one element among white space, comments, CDATA and processing
    // instructions (TypeError 1088 otherwise); a parentless empty text node
    // for a text without nodes.
    E4XNode* xmlNodeFromText(String* text, Namespace* defaultNamespace);

    // The nodes of XMLList(text), "<>" and "</>" around the text dropped: the
    // wrapper, whose children are the list's items in order with their
    // parents cleared and the default namespace added to the elements'
    // in-scope namespaces.
    E4XNode* xmlListNodesFromText(String* text, Namespace* defaultNamespace);

    Namespace* publicNamespace() const { return publicNamespace_; }

private:
    // Whether an end tag closes current.
    bool endTagMatches(const E4XNode* current, String* tag, Namespace* defaultNamespace) const;
    [[noreturn]] void raise(int32_t id, String* a1 = nullptr, String* a2 = nullptr) const;
    String* localNameOf(const E4XNode* node) const;

    QvmCore* core_;
    Toplevel* toplevel_;
    const XMLSettings& settings_;
    Namespace* publicNamespace_;
    const CompatibilityFlags* flags_ = nullptr;
};

// Raises a TypeError through the toplevel when there is one, else through
// the core.
[[noreturn]] void raiseXmlTypeError(QvmCore* core, Toplevel* toplevel, int32_t id, String* a1 = nullptr,
                                    String* a2 = nullptr);

} // namespace qvmplus
