#include "player/media/ObjectWeakCell.h"

namespace player {

ObjectWeakCell* ObjectWeakCell::of(LoopbackTarget* target) {
    ObjectWeakCell** slot = target->weakCellSlot();
    if (!*slot) *slot = new ObjectWeakCell(target);
    return *slot;
}

void ObjectWeakCell::detach(LoopbackTarget* target) {
    ObjectWeakCell** slot = target->weakCellSlot();
    ObjectWeakCell* cell = *slot;
    if (!cell) return;
    *slot = nullptr;
    cell->object_.store(nullptr, std::memory_order_release);
    cell->release();
}

void ObjectWeakCell::release() {
    if (refcount_.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
}

} // namespace player
