// The mutable node tree behind every XML value. Elements own attributes,
// in-scope namespace declarations and children; every other node is a leaf
// with a text value; every node knows its parent (an attribute's parent is
// its element). Several script objects may view one node, and a node may be
// attached by reference in several places.
//
// Names: a node either has no name, a plain interned local name (whose
// namespace whoever reads it supplies), or a name record (E4XNodeAux) with
// local name, namespace and notification function.
//
// Children of an element: none, a single child held without a list, or a
// list (which may hold null entries after setChildAt past the end; every
// walk here skips them).
//
// Nodes are managed objects of one core's collector, used by the thread
// running that core; every pointer store goes through a write barrier.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "gc/GCMember.h"
#include "vm/classes/E4XNodeAux.h"
#include "vm/classes/E4XNotifier.h"
#include "vm/classes/E4XValue.h"
#include "vm/core/GCList.h"
#include "vm/core/HeapList.h"
#include "vm/core/Multiname.h"
#include "vm/core/RCList.h"
#include "vm/core/TraceFields.h"

namespace qvmplus {

class QvmCore;
class Toplevel;
class XMLTag;

// The elements above a node being built from text that declare namespaces,
// outermost first: the prefix search looks at them alone, so that it does not
// walk every ancestor of a deeply nested node.
struct E4XDeclaringScope {
    E4XNode* const* elements = nullptr;
    size_t count = 0;
};

// What a deep copy leaves out (the XML settings at the time of the copy).
struct E4XCopyOptions {
    bool ignoreComments = true;
    bool ignoreProcessingInstructions = true;
};

class E4XNode : public HXgc::GCFinalizedObject {
public:
    // Kinds are single bits, so that sets of kinds are tested with masks.
    enum Kind : int32_t {
        kAttribute = 2,
        kText = 4,
        kCData = 8,
        kComment = 16,
        kProcessingInstruction = 32,
        kElement = 64,
    };
    static constexpr int32_t kTextOrCData = 0x0C;
    static constexpr int32_t kTextCDataOrComment = 0x1C;
    static constexpr int32_t kCommentOrInstruction = 0x30;
    static constexpr int32_t kLeafButAttribute = 0x3C;
    static constexpr int32_t kAllButElement = 0x3E;
    static constexpr int32_t kAllButAttribute = 0x7C;

    using NodeList = ExactHeapList<GCList<E4XNode>>;
    using NamespaceList = ExactHeapList<RCList<Namespace>>;

    ~E4XNode() override;

    // ---- Per kind

    virtual String* value() const = 0;
    virtual void setValue(String* value) = 0;
    virtual int32_t kind() const = 0;

    virtual uint32_t attributeCount() const { return 0; }
    virtual NodeList* attributeList() const { return nullptr; }
    // Null at or beyond attributeCount.
    virtual E4XNode* attributeAt(uint32_t) const { return nullptr; }
    virtual uint32_t namespaceCount() const { return 0; }
    virtual NamespaceList* namespaceList() const { return nullptr; }
    virtual uint32_t childCount() const { return 0; }
    // Null at or beyond childCount.
    virtual E4XNode* childAt(uint32_t) const { return nullptr; }
    virtual void clearChildren() {}
    virtual void setChildAt(uint32_t, E4XNode*) {}
    // An index beyond the end appends.
    virtual void insertChildAt(uint32_t, E4XNode*) {}
    // Nothing at or beyond the end.
    virtual void removeChildAt(uint32_t) {}
    virtual void childListForUpdate() {}
    virtual void addAttribute(E4XNode*) {}
    virtual void setNotification(QvmCore*, ScriptObject*, Namespace*) {}
    virtual ScriptObject* notification() const { return nullptr; }
    virtual uint32_t contentLength() const { return 0; }
    // Inserts value's node or nodes at index (TypeError 1118 for this
    // element or one of its ancestors; the items of a list inserted before
    // such a node stay).
    virtual void insertChildren(QvmCore*, Toplevel*, uint32_t, const E4XValue&, E4XNotifier* = nullptr) {}
    // Replaces the child at index (an index at or beyond the end appends)
    // and returns the previous child. TypeError 1118 is raised before
    // anything changes.
    virtual E4XNode* replaceChildAt(QvmCore*, Toplevel*, uint32_t, const E4XValue&, Atom,
                                    E4XNotifier* = nullptr) {
        return nullptr;
    }
    virtual void addInScopeNamespace(QvmCore*, Namespace*, Namespace*) {}
    virtual void appendChild(E4XNode*) {}
    // Detaches and empties every descendant; this node keeps its children.
    void dispose();
    // Bytes of this node and everything below it (64-bit).
    uint64_t memorySize() const;

