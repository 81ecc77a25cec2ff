// The loopback targets of one microphone instance, each held through its
// weak cell, with the word in the target that refers back to the source.
// Changed under the owning instance's lock.
#pragma once

namespace player {

class LoopbackTarget;
class ObjectWeakCell;

struct TargetNode {
    TargetNode* next = nullptr;
    ObjectWeakCell* cell = nullptr;
    void** backSlot = nullptr;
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
    void clear();
    TargetNode* head() const { return head_; }
    int count() const;

private:
    TargetNode* head_ = nullptr;
};

} // namespace player
