// The propagation path of one dispatch: the display node of the target,
// then its ancestors. Built once, before the event exists, and used
// unchanged for the whole dispatch; a node that lost its script object is
// skipped. Lives on the stack of the dispatching code and holds its nodes
// strongly for that extent: the first kInline sit in the path itself,
// which the collector's stack scan sees, any further ones in a traced list
// the path makes with the first of them. So a path of an ordinary depth
// allocates nothing and looks up no weak reference.
#pragma once

#include <cstdint>

#include "vm/core/GCList.h"
#include "vm/core/HeapList.h"

namespace player {
class SObject;
}

namespace qvmplus {

class EventDispatcherObject;

class PropagationPath {
public:
    static constexpr uint32_t kInline = 8;

    explicit PropagationPath(HXgc::GC* gc);
    PropagationPath(const PropagationPath&) = delete;
    PropagationPath& operator=(const PropagationPath&) = delete;

    void add(player::SObject* node) {
        if (length_ < kInline)
            inline_[length_] = node;
        else
            addBeyondInline(node);
        length_++;
    }
    void clear();
    uint32_t length() const { return length_; }
    // The node at i.
    player::SObject* node(uint32_t i) const {
        return i < kInline ? inline_[i] : beyond_->list.get(i - kInline);
    }
    // The dispatcher the node at i links, null when it has none.
    EventDispatcherObject* objectAt(uint32_t i) const;

private:
    void addBeyondInline(player::SObject* node);

    HXgc::GC* gc_;
    uint32_t length_ = 0;
    player::SObject* inline_[kInline] = {};
    ExactHeapList<GCList<player::SObject>>* beyond_ = nullptr;
};

} // namespace qvmplus
