// A container's children in the order script code sees them.
#pragma once

#include <cstdint>
#include <vector>

#include "gc/GCFinalizedObject.h"

namespace HXgc {
class GC;
}

namespace player {

class SObject;

class ChildArray : public HXgc::GCFinalizedObject {
public:
    // An empty array with room for 2 on gc; null when allocation fails.
    static ChildArray* create(HXgc::GC* gc);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void clear() { children.clear(); }
    void append(SObject* child) { children.push_back(child); }
    int32_t length() const { return int32_t(children.size()); }
    SObject* at(int32_t index) const { return children[size_t(index)]; }

    std::vector<SObject*> children;

private:
    ChildArray() { children.reserve(2); }
};

} // namespace player