    // ---- Parent and name

    E4XNode* parent() const { return parent_; }
    void setParent(E4XNode* p) { parent_ = p; }
    // The name record, or null for no name or a plain name.
    E4XNodeAux* aux() const { return aux_; }
    // The plain local name (null with a record or no name).
    String* plainName() const { return name_; }

    // False when there is no node or it has no name. Otherwise out holds the
    // local name and one namespace: publicNamespace for a plain name
    // (unqualified), the record's otherwise (qualified); the attribute flag
    // for attributes.
    static bool readName(const E4XNode* node, Multiname& out, Namespace* publicNamespace);
    void assignName(QvmCore* core, String* name, Namespace* ns);
    // Null clears the name.
    void assignNameFromMultiname(QvmCore* core, const Multiname* name);
    // The kind's name ("text" for CDATA too), null for no node.
    static String* kindName(const E4XNode* node, QvmCore* core);

    // ---- Tree queries

    // -1 without a parent, for an attribute, or when the parent does not
    // hold it.
    int32_t childIndex() const;
    int32_t indexOfNamespace(Namespace* ns) const;
    void detachChildAt(uint32_t index);
    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    // Whether this node or one of its ancestors has a notification function.
    bool hasNotificationInChain() const;
    // Whether node is this node or one of its ancestors.
    bool isSelfOrAncestor(const E4XNode* node) const;
    // Adds the declarations in scope here, nearest first, skipping those the
    // list already holds.
    void collectInScopeNamespaces(QvmCore* core, RCList<Namespace>& list) const;
    uint64_t treeMemorySize() const;

    // ---- Names from text (E4XBuilder.cpp)

    // Splits a name as written into prefix and local name (name becomes the
    // interned local name) and finds the prefix's namespace among the
    // declarations of node and its ancestors: null for an unprefixed
    // attribute, or an unprefixed element without a default declaration.
    // TypeError 1084 for a name starting with ":", 1083 for an unbound
    // prefix other than "xml".
    // With a scope, the search covers node (and an attribute's element), then
    // the scope's elements, innermost first.
    static Namespace* resolveNamePrefix(E4XNode* node, QvmCore* core, Toplevel* toplevel, String*& name,
                                        bool forAttribute, const E4XDeclaringScope* scope = nullptr);

    // ---- Copy and equality (both check the core's stack limit per level)

    E4XNode* deepCopy(QvmCore* core, Toplevel* toplevel, Namespace* publicNamespace,
                      const E4XCopyOptions& options = E4XCopyOptions()) const;
    bool deepEquals(Toplevel* toplevel, QvmCore* core, const E4XNode* other) const;

    QVM_TRACE_FIELDS(HXgc::GCFinalizedObject, name_, aux_, parent_)

protected:
    explicit E4XNode(E4XNode* parent) { parent_ = parent; }
    // A new parentless node of the same class (leaves with the same value).
    virtual E4XNode* cloneEmpty(HXgc::GC* gc) const = 0;
    // Bytes of this node alone: its allocation, name and value.
    virtual uint64_t ownMemorySize() const;
    // The TypeError of an insertion that would make a cycle.
    [[noreturn]] static void raiseCycle(QvmCore* core, Toplevel* toplevel);

    static uint64_t allocationSize(size_t bytes);

    HXgc::GCRCMember<String> name_;
    HXgc::GCMember<E4XNodeAux> aux_;
    HXgc::GCMember<E4XNode> parent_;
};

// The common part of the leaf classes: the value.
class E4XLeafNode : public E4XNode {
public:
    ~E4XLeafNode() override { value_.clear(); }
    String* value() const override { return value_; }
    void setValue(String* v) override { value_ = v; }
    QVM_TRACE_FIELDS(E4XNode, value_)

protected:
    E4XLeafNode(E4XNode* parent, String* v) : E4XNode(parent) { value_ = v; }
    uint64_t ownMemorySize() const override;

private:
    HXgc::GCRCMember<String> value_;
};

#define QVM_E4X_LEAF(Class, code)                                                                            \
    class Class : public E4XLeafNode {                                                                       \
    public:                                                                                                  \
        static Class* create(HXgc::GC* gc, E4XNode* parent, String* v) {                                     \
            return makeExact<Class>(gc, parent, v);                                                          \
        }                                                                                                    \
        int32_t kind() const override { return code; }                                                       \
                                                                                                             \
    protected:                                                                                               \
        E4XNode* cloneEmpty(HXgc::GC* gc) const override { return create(gc, nullptr, value()); }            \
        uint64_t ownMemorySize() const override {                                                            \
            return E4XLeafNode::ownMemorySize() + allocationSize(sizeof(Class));                             \
        }                                                                                                    \
                                                                                                             \
    private:                                                                                                 \
        Class(E4XNode* parent, String* v) : E4XLeafNode(parent, v) {}                                        \
        template <class T, class... Args>                                                                    \
        friend T* makeExact(HXgc::GC* gc, Args&&... args);                                                   \
    };

QVM_E4X_LEAF(TextE4XNode, kText)
QVM_E4X_LEAF(CDATAE4XNode, kCData)
QVM_E4X_LEAF(CommentE4XNode, kComment)
QVM_E4X_LEAF(PIE4XNode, kProcessingInstruction)
QVM_E4X_LEAF(AttributeE4XNode, kAttribute)

#undef QVM_E4X_LEAF

class ElementE4XNode : public E4XNode {
public:
    static ElementE4XNode* create(HXgc::GC* gc, E4XNode* parent) {
        return makeExact<ElementE4XNode>(gc, parent);
    }

