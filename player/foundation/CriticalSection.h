// The player's lock: a recursive mutex that also lets go of itself when an
// out-of-memory abort unwinds the thread. The first hold a thread takes while
// it has a HeapEnterFrame links the section into that frame's abort-unwind
// list; the abort then releases every counted hold before it leaves the
// frame, so no section stays locked across it.
#pragma once

#include <atomic>
#include <cstdint>

#include "gc/AbortUnwindObject.h"

namespace HXgc {
class HeapEnterFrame;
}

namespace player {

class CriticalSection : public HXgc::AbortUnwindObject {
public:
    CriticalSection() = default;
    // Drops every remaining hold (unlinking the section); it neither unlocks
    // nor destroys the mutex.
    ~CriticalSection() override;

    // Takes the lock, then counts the hold when the thread has a frame.
    // True when the hold was counted.
    bool enter();
    // The counting half of leaving; it does not unlock. Every release is
    // dropHold followed by unlock.
    void dropHold();
    // The abort's action: releases every counted hold and unlocks as often.
    void unwind() override;

    virtual void lock() = 0;
    virtual void unlock() = 0;

    uint32_t holdCount() const { return holdCount_; }
    // Raised by every unwind; a guard that sees it change knows the abort
    // released its hold already.
    uint32_t unwindGeneration() const { return unwindGeneration_.load(std::memory_order_acquire); }

private:
    uint32_t holdCount_ = 0;
    // The frame the section is linked into while holdCount_ > 0.
    HXgc::HeapEnterFrame* frame_ = nullptr;
    std::atomic<uint32_t> unwindGeneration_{0};
};

// Holds a section for its scope: enter on construction, dropHold and unlock
// on destruction, unless an abort released the hold on the way.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection* section)
        : section_(section), counted_(section->enter()), generation_(section->unwindGeneration()) {}
    explicit CriticalSectionGuard(CriticalSection& section) : CriticalSectionGuard(&section) {}
    ~CriticalSectionGuard() {
        if (counted_ && section_->unwindGeneration() != generation_) return;
        section_->dropHold();
        section_->unlock();
    }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection* section_;
    bool counted_;
    uint32_t generation_;
};

// Runs `work` holding `section` when there is one, else as it is.
template <typename Work>
void underLock(CriticalSection* section, Work work) {
    if (section) {
        CriticalSectionGuard hold(section);
        work();
    } else {
        work();
    }
}

} // namespace player
