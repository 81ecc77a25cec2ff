// An instance of XML: a view on one node of the XML tree, with the public
// namespace current when it was made (the namespace plain node names are
// read in). Property access follows the E4X rules: names match children or
// attributes, index names treat the value as a list of itself, and changes
// are reported to the notification functions above the node.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GCMember.h"
#include "vm/classes/E4XNode.h"
#include "vm/classes/E4XNotifier.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class XMLClass;
class XMLObject;

// How reads that give a list make it: the list class supplies this. The
// nodes are handed over bare; targetProperty is null for a list without one.
class XMLListMaker {
public:
    virtual ~XMLListMaker() = default;
    virtual Atom makeList(XMLObject* targetObject, const Multiname* targetProperty, E4XNode* const* nodes,
                          uint32_t count) = 0;
    // Whether value is a list; its nodes, in order, into nodes (when given).
    virtual bool listNodes(Atom value, std::vector<E4XNode*>* nodes) = 0;
    // The list's item at index as an XML object atom (the same object each
    // time for an item held as one).
    virtual Atom listItem(Atom list, uint32_t index) = 0;
    // A new list of deep copies of the list's items (same target).
    virtual Atom copyList(Atom list) = 0;
};

class XMLObject : public ScriptObject, public E4XNotifier {
public:
    static XMLObject* create(XMLClass* cls, E4XNode* node);
    XMLObject(VTable* ivtable, ScriptObject* delegate, XMLClass* cls, E4XNode* node);
    ~XMLObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    E4XNode* node() const { return node_; }
    Namespace* publicNamespace() const { return publicNamespace_; }
    XMLClass* xmlClass() const { return class_; }
    const void* xmlNode() const override { return node_; }
    bool readName(Multiname& out) const { return E4XNode::readName(node_, out, publicNamespace_); }
    uint32_t contentLength() const { return node_->contentLength(); }
    int32_t kindCode() const { return node_->kind(); }

    // ---- Property access
    Atom getDescendants(const Multiname& m) override;
    Atom callPropertyByMultiname(const Multiname& m, int32_t argc, Atom* argv) override;
    Atom getPropertyByName(Atom name) override;
    void setPropertyByName(Atom name, Atom value) override;
    bool deletePropertyByName(Atom name) override;
    bool hasPropertyByName(Atom name) override;
    Atom getPropertyByMultiname(const Multiname& m) override;
    void setPropertyByMultiname(const Multiname& m, Atom value) override;
    bool deletePropertyByMultiname(const Multiname& m) override;
    bool hasPropertyByMultiname(const Multiname& m) override;
    Atom getPropertyByIndex(uint32_t index) override;
    void setPropertyByIndex(uint32_t index, Atom value) override;
    bool deletePropertyByIndex(uint32_t index) override;
    bool hasPropertyByIndex(uint32_t index) override;
    String* toPrimitiveStringHint() override;
    Atom enumName(int32_t index) override;
    Atom enumValue(int32_t index) override;
    int32_t enumNextIndex(int32_t index) override;

    // ---- Methods
    String* toXMLString();
    XMLObject* copyNode();
    String* nodeKind();
    Atom localName();
    int32_t childIndex() const { return node_->childIndex(); }
    bool hasSimpleContent() const { return node_->hasSimpleContent(); }
    bool hasComplexContent() const { return node_->hasComplexContent(); }
    bool contains(Atom value);
    bool propertyIsEnumerable(Atom p);
    Atom parent();
    XMLObject* parentObject();
    Atom notification();
    void setNotification(Atom f);
    void setLocalName(Atom name);
    void setName(Atom name);
    void setNamespace(Atom ns);
    XMLObject* addNamespace(Atom ns);
    XMLObject* removeNamespace(Atom ns);
    Atom name();
    // Arrays of Namespaces (null while no Array class is wired).
    Atom inScopeNamespaces();
    Atom namespaceDeclarations();
    Atom _namespace(Atom prefix, int32_t hasPrefix);
    bool hasOwnProperty(Atom p);
    // The list reads: each gives the list maker's list (undefined while no
    // list class is wired).
    Atom children();
    Atom child(Atom propertyName);
    Atom attributes();
    Atom attribute(Atom attributeName);
    Atom descendants(Atom name);
    Atom elements(Atom name);
    Atom processingInstructions(Atom name);
    Atom text();
    Atom comments();
    // The value an insertion adds: for old content Strings become XML; for
    // new content a node in another tree is moved, not shared.
    Atom prepareChildValue(Atom value);
    XMLObject* appendChild(Atom child);
    XMLObject* prependChild(Atom value);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom insertChildAfter(Atom child1, Atom child2);
    XMLObject* replace(Atom propertyName, Atom value);
    XMLObject* setChildren(Atom value);
    XMLObject* normalize();

    // ---- Change notification
    void notifyChange(String* eventName, Atom value, Atom detail);
    void notifyChildChange(String* eventName, Atom value, E4XNode* detailNode);
    void textSet(E4XNode* text, String* value, Atom detail) override;

    // A new XML object on node, of this object's class.
    XMLObject* wrap(E4XNode* node);

private:
    void dispatchNotification(E4XNode* from, Atom target, String* eventName, Atom value, Atom detail);
    // The E4X name pattern of m; whether it is an index name (index set).
    void coerce(const Multiname& m, Multiname& pattern);
    bool isIndexName(const Multiname& pattern, uint32_t* index) const;
    bool nodeMatches(const Multiname& pattern, const E4XNode* n) const;
    Atom makeList(const Multiname* targetProperty, E4XNode* const* nodes, uint32_t count,
                  XMLObject* targetObject);
    XMLListMaker* lists() const;
    // The nodes of an XML or XMLList value for the tree's insert operations
    // (a list's nodes are copied into storage, which must outlive the value).
    E4XValue valueOf(Atom value, std::vector<E4XNode*>& storage);
    bool isList(Atom value) const { return lists() && lists()->listNodes(value, nullptr); }
    Atom insertAt(Atom child1, Atom child2, bool after);
    Atom nodesMatching(Atom name, int32_t kinds);
    void bind(Atom name, Multiname& m);
    // The String of a value as a child's or attribute's content.
    String* stringOf(Atom value);

    HXgc::GCMember<E4XNode> node_;
    HXgc::GCRCMember<Namespace> publicNamespace_;
    HXgc::GCRCMember<XMLClass> class_;
};

} // namespace qvmplus