    String* value() const override { return nullptr; }
    void setValue(String*) override {}
    int32_t kind() const override { return kElement; }

    uint32_t attributeCount() const override { return attributes_ ? attributes_->list.length() : 0; }
    NodeList* attributeList() const override { return attributes_; }
    E4XNode* attributeAt(uint32_t i) const override {
        return i < attributeCount() ? attributes_->list.get(i) : nullptr;
    }
    uint32_t namespaceCount() const override { return namespaces_ ? namespaces_->list.length() : 0; }
    NamespaceList* namespaceList() const override { return namespaces_; }
    Namespace* namespaceAt(uint32_t i) const {
        return i < namespaceCount() ? namespaces_->list.get(i) : nullptr;
    }
    // Removes declaration i (nothing beyond the end).
    void removeNamespaceAt(uint32_t i);
    // Empties the attribute and namespace lists (the lists themselves go).
    void clearAttributesAndNamespaces();

    uint32_t childCount() const override;
    // The list form's list; null in the single-child form or without children.
    NodeList* childList() const { return children_; }
    E4XNode* childAt(uint32_t i) const override;
    void clearChildren() override;
    void setChildAt(uint32_t i, E4XNode* node) override;
    void insertChildAt(uint32_t i, E4XNode* node) override;
    void removeChildAt(uint32_t i) override;
    void childListForUpdate() override;
    void addAttribute(E4XNode* node) override;
    void setNotification(QvmCore* core, ScriptObject* f, Namespace* publicNamespace) override;
    ScriptObject* notification() const override;
    uint32_t contentLength() const override { return childCount(); }
    void insertChildren(QvmCore* core, Toplevel* toplevel, uint32_t index, const E4XValue& value,
                        E4XNotifier* notifier = nullptr) override;
    E4XNode* replaceChildAt(QvmCore* core, Toplevel* toplevel, uint32_t index, const E4XValue& value,
                            Atom detail, E4XNotifier* notifier = nullptr) override;
    void addInScopeNamespace(QvmCore* core, Namespace* ns, Namespace* publicNamespace) override;
    void appendChild(E4XNode* node) override;
    // Replaces the attributes and declarations with those of a start tag:
    // xmlns attributes become in-scope namespaces, the others attributes
    // (TypeError 1084 for "xmlns:" alone, 1104 for a repeated name).
    void takeAttributesFromTag(QvmCore* core, Toplevel* toplevel, const XMLTag& tag,
                               Namespace* publicNamespace, const E4XDeclaringScope* scope = nullptr);

    QVM_TRACE_FIELDS(E4XNode, attributes_, namespaces_, singleChild_, children_)

protected:
    E4XNode* cloneEmpty(HXgc::GC* gc) const override { return create(gc, nullptr); }
    uint64_t ownMemorySize() const override;

private:
    explicit ElementE4XNode(E4XNode* parent) : E4XNode(parent) {}
    NodeList* makeChildList(uint32_t capacity);
    // The list, with its first capacity on first use.
    NodeList* attributesFor(uint32_t capacity);
    NamespaceList* namespacesFor(uint32_t capacity);
    friend class E4XNode;
    template <class T, class... Args>
    friend T* makeExact(HXgc::GC* gc, Args&&... args);

    HXgc::GCMember<NodeList> attributes_;
    HXgc::GCMember<NamespaceList> namespaces_;
    // The single-child form (children_ null) or the list form.
    HXgc::GCMember<E4XNode> singleChild_;
    HXgc::GCMember<NodeList> children_;
};

} // namespace qvmplus
