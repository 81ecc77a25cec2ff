// The propagation path of one dispatch: the display node of the target,
// then its ancestors, held weakly. Built once, before the event exists, and
// used unchanged for the whole dispatch; a node that died or lost its
// script object is skipped. Lives on the stack of the dispatching code; its
// list is made with the first node, so a dispatcher that is no display
// object allocates nothing for it.
#pragma once

#include <cstdint>

#include "vm/core/HeapList.h"
#include "vm/core/WeakRefList.h"

namespace player {
class SObject;
}

namespace qvmplus {

class EventDispatcherObject;

class PropagationPath {
public:
    static constexpr uint32_t kReserved = 8;

    explicit PropagationPath(HXgc::GC* gc);
    PropagationPath(const PropagationPath&) = delete;
    PropagationPath& operator=(const PropagationPath&) = delete;

    void add(player::SObject* node) {
        if (!holder_) holder_ = ExactHeapList<WeakRefList<player::SObject>>::create(gc_, kReserved);
        holder_->list.add(node);
    }
    void clear() {
        if (holder_) holder_->list.clear();
    }
    uint32_t length() const { return holder_ ? holder_->list.length() : 0; }
    // The node at i, null once it died.
    player::SObject* node(uint32_t i) const { return holder_->list.get(i); }
    // The dispatcher the node at i links, null when it has none.
    EventDispatcherObject* objectAt(uint32_t i) const;

private:
    HXgc::GC* gc_;
    ExactHeapList<WeakRefList<player::SObject>>* holder_ = nullptr;
};

} // namespace qvmplus
