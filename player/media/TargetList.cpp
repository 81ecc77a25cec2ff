#include "player/media/TargetList.h"

#include "player/media/ObjectWeakCell.h"

namespace player {

LoopbackTarget* TargetNode::object() const {
    return cell ? cell->object() : nullptr;
}

void TargetList::dropDead() {
    for (TargetNode** p = &head_; *p;) {
        TargetNode* n = *p;
        if (n->object()) {
            p = &n->next;
            continue;
        }
        *p = n->next;
        if (n->cell) n->cell->release();
        delete n;
    }
}

void TargetList::add(LoopbackTarget* object, void** backSlot) {
    dropDead();
    for (TargetNode* n = head_; n; n = n->next)
        if (n->object() == object) return;
    auto* node = new TargetNode;
    node->cell = ObjectWeakCell::of(object);
    node->cell->retain();
    node->backSlot = backSlot;
    node->serial = ++nextSerial_;
    node->next = head_;
    head_ = node;
}

void TargetList::remove(LoopbackTarget* object) {
    dropDead();
    for (TargetNode** p = &head_; *p; p = &(*p)->next) {
        TargetNode* n = *p;
        if (n->object() != object) continue;
        *p = n->next;
        if (n->backSlot) *n->backSlot = nullptr;
        n->cell->release();
        delete n;
        return;
    }
}

void TargetList::clear() {
    while (TargetNode* n = head_) {
        head_ = n->next;
        if (n->backSlot && n->object()) *n->backSlot = nullptr;
        if (n->cell) n->cell->release();
        delete n;
    }
}

int TargetList::count() const {
    int c = 0;
    for (TargetNode* n = head_; n; n = n->next)
        if (n->object()) ++c;
    return c;
}

bool TargetList::holds(const ObjectWeakCell* cell, uint32_t serial) const {
    for (TargetNode* n = head_; n; n = n->next)
        if (n->cell == cell) return n->serial == serial && n->object();
    return false;
}

} // namespace player
