// An instance of XMLList: an ordered list of XML values that remembers where
// it was read from (its target object and target property), so that an
// assignment through an empty or one-item list can create the missing XML in
// that tree.
//
// Items are either XML object atoms or bare nodes (the node's address with
// the low three bits set to 7, which the collector traces as a managed
// pointer): the operations that collect many nodes store them bare, and an
// item is wrapped in an XML object the first time it is fetched as one; the
// wrapper then replaces the bare word, so later fetches give the same object.
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "vm/core/AtomList.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class E4XNode;
class NamespaceSet;
class PrintWriter;
class XMLClass;
class XMLListClass;
class XMLObject;

class XMLListObject : public ScriptObject {
public:
    // A new empty list; targetObject is null, an XML object or a list; the
    // target property (none when null) is copied.
    static XMLListObject* create(XMLListClass* cls, Atom targetObject,
                                 const Multiname* targetProperty = nullptr);
    XMLListObject(VTable* ivtable, ScriptObject* delegate, XMLListClass* cls, Atom targetObject,
                  const Multiname* targetProperty);
    ~XMLListObject() override;
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;
    uint64_t memorySize() override;
    void visitStorage(HXgc::IMemorySampler* sampler) override;

    // ---- Items

    uint32_t length() const { return items_.length(); }
    // Null at or beyond the end.
    E4XNode* nodeAt(uint32_t index) const;
    // The item's XML object, made once for a bare item; null beyond the end.
    XMLObject* itemAt(uint32_t index);
    void appendNode(E4XNode* node);
    // Appends an XML object, or every item word of a list (with its
    // targets); other values are ignored.
    void appendValue(Atom value);
    Atom targetObject() const { return targetObject_.get(); }
    const Multiname& targetProperty() const { return targetProperty_; }
    void refreshTargets();
    // The E4X resolved value: this list when not empty, else the list that
    // the target gives (created there when missing), or null.
    Atom resolveValue();
    // trueAtom or falseAtom: the E4X equality of this list and a value.
    Atom equalsValue(Atom value);
    // The XML text of the items, one line feed between two items.
    String* toXMLString();
    void printTo(PrintWriter& writer);
    // A list of parentless deep copies with the same targets.
    XMLListObject* deepCopy();
    XMLListClass* listClass() const { return class_; }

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

    // ---- Natives of the script methods (arguments arrive coerced)

    // The native of toString: the string value, as toPrimitiveStringHint.
    // (The virtual toString keeps the "[object XMLList]" form that
    // Object.prototype.toString gives.)
    String* _toString() { return toPrimitiveStringHint(); }
    bool hasOwnProperty(Atom name) { return hasPropertyByName(name); }
    bool propertyIsEnumerable(Atom name);
    Atom attribute(Atom name);
    Atom attributes();
    Atom children();
    Atom descendants(Atom name);
    Atom child(Atom name);
    Atom elements(Atom name);
    Atom comments();
    Atom text();
    Atom processingInstructions(Atom name);
    bool contains(Atom value);
    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    XMLListObject* normalize();
    XMLListObject* copy() { return deepCopy(); }
    Atom parent();
    // The methods of a one-item list, passed on to its item (TypeError 1086
    // naming the method otherwise).
    XMLObject* addNamespace(Atom ns);
    XMLObject* appendChild(Atom child);
    int32_t childIndex();
    Atom inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom localName();
    Atom name();
    Atom _namespace(Atom prefix, int32_t hasPrefix);
    Atom namespaceDeclarations();
    String* nodeKind();
    XMLObject* prependChild(Atom value);
    XMLObject* removeNamespace(Atom ns);
    XMLObject* replace(Atom propertyName, Atom value);
    XMLObject* setChildren(Atom value);
    void setLocalName(Atom name);
    void setName(Atom name);
    void setNamespace(Atom ns);

private:
    XMLClass* xmlClass() const;
    XMLObject* wrap(E4XNode* node);
    XMLListObject* newList(Atom targetObject, const Multiname* targetProperty);
    void setTargetProperty(const Multiname* m);
    // Item 0's XML object; TypeError 1086 naming method unless the list has
    // exactly one item.
    XMLObject* single(const char* method);
    void requireSingle(const char* method);
    bool isIndexName(const Multiname& m, uint32_t* index) const;
    // Adds list's collected result r to this list when it is a non-empty list.
    void appendNonEmptyList(Atom r);
    // The item's word for a node held bare.
    static Atom bareAtom(E4XNode* node);
    static E4XNode* nodeOfWord(Atom word);

    bool constructed_ = false;
    bool memoryVisitPending_ = false;
    bool targetsStale_ = false;
    Multiname targetProperty_;
    // The counted references behind targetProperty_'s words.
    HXgc::GCRCMember<String> targetName_;
    HXgc::GCRCMember<Namespace> targetNamespace_;
    HXgc::GCMember<NamespaceSet> targetNamespaceSet_;
    HXgc::GCAtomSlot targetObject_;
    AtomList items_;
    HXgc::GCRCMember<XMLListClass> class_;
};

// Whether a is an XMLList object (null otherwise).
XMLListObject* asXMLListObject(Atom a);
XMLObject* asXMLObject(Atom a);

} // namespace qvmplus
