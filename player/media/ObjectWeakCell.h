// A weak reference to a loopback target (a timeline playing the
// microphone), shared by every consumer list that holds the target. The
// target owns one reference and clears the cell when it dies; the cell goes
// when the last reference does. The capture thread only asks whether the
// target lives and takes a reference for the hand-over; the target itself
// is used on the main thread, where it also dies, so a dying target is
// never used.
#pragma once

#include <atomic>

namespace player {

class StreamMessage;
class ObjectWeakCell;

// A content file that plays the microphone back through its stream-sound
// player (main thread only).
class LoopbackTarget {
public:
    virtual ~LoopbackTarget() = default;
    // The target's word that points to its cell (null until it has one).
    virtual ObjectWeakCell** weakCellSlot() = 0;
    // Plays one loopback message (taken over).
    virtual void playLoopback(StreamMessage* message) = 0;
    // The microphone no longer plays here: its stream-sound player goes.
    virtual void dropLoopbackPlayer() = 0;
};

class ObjectWeakCell {
public:
    // The target's cell, made with the target's own reference when it has
    // none.
    static ObjectWeakCell* of(LoopbackTarget* target);
    // The target dies: the cell forgets it and the target's reference goes.
    static void detach(LoopbackTarget* target);

    LoopbackTarget* object() const { return object_.load(std::memory_order_acquire); }
    void retain() { refcount_.fetch_add(1, std::memory_order_relaxed); }
    // Frees the cell when this was the last reference.
    void release();
    int refcount() const { return refcount_.load(); }

private:
    explicit ObjectWeakCell(LoopbackTarget* target) : object_(target) {}
    ~ObjectWeakCell() = default;

    std::atomic<LoopbackTarget*> object_;
    std::atomic<int> refcount_{1};
};

} // namespace player
