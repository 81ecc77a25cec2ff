// The loopback targets of one microphone instance, each held through its
// weak cell, with the word in the target that refers back to the source.
// Changed under the owning instance's lock, on the main thread, where the
// targets also die: a node whose cell still names its target names a live
// one for the whole of a change.
#pragma once

#include <cstdint>

namespace player {

class LoopbackTarget;
class ObjectWeakCell;

struct TargetNode {
    TargetNode* next = nullptr;
    ObjectWeakCell* cell = nullptr;
    void** backSlot = nullptr;
    // Told apart from an earlier node of the same target: each add numbers
    // its node afresh.
    uint32_t serial = 0;
    // The target, or null once it died.
    LoopbackTarget* object() const;
};

class TargetList {
public:
    TargetList() = default;
    ~TargetList() { clear(); }
    TargetList(const TargetList&) = delete;
    TargetList& operator=(const TargetList&) = delete;

    // A node at the head holding a reference of the target's cell; nothing
    // when the target is already listed.
    void add(LoopbackTarget* object, void** backSlot);
    // Unlinks the target's node, storing 0 through its back slot.
    void remove(LoopbackTarget* object);
    // Unlinks every node, storing 0 through the back slots of the live
    // targets (a dead one's slot went with it).
    void clear();
    TargetNode* head() const { return head_; }
    // The live targets.
    int count() const;
    // Whether the node numbered `serial` still holds `cell`'s target.
    bool holds(const ObjectWeakCell* cell, uint32_t serial) const;

private:
    // Unlinks the nodes of targets that died, leaving their slots alone.
    void dropDead();

    TargetNode* head_ = nullptr;
    uint32_t nextSerial_ = 0;
};

} // namespace player
