// A value handed to the tree's insert and replace operations, in the form
// the XML classes give it: the node of an XML object, the nodes of an
// XMLList (in order), or any other value, which becomes text. The nodes of a
// list stay owned by the list that holds them.
#pragma once

#include <cstdint>

#include "vm/core/Atom.h"

namespace qvmplus {

class E4XNode;

class E4XValue {
public:
    enum class Kind { kNode, kList, kOther };

    static E4XValue ofNode(E4XNode* node) {
        E4XValue v;
        v.kind_ = Kind::kNode;
        v.node_ = node;
        return v;
    }
    static E4XValue ofList(E4XNode* const* nodes, uint32_t count) {
        E4XValue v;
        v.kind_ = Kind::kList;
        v.nodes_ = nodes;
        v.count_ = count;
        return v;
    }
    static E4XValue ofAtom(Atom atom) {
        E4XValue v;
        v.atom_ = atom;
        return v;
    }

    Kind kind() const { return kind_; }
    bool isNode() const { return kind_ == Kind::kNode && node_; }
    bool isList() const { return kind_ == Kind::kList; }
    E4XNode* node() const { return node_; }
    uint32_t count() const { return count_; }
    E4XNode* nodeAt(uint32_t i) const { return nodes_[i]; }
    Atom atom() const { return atom_; }

private:
    Kind kind_ = Kind::kOther;
    E4XNode* node_ = nullptr;
    E4XNode* const* nodes_ = nullptr;
    uint32_t count_ = 0;
    Atom atom_ = undefinedAtom;
};

} // namespace qvmplus
