// The propagation path of one dispatch: the display node of the target,
// then its ancestors, held weakly. Built once, before the event exists, and
// used unchanged for the whole dispatch; a node that died or lost its
// script object is skipped. Lives on the stack of the dispatching code.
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
    static constexpr uint32_t kReserved = 32;

    explicit PropagationPath(HXgc::GC* gc);
    PropagationPath(const PropagationPath&) = delete;
    PropagationPath& operator=(const PropagationPath&) = delete;

    void add(player::SObject* node) { holder_->list.add(node); }
    void clear() { holder_->list.clear(); }
    uint32_t length() const { return holder_->list.length(); }
    // The node at i, null once it died.
    player::SObject* node(uint32_t i) const { return holder_->list.get(i); }
    // The dispatcher the node at i links, null when it has none.
    EventDispatcherObject* objectAt(uint32_t i) const;

private:
    ExactHeapList<WeakRefList<player::SObject>>* holder_;
};

} // namespace qvmplus
